// Carrying items: stacking, use, look-ups, the available-item walk, and disgorging to a target or
// onto the floor.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/base/random.h"
#include "entity/base/tests/entity_support.h"
#include "items/testing/fake_item.h"
#include "world/testing/fake_level.h"
#include "world/testing/recording_entity_lists.h"

namespace zv {
namespace {

using testing_support::fake_item;
using testing_support::fake_level;
using testing_support::recording_entity_lists;

// Sets up a level with one room, 100 units wide and centered on the origin, and a carrier that
// holds nothing yet. Items come from loose() and start out in the world, so each test can follow
// them from there into an inventory and back.
class EntityInventory : public testing_support::entity_test {
protected:
  EntityInventory() {
    room = level.add_region("ROOM", vector3d(-50, -50, -50), vector3d(50, 50, 50));
    carrier = std::make_unique<entity>(entity_id("HERO"), entity_flavor::ENTITY, uint32_t{0});
  }

  // A loose, visible item of the world: in its item list and filed in the room. Its item name is
  // its id up to a digit ("AMMO2" is an "AMMO").
  fake_item* loose(const char* id, int count, int usage = 5, bool handheld = false) {
    auto* item = new fake_item(entity_id(id), 0, handheld);
    item->count = count;
    item->usage = usage;
    // AMMO1 and AMMO2 need different ids, because two live entities may not share a name, yet they
    // must have the same item name to stack. Cutting the trailing digits gives both.
    std::string name = id;
    while (!name.empty() && name.back() >= '0' && name.back() <= '9') name.pop_back();
    item->item_name = pooled_string(name.c_str());
    item->set_visible(true);
    lists.add_item(item);
    // Files the item in the region around its position; without this the tests could not tell
    // whether a pick-up took it out of the room.
    item->compute_sector(&level, false);
    return item;
  }

  // Members are destroyed in reverse order, so the carrier goes first and deletes the items it
  // holds while the lists and the level still exist. Keep it declared after them.
  fake_level level;
  fake_level::installed installed{level};
  recording_entity_lists lists;
  testing_support::fake_region_entry* room = nullptr;
  std::unique_ptr<entity> carrier;
};

TEST_F(EntityInventory, an_added_item_leaves_the_world_and_its_regions_and_is_hidden) {
  fake_item* pistol = loose("PISTOL", 1, 3, true);
  // These two are asserted first, because the checks for absence and hiding below would prove
  // nothing about an item that was never filed or shown.
  ASSERT_TRUE(room->region->holds(pistol));
  ASSERT_TRUE(pistol->is_visible());

  EXPECT_TRUE(carrier->add_item(pistol));

  EXPECT_TRUE(pistol->carried);
  EXPECT_FALSE(room->region->holds(pistol));
  EXPECT_TRUE(pistol->regions.empty());
  EXPECT_EQ(pistol->get_primary_region(), nullptr);
  EXPECT_FALSE(recording_entity_lists::holds(lists.items, pistol));
  EXPECT_FALSE(pistol->is_visible());
  // The item had no owner, so the pick-up made the carrier its owner.
  EXPECT_EQ(pistol->owner, carrier.get());
  EXPECT_EQ(pistol->callback_runs, 1);
  EXPECT_EQ(carrier->get_item(0), pistol);
}

// Carried, a hand-held item is in no region and not in the item list: only the always-active
// list still ages it (a gun's refire timer, its effect caches). Other items rest in the inventory.
TEST_F(EntityInventory, a_carried_hand_held_item_stays_always_active) {
  struct carried_case {
    const char* name;
    bool handheld;
  };
  for (const carried_case& c : {carried_case{"PISTOL", true}, carried_case{"MEDKIT", false}}) {
    fake_item* item = loose(c.name, 1, c.handheld ? 3 : 5, c.handheld);
    ASSERT_TRUE(carrier->add_item(item)) << c.name;
    EXPECT_EQ(recording_entity_lists::holds(lists.always_active, item), c.handheld) << c.name;
    EXPECT_FALSE(recording_entity_lists::holds(lists.items, item)) << c.name;
  }
}

TEST_F(EntityInventory, a_hand_held_item_keeps_its_first_owner) {
  fake_item* pistol = loose("PISTOL", 1, 3, true);
  entity other(entity_id("OTHER"), entity_flavor::ENTITY, uint32_t{0});
  // Set before the pick-up, so add_item finds an owner and leaves it. Owner and carrier are thus
  // separate: the pistol is carried by one entity and owned by another.
  pistol->owner = &other;
  carrier->add_item(pistol);
  EXPECT_EQ(pistol->owner, &other);
}

TEST_F(EntityInventory, an_owner_destroyed_since_is_no_longer_named) {
  fake_item* pistol = loose("PISTOL", 1, 3, true);
  carrier->add_item(pistol);
  auto other = std::make_unique<entity>(entity_id("OTHER"), entity_flavor::ENTITY, uint32_t{0});
  pistol->owner = other.get();
  other.reset();
  // Nothing here resets the owner by hand; it answers null by itself once the entity is gone. Code
  // that reads it must expect null even after an owner was set.
  EXPECT_EQ(pistol->owner, nullptr);
}

// Only an item leaves the world's lists for its carrier; any other entity would stay in the main
// list and be deleted by both.
TEST_F(EntityInventory, an_entity_that_is_not_an_item_is_refused_naming_both) {
  entity crate(entity_id("CRATE"), entity_flavor::ENTITY, uint32_t{0});
  const std::string report = testing_support::fatal_text([&] { carrier->add_item(&crate); });
  // The report opens with the carrier and then names the refused entity. The refusal comes before
  // the list is touched, so the count stays 0.
  EXPECT_NE(report.find("HERO: add_item: CRATE is not an item"), std::string::npos) << report;
  EXPECT_EQ(carrier->get_item_count(), 0);
}

TEST_F(EntityInventory, stackable_ammo_merges_into_the_carried_stack) {
  fake_item* first = loose("AMMO1", 10);
  fake_item* second = loose("AMMO2", 5);
  ASSERT_TRUE(carrier->add_item(first));

  // False means merged, not failed: the count of 5 moved into the first stack, giving 15, and the
  // second item is left with 0. A caller must not take the item to be in the inventory unless the
  // result is true.
  EXPECT_FALSE(carrier->add_item(second));

  EXPECT_EQ(first->get_count(), 15);
  EXPECT_EQ(second->get_count(), 0);
  EXPECT_EQ(carrier->get_item_count(), 1);
  // The emptied item is still marked as carried and taken out of its region, so it cannot be
  // picked up a second time from the room.
  EXPECT_TRUE(second->carried);
  EXPECT_FALSE(room->region->holds(second));
  // It was never taken into the list, so the world keeps it.
  EXPECT_TRUE(recording_entity_lists::holds(lists.items, second));
}

TEST_F(EntityInventory, brain_weapons_never_stack) {
  fake_item* first = loose("AMMO1", 10);
  fake_item* second = loose("AMMO2", 5);
  // Name and usage still match, as in the test above where the two merge, so the flag alone keeps
  // them apart.
  first->item_flags = second->item_flags = carried_item::BRAIN_WEAPON;
  carrier->add_item(first);
  EXPECT_TRUE(carrier->add_item(second));
  EXPECT_EQ(carrier->get_item_count(), 2);
  EXPECT_EQ(first->get_count(), 10);
}

TEST_F(EntityInventory, use_item_makes_it_current_and_raises_both_use_signals) {
  fake_item* medkit = loose("MEDKIT", 1);
  carrier->add_item(medkit);
  carrier->use_item(medkit);
  EXPECT_EQ(carrier->get_current_item(), medkit);
  // One call raises two signals, one on the item and one on its user, so either side can react.
  EXPECT_TRUE(medkit->test_raised(carried_item::USE_SIGNAL));
  EXPECT_TRUE(carrier->test_raised(entity::USE_ITEM));

  // Null changes nothing, so it is no way to put an item away. The current item becomes null when
  // that item leaves the inventory.
  carrier->use_item(nullptr);
  EXPECT_EQ(carrier->get_current_item(), medkit);
}

TEST_F(EntityInventory, look_ups_by_index_name_and_id) {
  fake_item* pistol = loose("PISTOL", 1, 3, true);
  // This text is separate from the entity id PISTOL and from the item name; find_handheld_by_id
  // compares this one.
  pistol->item_id = pooled_string("GUN_1");
  fake_item* medkit = loose("MEDKIT", 1, 1);
  medkit->item_id = pooled_string("GUN_2");  // not hand-held: never found by id
  carrier->add_item(pistol);
  carrier->add_item(medkit);

  EXPECT_EQ(carrier->get_item(1), medkit);
  EXPECT_EQ(carrier->get_item(2), nullptr);
  EXPECT_EQ(carrier->get_item_index(medkit), 1);
  // Any entity may be asked about, even one that is no item; -1 says it is not carried.
  EXPECT_EQ(carrier->get_item_index(carrier.get()), -1);
  EXPECT_EQ(carrier->get_item_by_name(pooled_string("MEDKIT")), medkit);
  EXPECT_EQ(carrier->get_item_by_name(pooled_string("medkit")), nullptr);
  EXPECT_EQ(carrier->find_handheld_by_id(pooled_string("GUN_1")), pistol);
  EXPECT_EQ(carrier->find_handheld_by_id(pooled_string("GUN_2")), nullptr);

  // An entity that has carried nothing answers the same calls with null or -1, so callers need not
  // check for an inventory first.
  entity empty(entity_id("EMPTY"), entity_flavor::ENTITY, uint32_t{0});
  EXPECT_EQ(empty.get_item(0), nullptr);
  EXPECT_EQ(empty.get_item_index(medkit), -1);
  EXPECT_EQ(empty.get_item_by_name(pooled_string("MEDKIT")), nullptr);
  EXPECT_EQ(empty.next_available_item(medkit), nullptr);
  EXPECT_EQ(empty.prev_available_item(medkit), nullptr);
}

TEST_F(EntityInventory, the_available_item_walk_skips_empty_items_and_wraps) {
  struct walk_case {
    const char* name;
    std::vector<int> counts;  // of items 0, 1, 2 (usages differ, so nothing stacks)
    int from;                 // index, or -1 for an item that is not carried
    int next;                 // expected index, -1 for null
    int prev;
  };
  // In the first row the walk leaves item 2, wraps to item 0, finds it empty and stops at 1. The
  // current item is tried last, so the second row comes back to 2 itself, and null means that all
  // are empty. An item that is not carried counts as standing at index 0: with 3, 0, 5 the next
  // step skips 1 and gives 2, and the previous one wraps to 2.
  const walk_case cases[] = {
      {"last_current_first_empty", {0, 4, 2}, 2, 1, 1},
      {"every_other_empty_current_full", {0, 0, 2}, 2, 2, 2},
      {"every_item_empty", {0, 0, 0}, 1, -1, -1},
      {"plain_steps", {1, 1, 1}, 1, 2, 0},
      {"not_carried_starts_at_the_first", {3, 0, 5}, -1, 2, 2},
  };
  for (const walk_case& c : cases) {
    SCOPED_TRACE(c.name);
    // Built anew for each row and destroyed with its items at the row's end, which frees the names
    // HOLDER and ITEM0 to ITEM2 for the next row.
    entity holder(entity_id("HOLDER"), entity_flavor::ENTITY, uint32_t{0});
    std::vector<fake_item*> items;
    for (size_t i = 0; i < c.counts.size(); ++i) {
      items.push_back(loose(("ITEM" + std::to_string(i)).c_str(), 1, static_cast<int>(20 + i)));
      holder.add_item(items.back());
      // Set after the pick-up, so the walk sees exactly the counts of the row.
      items.back()->count = c.counts[i];
    }
    auto outside = std::make_unique<fake_item>(entity_id("OUTSIDE"), 0, false);
    entity* from = c.from < 0 ? outside.get() : items[static_cast<size_t>(c.from)];
    auto expected = [&](int i) -> entity* { return i < 0 ? nullptr : items[static_cast<size_t>(i)]; };
    EXPECT_EQ(holder.next_available_item(from), expected(c.next));
    EXPECT_EQ(holder.prev_available_item(from), expected(c.prev));
  }
}

TEST_F(EntityInventory, disgorging_onto_the_floor_scatters_the_usable_items) {
  carrier->set_rel_position(vector3d(10, 2, -4));
  fake_item* ammo = loose("AMMO", 3);
  fake_item* grenade = loose("GRENADE", 2, 21, true);
  fake_item* brain = loose("BRAIN", 1, 22, true);
  brain->item_flags = carried_item::BRAIN_WEAPON;
  fake_item* empty = loose("EMPTY", 1, 23);
  for (fake_item* i : {ammo, grenade, brain, empty}) carrier->add_item(i);
  empty->count = 0;
  carrier->use_item(ammo);

  // Takes the coming random numbers in advance, then seeds again so that the drop draws the same
  // ones. Each dropped item uses two, hence four for the two that fall.
  zv_srand(77);
  std::vector<int> draws;
  for (int i = 0; i < 4; ++i) draws.push_back(zv_rand());
  zv_srand(77);
  carrier->disgorge_items(nullptr);

  // The remainder runs from 0 to 99, so the offset runs from -1.5 * 0.25 = -0.375 to (2.97 - 1.5)
  // * 0.25 = 0.3675. These are the bounds checked below; the upper one falls short because 100 is
  // not reached.
  auto scatter = [](int r) { return (static_cast<float>(r % 100) * 0.03f - 1.5f) * 0.25f; };
  const fake_item* dropped[] = {ammo, grenade};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const fake_item* d = dropped[i];
    const vector3d p = const_cast<fake_item*>(d)->get_abs_position();
    // x from the second draw of the pair, z from the first.
    EXPECT_FLOAT_EQ(p.x, 10 + scatter(draws[static_cast<size_t>(2 * i + 1)]));
    // Height is not random: the carrier's 2 plus a fixed 0.125.
    EXPECT_FLOAT_EQ(p.y, 2.125f);
    EXPECT_FLOAT_EQ(p.z, -4 + scatter(draws[static_cast<size_t>(2 * i)]));
    EXPECT_GE(p.x - 10, -0.375f);
    EXPECT_LE(p.x - 10, 0.3675f);
    EXPECT_FALSE(d->carried);
    EXPECT_EQ(d->carrier, nullptr);
    EXPECT_TRUE(d->is_visible());
    // Set by the drop, along with the signal checked next.
    EXPECT_FLOAT_EQ(d->pickup_delay, 0.5f);
    EXPECT_TRUE(d->test_raised(carried_item::SCHWING_SIGNAL));
    EXPECT_TRUE(room->region->holds(d));
    // Loose again, so the world's pick-up pass can offer it.
    EXPECT_TRUE(recording_entity_lists::holds(lists.items, d));
  }
  // Skipped items stay with the carrier, which still owns them.
  EXPECT_EQ(carrier->get_item_count(), 2);
  // The brain weapon is held back by its flag and the empty item by its count of 0. They move up
  // from places 2 and 3 to 0 and 1, so an index taken before the drop no longer fits.
  EXPECT_EQ(carrier->get_item(0), brain);
  EXPECT_EQ(carrier->get_item(1), empty);
  EXPECT_FALSE(brain->is_visible());
  EXPECT_FALSE(brain->test_raised(carried_item::SCHWING_SIGNAL));
  // The ammo was current and has left, so the carrier must not keep pointing at it.
  EXPECT_EQ(carrier->get_current_item(), nullptr);
}

TEST_F(EntityInventory, a_thrown_item_that_may_be_dropped_empty_is_dropped) {
  struct thrown_item : fake_item {
    using fake_item::fake_item;
    // Together with the DROPPABLE_EMPTY flag this lets an item with count 0 go, where the drop
    // above left an ordinary empty one behind.
    bool is_a_thrown_item() const override { return true; }
  };
  // Made here because loose() builds plain fake items. It is added to the item list but not filed
  // in a region.
  auto* web = new thrown_item(entity_id("WEB"), 0, true);
  web->count = 0;
  web->item_flags = carried_item::DROPPABLE_EMPTY;
  lists.add_item(web);
  carrier->add_item(web);
  carrier->disgorge_items(nullptr);
  EXPECT_EQ(carrier->get_item_count(), 0);
  EXPECT_TRUE(web->is_visible());
}

TEST_F(EntityInventory, disgorging_to_a_target_merges_into_its_stacks) {
  entity target(entity_id("THUG"), entity_flavor::ENTITY, uint32_t{0});
  fake_item* theirs = loose("AMMO1", 4);
  target.add_item(theirs);
  fake_item* ammo = loose("AMMO2", 6);
  fake_item* medkit = loose("MEDKIT", 1, 1);
  carrier->add_item(ammo);
  carrier->add_item(medkit);

  carrier->disgorge_items(&target);

  // The ammo merges, 4 + 6 = 10, and its own count falls to 0. The medkit matches nothing the
  // target has, so it moves over whole as the target's second item.
  EXPECT_EQ(theirs->get_count(), 10);
  EXPECT_EQ(ammo->get_count(), 0);
  EXPECT_EQ(target.get_item_count(), 2);
  EXPECT_EQ(target.get_item(1), medkit);
  // The signal belongs to a drop on the floor; handing an item to a target does not raise it.
  EXPECT_FALSE(medkit->test_raised(carried_item::SCHWING_SIGNAL));
  EXPECT_EQ(medkit->carrier, &target);
  // The merged item belongs to no other list: the carrier keeps it.
  EXPECT_EQ(carrier->get_item_count(), 1);
  EXPECT_EQ(carrier->get_item(0), ammo);
  EXPECT_EQ(ammo->carrier, carrier.get());
}

TEST_F(EntityInventory, an_item_destroyed_while_carried_leaves_its_carriers_list) {
  fake_item* pistol = loose("PISTOL", 1, 3, true);
  fake_item* medkit = loose("MEDKIT", 1, 1);
  carrier->add_item(pistol);
  carrier->add_item(medkit);
  carrier->use_item(pistol);
  ASSERT_EQ(pistol->carrier, carrier.get());
  // The item's destruction takes it out of its carrier's list and clears it as the current item.
  // Otherwise the carrier would hold a dead pointer and delete the item again later.
  delete pistol;  // what the maker's destroy_entity does with an item the world does not hold
  EXPECT_EQ(carrier->get_item_count(), 1);
  EXPECT_EQ(carrier->get_item(0), medkit);
  EXPECT_EQ(carrier->get_current_item(), nullptr);
  carrier.reset();  // deletes the medkit, and nothing deleted before
}

TEST_F(EntityInventory, an_item_given_to_another_carrier_leaves_the_first_ones_list) {
  fake_item* medkit = loose("MEDKIT", 1, 1);
  entity thug(entity_id("THUG"), entity_flavor::ENTITY, uint32_t{0});
  carrier->add_item(medkit);
  carrier->use_item(medkit);
  // Taking the item over removes it from the first carrier, which also loses it as current item.
  // If both lists kept it, both carriers would delete it.
  ASSERT_TRUE(thug.add_item(medkit));
  EXPECT_EQ(carrier->get_item_count(), 0);
  EXPECT_EQ(carrier->get_current_item(), nullptr);
  EXPECT_EQ(thug.get_item(0), medkit);
  EXPECT_EQ(medkit->carrier, &thug);
  carrier.reset();  // the thug alone deletes it
  EXPECT_EQ(thug.get_item(0), medkit);
}

TEST_F(EntityInventory, a_dropped_item_is_filed_again_where_it_was_picked_up) {
  // Drawn in the order the drop uses: the first number gives z and the second x, which is why r2
  // comes first in the position below.
  zv_srand(5);
  const int r1 = zv_rand(), r2 = zv_rand();
  auto scatter = [](int r) { return (static_cast<float>(r % 100) * 0.03f - 1.5f) * 0.25f; };
  fake_item* ammo = loose("AMMO", 3);
  // Standing exactly where the drop will put it.
  ammo->set_rel_position(vector3d(scatter(r2), 0.125f, scatter(r1)));
  // Files the item at the very spot where it will land. The carrier stands at the origin, so the
  // drop does not change the position, and the item must be filed again even though it has not
  // moved since it was last in the room.
  ammo->compute_sector(&level, false);
  ASSERT_TRUE(room->region->holds(ammo));
  carrier->add_item(ammo);

  // Seeds again so that the drop repeats r1 and r2; with other numbers the item would land
  // elsewhere and the case would not be tested.
  zv_srand(5);
  carrier->disgorge_items(nullptr);
  EXPECT_TRUE(room->region->holds(ammo));
}

}  // namespace
}  // namespace zv
