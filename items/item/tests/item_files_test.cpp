// Items made from entity files through the entity maker: the "item:" and "linked_items:" sections
// of the extension file, a prototype's copies, melee items, a linked entity that is no item, and
// old-style item and morphable item files.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "entity/maker/tests/entity_file_fixture.h"
#include "items/item/install_items.h"
#include "items/item/item.h"
#include "items/melee/melee_item.h"
#include "world/entity_kinds.h"

namespace zv {
namespace {

using testing::HasSubstr;
using testing_support::fatal_text;

// Writes small entity and extension files, has the maker or the old-style item functions build
// objects from them, and checks the fields that result. The fixture installs the items first and
// then points the world's item readers at the installed functions, because the maker goes through
// those readers. The kind makers are copied before the installation and put back when the test
// ends. Each test writes its files before it asks for the entity, and a bad file is checked by the
// text of its fatal report.
class ItemFiles : public testing_support::entity_file_test {
protected:
  // Copied in the initializer list, so the copy holds the makers as they stood before
  // install_items runs in the body.
  ItemFiles() : saved_makers_(get_entity_kind_makers()) {
    install_items();
    // The maker reads the kinds through the world's readers; these file nothing.
    get_entity_kind_readers().read_item = get_entity_kind_makers().item;
    get_entity_kind_readers().read_melee_item = get_entity_kind_makers().melee_item;
  }
  ~ItemFiles() override { get_entity_kind_makers() = saved_makers_; }

private:
  entity_kind_makers saved_makers_;
};

TEST_F(ItemFiles, an_item_file_reads_its_sections_and_its_linked_items_go_into_its_inventory) {
  write("items/medkit.ent", "NEWENT node medkit item chunkend");
  // Count 25 and max 3 differ from the item defaults 1 and 10, so the checks can tell a value that
  // was read from one left alone.
  write("items/medkit.enx", "item: HEALTH count 25 max 3 chunkend linked_items: battery chunkend");
  write("items/battery.ent", "NEWENT node battery item chunkend");
  write("items/battery.enx", "item: INVENTORY chunkend");
  auto* kit = dynamic_cast<item*>(make("medkit", "MEDKIT"));
  ASSERT_NE(kit, nullptr);
  EXPECT_EQ(kit->usage, item_usage::HEALTH);
  EXPECT_EQ(kit->item_name, "MEDKIT");
  EXPECT_EQ(kit->get_count(), 25);
  EXPECT_EQ(kit->max, 3);
  EXPECT_FALSE(kit->is_stationary());
  ASSERT_EQ(kit->get_item_count(), 1);
  auto* battery = dynamic_cast<item*>(kit->get_item(0));
  ASSERT_NE(battery, nullptr);
  EXPECT_TRUE(battery->linked);
  EXPECT_EQ(battery->usage, item_usage::INVENTORY);
  EXPECT_EQ(battery->carrier.get(), kit);

  // A second item of the file is a copy of the first with the file's count.
  kit->set_count(2);
  auto* copy = dynamic_cast<item*>(make("medkit", "MEDKIT_2"));
  ASSERT_NE(copy, nullptr);
  // The first kit holds 2 by now, so 25 can only come from the count kept from the file, not from
  // the live one.
  EXPECT_EQ(copy->get_count(), 25);
  EXPECT_EQ(copy->usage, item_usage::HEALTH);
}

TEST_F(ItemFiles, a_linked_entity_that_is_no_item_is_fatal) {
  write("items/medkit.ent", "NEWENT node medkit item chunkend");
  write("items/medkit.enx", "item: HEALTH chunkend linked_items: crate chunkend");
  write("items/crate.ent", "NEWENT node crate entity chunkend");
  EXPECT_THAT(fatal_text([&] { make("medkit", "MEDKIT"); }), HasSubstr("MEDKIT linked item: entity crate is not an item"));
}

TEST_F(ItemFiles, a_melee_file_reads_its_melee_effects) {
  write("items/pipe.ent", "NEWENT node pipe melee chunkend");
  // The damage: block is nested in melee_effects:, so it takes a chunkend of its own before the
  // one that closes the outer section.
  write("items/pipe.enx", "item: MELEE chunkend melee_effects: damage: damage_mod 2 ext_range 0.75 chunkend chunkend");
  auto* pipe = dynamic_cast<melee_item*>(make("pipe", "PIPE"));
  ASSERT_NE(pipe, nullptr);
  EXPECT_EQ(pipe->usage, item_usage::MELEE);
  EXPECT_FLOAT_EQ(pipe->damage_mod, 2.0f);
  EXPECT_FLOAT_EQ(pipe->ext_range, 0.75f);
}

TEST_F(ItemFiles, old_style_item_files_keep_their_values_over_the_old_defaults) {
  write("items/webpack.ent", "OLD webpack AMMO count 40 chunkend");
  std::unique_ptr<entity> made(make_old_item(pooled_string("items\\webpack"), entity_id("WEBPACK"), 0u));
  auto* pack = dynamic_cast<item*>(made.get());
  ASSERT_NE(pack, nullptr);
  EXPECT_EQ(pack->usage, item_usage::AMMO);
  EXPECT_EQ(pack->get_count(), 40);
  // The file gives no max, so the default of 10 stays.
  EXPECT_EQ(pack->max, 10);
  // This is 225 degrees in radians: 225 * pi / 180 = 3.92699.
  EXPECT_FLOAT_EQ(pack->interface_orientation, 3.9269909f);
  EXPECT_TRUE(pack->is_stationary());

  write("items/jar.ent", "OLD jar INVENTORY chunkend morph_ranges: range 0 - 0 empty.tbb range 1 full.tbb chunkend chunkend");
  // OLD_MOVES makes the jar not stationary; the webpack above, made with flags 0, is stationary.
  std::unique_ptr<entity> jar(make_old_morphable_item(pooled_string("items\\jar"), entity_id("JAR"), entity_maker::OLD_MOVES));
  auto* m = dynamic_cast<morphable_item*>(jar.get());
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->flavor, entity_flavor::MORPHABLE_ITEM);
  EXPECT_EQ(m->ranges.size(), 2u);
  EXPECT_FALSE(m->is_stationary());

  write("items/bad.ent", "OLD bad INVENTORY chunkend colours: chunkend");
  EXPECT_THAT(fatal_text([&] { make_old_morphable_item(pooled_string("items\\bad"), entity_id("BAD"), 0u); }),
              HasSubstr("BAD: unknown keyword 'colours:' in morphable_item section"));
}

}  // namespace
}  // namespace zv
