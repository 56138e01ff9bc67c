// Guns made from entity files through the entity maker, and the entity system's inventory and
// damage credit run with them: a rifle's sections and its copies' shared caches, guns stacking in an
// inventory by their file's base name, a hit crediting the gun's holder.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ai/component/ai_component.h"
#include "core/files/chunk_file.h"
#include "entity/damage/damage_interface.h"
#include "entity/maker/tests/entity_file_fixture.h"
#include "items/effects/effect_cache.h"
#include "items/effects/install_effects.h"
#include "items/guns/gun.h"
#include "items/item/install_items.h"
#include "items/weapon_queries.h"
#include "world/entity_kinds.h"

namespace zv {
namespace {

using testing::HasSubstr;
using testing_support::fatal_text;

// Loads items from entity files written by the test and restores the global tables it changes. The
// copies are saved in the initializer list, ahead of the install calls, and the destructor puts
// them back so that later tests start from the same tables.
class GunFiles : public testing_support::entity_file_test {
protected:
  GunFiles()
      : saved_makers_(get_entity_kind_makers()), saved_readers_(get_entity_kind_readers()),
        saved_hooks_(get_effect_hooks()), saved_source_(get_effect_entity_source()),
        saved_weapons_(get_weapon_queries()) {
    // These run before the readers are pointed at the makers, so the readers get the makers as
    // they stand after the install calls.
    install_items();
    install_effects();
    // The maker reads the kinds through the world's readers; these file nothing.
    get_entity_kind_readers().read_item = get_entity_kind_makers().item;
    get_entity_kind_readers().read_gun = get_entity_kind_makers().gun;
    write("items/spark.ent", "NEWENT node spark entity chunkend");
    write("items/rifle.ent", "NEWENT node rifle gun chunkend");
    // Clip 3, damage 25 and range 60 are the numbers the tests below count with; each effect names
    // a cache of 2, which the first test looks for in entries.
    write("items/rifle.enx",
          "item: GUN chunkend gun_effects: ammo: ammo_per_clip 3 reload_time 0.2 chunkend damage: damage 25 chunkend "
          "ricochet: effect spark cache 2 chunkend bodyhit: effect spark cache 2 chunkend targeting: max_range 60 "
          "chunkend chunkend");
    write("items/pistol.ent", "NEWENT node pistol gun chunkend");
    write("items/pistol.enx", "item: GUN chunkend gun_effects: ammo: ammo_per_clip 6 chunkend chunkend");
  }
  ~GunFiles() override {
    get_entity_kind_makers() = saved_makers_;
    get_entity_kind_readers() = saved_readers_;
    set_effect_hooks(saved_hooks_);
    set_effect_entity_source(saved_source_);
    set_weapon_queries(saved_weapons_);
  }
  gun* make_gun(const char* file, const char* id) { return dynamic_cast<gun*>(make(file, id)); }
  // A plain entity of the test at p (it owns the items given to it).
  entity* plain(const vector3d& p = vector3d(0, 0, 0)) {
    // Held by pointer, so the entities stay where they are when the vector grows and the raw
    // pointers given out remain valid until the fixture goes.
    plains.push_back(std::make_unique<entity>(entity_id::make_unique(), F1_VISIBLE));
    plains.back()->set_rel_position(p);
    return plains.back().get();
  }
  std::vector<std::unique_ptr<entity>> plains;

private:
  entity_kind_makers saved_makers_;
  entity_kind_readers saved_readers_;
  effect_hooks saved_hooks_;
  effect_entity_source saved_source_;
  weapon_queries saved_weapons_;
};

// Checks that values from the .enx reach the gun's fields, and that a second gun of the same file
// shares the effect cache and beam pool instead of building its own.
TEST_F(GunFiles, a_rifle_file_reads_its_gun_effects_and_its_copies_share_the_caches) {
  gun* rifle = make_gun("rifle", "RIFLE");
  ASSERT_NE(rifle, nullptr);
  EXPECT_EQ(rifle->usage, item_usage::GUN);
  EXPECT_EQ(rifle->item_name, "RIFLE");
  EXPECT_EQ(rifle->ammo_per_clip, 3);
  EXPECT_EQ(rifle->shot_damage, 25);
  // The targeting section's max_range lands in shot_range, which is a separate field from the
  // gun's max_range.
  EXPECT_FLOAT_EQ(rifle->shot_range, 60.0f);
  ASSERT_NE(rifle->ricochet.cache, nullptr);
  EXPECT_EQ(rifle->ricochet.cache->entries.size(), 2u);

  gun* second = make_gun("rifle", "RIFLE_2");
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, rifle);
  EXPECT_EQ(second->ricochet.cache, rifle->ricochet.cache);
  EXPECT_EQ(second->shot_beam.pool, rifle->shot_beam.pool);
  // Sharing stops at the caches: the copy has its own full clip.
  EXPECT_EQ(second->rounds_left, 3);
}

// The ids differ, so stacking goes by the file: the second rifle raises the first one's count to 2
// and its own falls to 0.
TEST_F(GunFiles, guns_stack_in_an_inventory_only_by_their_files_base_name) {
  entity* holder = plain();
  gun* a = make_gun("rifle", "RIFLE_A");
  gun* b = make_gun("rifle", "RIFLE_B");
  gun* p = make_gun("pistol", "PISTOL");
  ASSERT_TRUE(a != nullptr && b != nullptr && p != nullptr);
  EXPECT_TRUE(holder->add_item(a));
  EXPECT_FALSE(holder->add_item(b)) << "a second rifle stacks onto the first";
  EXPECT_TRUE(holder->add_item(p));
  EXPECT_EQ(holder->get_item_count(), 2);
  EXPECT_EQ(a->get_count(), 2);
  EXPECT_EQ(b->get_count(), 0);
  EXPECT_EQ(a->owner.get(), holder);
  EXPECT_EQ(holder->get_item_by_name(pooled_string("PISTOL")), p);
}

// Follows damage from the pull to the victim's record: the source is the entity holding the gun,
// and the carrier is the gun that hit() passes to apply_damage.
TEST_F(GunFiles, a_shot_credits_the_guns_holder_with_the_gun_as_carrier) {
  entity* holder = plain();
  gun* rifle = make_gun("rifle", "RIFLE");
  ASSERT_NE(rifle, nullptr);
  holder->add_item(rifle);
  entity* target = plain(vector3d(0, 0, 10));
  target->damage = new damage_interface(target);
  level.obstacles.push_back({vector3d(0, 0, 10), 0.5f, target});
  weapon::activate(*rifle, holder);
  const damage_info& hit = target->damage.get()->last_hit;
  EXPECT_EQ(target->damage.get()->hit_points.value, 975);
  EXPECT_EQ(hit.source.get(), holder);
  EXPECT_EQ(hit.carrier.get(), rifle);
  EXPECT_EQ(hit.kind, DAMAGE_GUN);
  // The rifle's clip empties on the fourth pull.
  for (int pull = 2; pull <= 4; ++pull) weapon::activate(*rifle, holder);
  // The clip holds 3, so pulls 2 and 3 bring the victim from 975 to 925, and the fourth finds no
  // round, clicks and deals nothing.
  EXPECT_TRUE(weapon::is_empty(*rifle));
  EXPECT_EQ(target->damage.get()->hit_points.value, 925);
}

// A wrong key must stop the loading with a message naming the key and its section, rather than
// leave the clip size at a default.
TEST_F(GunFiles, an_unknown_key_of_a_gun_file_is_fatal_and_names_it) {
  write("items/broken.ent", "NEWENT node broken gun chunkend");
  write("items/broken.enx", "item: GUN chunkend gun_effects: ammo: magazine 3 chunkend chunkend");
  EXPECT_THAT(fatal_text([&] { make("broken", "BROKEN"); }), HasSubstr("unknown keyword 'magazine' in ammo section"));
}

// Reads a weapon entry of an AI file and checks which gun fields its optional blocks change. A key
// missing from a block leaves its field alone: the last row gives max_range 50 and min_range stays
// 0.
TEST_F(GunFiles, an_ai_weapon_entry_gives_its_orientation_and_ai_info_blocks_to_the_gun) {
  struct row {
    const char* name;
    const char* entry;  // after "weapon: items\\rifle"
    float min_range, max_range;
    const char* drawn_limb;
    const char* id;
  } rows[] = {
      {"without blocks the rifle keeps its own ranges and hand", "", 0.0f, 30.0f, "BIP01 R HAND", ""},
      {"AI_INFO sets the ranges", "AI_INFO: min_range 3 max_range 77 chunkend", 3.0f, 77.0f, "BIP01 R HAND", ""},
      {"ORIENTATION sets the drawn limb", "ORIENTATION: drawn_limb GUNHAND chunkend", 0.0f, 30.0f, "GUNHAND", ""},
      {"both blocks in any case, and the keys after them still count",
       "orientation: drawn_limb GUNHAND chunkend ai_info: max_range 50 chunkend ID sidearm", 0.0f, 50.0f, "GUNHAND",
       "sidearm"},
  };
  // What a first AI component makes for itself through the entity maker.
  for (const char* made : {"fx/zvgothitreacta", "fx/zvgothitreactb", "items/entities/dropshadow"}) {
    // The node is named after the part behind the last slash, so fx/zvgothitreacta gets node
    // zvgothitreacta.
    write(std::string(made) + ".ent", std::string("NEWENT node ") + (std::strrchr(made, '/') + 1) + " entity chunkend");
  }
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    // A new soldier per row, so the item count of 1 belongs to this row's weapon.
    entity* soldier = plain();
    ai_component ai(soldier);
    chunk_file file;
    file.open(pooled_string(write_case(std::string("weapons: weapon: items\\rifle ") + r.entry + " chunkend chunkend "
                                       "threat_freq 2 chunkend")
                                .c_str()),
              chunk_file::open_read | chunk_file::text_only);
    ai.read_ai_file(file);
    ASSERT_EQ(soldier->get_item_count(), 1);
    auto* rifle = dynamic_cast<gun*>(soldier->get_item(0));
    ASSERT_NE(rifle, nullptr);
    EXPECT_FLOAT_EQ(rifle->min_range, r.min_range);
    // This is 30 where no AI_INFO sets it, although the rifle's file says 60: that 60 went into
    // shot_range.
    EXPECT_FLOAT_EQ(rifle->max_range, r.max_range);
    EXPECT_STREQ(rifle->drawn_limb.c_str(), r.drawn_limb);
    EXPECT_STREQ(rifle->item_id.c_str(), r.id);
    EXPECT_FLOAT_EQ(ai.threat_freq, 2.0f) << "the section goes on after the weapon";
  }
}

}  // namespace
}  // namespace zv
