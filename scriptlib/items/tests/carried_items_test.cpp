// The entity class's carried items: giving them, reading them by index, name and id, using them,
// dropping them, waiting for a pick-up, and taking loose items out of the world.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "scriptlib/items/tests/item_script_world.h"

namespace zv {
namespace {

using ::testing::HasSubstr;
using testing_support::call_words;
using testing_support::counted_gun;

// Checks what happens to an item as it passes between the world and a carrier. loose() puts an
// item in the world, add_item moves it to an entity, and the script calls then find, use, drop or
// remove it. The tests compare the script's answers with the shared world lists, items and
// always_active, and with the users a counted_gun records. Since those lists hold plain pointers,
// a test that takes an item out for good has to mind who deletes it.
class CarriedItems : public testing_support::item_script_test {
protected:
  // Compares pointers without following them, so it also works on a list with null slots, such as
  // the one remove_item_from_world leaves.
  bool listed(entity* e, const node_vector<entity*>& list) { return std::find(list.begin(), list.end(), e) != list.end(); }
};

TEST_F(CarriedItems, items_by_index_answer_null_for_a_count_of_0_while_their_quantity_reads_0) {
  entity* guard = make("GUARD");
  item* empty_kit = loose("MEDKIT", 1);
  item* ammo = loose("AMMO", 3);
  ASSERT_TRUE(member("entity", guard, "add_item(entity)", call_words() << empty_kit));
  ASSERT_TRUE(member("entity", guard, "add_item(entity)", call_words() << ammo));
  // Emptied after it was added, so it keeps slot 0 and still counts: get_num_items() answers 2
  // although get_item(0) is null.
  empty_kit->set_count(0);
  ASSERT_TRUE(member("entity", guard, "get_num_items()"));
  EXPECT_EQ(result_num(), 2.0f);

  // Indices are truncated toward zero: 1.9 reads slot 1, and -0.5 reads slot 0, where null comes
  // from the empty kit and not from the index. -1 and 2 are truly outside.
  struct row {
    float index;
    entity* item;
    float quantity;
  } rows[] = {{0.0f, nullptr, 0.0f}, {1.0f, ammo, 3.0f},    {1.9f, ammo, 3.0f},
              {-0.5f, nullptr, 0.0f}, {-1.0f, nullptr, 0.0f}, {2.0f, nullptr, 0.0f}};
  for (const row& r : rows) {
    ASSERT_TRUE(member("entity", guard, "get_item(num)", call_words() << r.index));
    EXPECT_EQ(result_entity(), r.item) << r.index;
    ASSERT_TRUE(member("entity", guard, "get_item_quantity(num)", call_words() << r.index));
    EXPECT_EQ(result_num(), r.quantity) << r.index;
  }
  // An entity that never carried anything.
  entity* crate = make("CRATE");
  ASSERT_TRUE(member("entity", crate, "get_num_items()"));
  EXPECT_EQ(result_num(), 0.0f);
  ASSERT_TRUE(member("entity", crate, "get_item(num)", call_words() << 0.0f));
  // A null entity reaches the script as the word 0.
  EXPECT_EQ(result_word(), 0u);
}

TEST_F(CarriedItems, names_are_upper_cased_and_ids_lower_cased_before_the_look_up) {
  entity* guard = make("GUARD");
  item* kit = loose("MEDKIT");
  counted_gun* rifle = loose<counted_gun>("RIFLE");
  // The id is stored in lower case, which is what lets "RIFLE_1" match below; the names are stored
  // in upper case.
  rifle->item_id = pooled_string("rifle_1");
  guard->add_item(kit);
  guard->add_item(rifle);
  struct row {
    const char* name;
    entity* found;
  } rows[] = {{"medkit", kit}, {"MedKit", kit}, {"rifle", rifle}, {"pistol", nullptr}};
  for (const row& r : rows) {
    ASSERT_TRUE(member("entity", guard, "get_item_by_name(str)", call_words() << text(r.name)));
    EXPECT_EQ(result_entity(), r.found) << r.name;
  }
  ASSERT_TRUE(member("entity", guard, "use_item_by_id(str)", call_words() << text("RIFLE_1")));
  EXPECT_EQ(rifle->users.size(), 1u);
  // The call finishes without error and the rifle from the call before stays the current item.
  ASSERT_TRUE(member("entity", guard, "use_item_by_id(str)", call_words() << text("medkit")));
  EXPECT_EQ(guard->get_current_item(), rifle) << "the medkit is no hand-held item";
}

TEST_F(CarriedItems, using_a_carried_gun_fires_it_once_and_keeps_it_updated_every_frame) {
  entity* guard = make("GUARD");
  counted_gun* rifle = loose<counted_gun>("RIFLE");
  guard->add_item(rifle);
  ASSERT_TRUE(member("entity", guard, "use_item(str)", call_words() << text("rifle")));
  // Comparing the whole list checks the user and the number of shots at once: one call, one entry.
  EXPECT_EQ(rifle->users, std::vector<entity*>{guard});
  EXPECT_TRUE(listed(rifle, world->always_active));
  ASSERT_TRUE(member("entity", guard, "get_last_item_used()"));
  EXPECT_EQ(result_entity(), rifle);

  // A name the guard does not carry changes nothing.
  ASSERT_TRUE(member("entity", guard, "use_item(str)", call_words() << text("grenade")));
  EXPECT_EQ(rifle->users.size(), 1u);

  // A plain item raises item::USE and stays out of the always-active list.
  item* kit = loose("MEDKIT");
  guard->add_item(kit);
  ASSERT_TRUE(member("entity", guard, "use_item(str)", call_words() << text("medkit")));
  EXPECT_EQ(guard->get_current_item(), kit);
  EXPECT_FALSE(listed(kit, world->always_active));
}

TEST_F(CarriedItems, a_hero_is_only_warned_and_given_nothing) {
  entity* hero = make("HERO");
  // The entity counts as a hero just for this call. The slot is emptied before the checks, so
  // nothing later in the test sees it as one.
  world->heroes[0] = hero;
  item* kit = loose("MEDKIT");
  reports().clear();
  ASSERT_TRUE(member("entity", hero, "add_item(entity)", call_words() << kit));
  world->heroes[0] = nullptr;
  EXPECT_THAT(reports(), HasSubstr("This doesn't actually give the item to the hero.  Talk to a coder to find out the new way to do this"));
  EXPECT_EQ(hero->get_item_count(), 0);
  // The refusal comes before anything is moved: the kit is still in the world's list.
  EXPECT_TRUE(listed(kit, world->items));
}

TEST_F(CarriedItems, waiting_for_a_pick_up_ends_in_the_frame_it_is_taken) {
  item* kit = loose("MEDKIT");
  kit->picked_up = true;
  ASSERT_TRUE(member("entity", kit, "is_picked_up()"));
  EXPECT_EQ(result_num(), 1.0f);
  EXPECT_EQ(frames_until_done("wait_for_pickup()", call_words() << kit, 0.1f), 0) << "taken already: no frame";

  kit->picked_up = false;
  // False means still waiting. repeat() runs the pending call again as the next frame would, and
  // it finishes at the first run that finds picked_up set.
  EXPECT_FALSE(call("wait_for_pickup()", call_words() << kit));
  EXPECT_FALSE(repeat("entity", "wait_for_pickup()"));
  kit->picked_up = true;
  EXPECT_TRUE(repeat("entity", "wait_for_pickup()"));
}

TEST_F(CarriedItems, disgorged_items_leave_the_carrier_for_the_world) {
  entity* guard = make("GUARD");
  item* kit = loose("MEDKIT");
  guard->add_item(kit);
  // add_item() has already taken the kit off the world's list, so finding it there later can only
  // be the work of disgorge_items().
  ASSERT_FALSE(listed(kit, world->items));
  ASSERT_TRUE(member("entity", guard, "disgorge_items()"));
  EXPECT_EQ(guard->get_item_count(), 0);
  EXPECT_TRUE(listed(kit, world->items));
}

TEST_F(CarriedItems, the_world_list_keeps_its_length_and_morphable_items_stay) {
  item* a = loose("MEDKIT");
  item* b = loose("AMMO");
  const size_t length = world->items.size();
  const size_t at = static_cast<size_t>(std::find(world->items.begin(), world->items.end(), a) - world->items.begin());
  // The two nearest indices outside the list, one on either side.
  for (float index : {-1.0f, static_cast<float>(length)}) {
    ASSERT_TRUE(call("_global_slc", "remove_item_from_world(num)", call_words() << index));
  }
  EXPECT_TRUE(listed(a, world->items)) << "an index outside the list does nothing";
  // The fraction is dropped, so at + 0.7 still names slot at.
  ASSERT_TRUE(call("_global_slc", "remove_item_from_world(num)", call_words() << static_cast<float>(at) + 0.7f));
  // The slot becomes null and is not erased, so the indices a script holds for other items stay
  // right. Code that walks world->items must therefore expect null entries.
  EXPECT_EQ(world->items.size(), length);
  EXPECT_EQ(world->items[at], nullptr);
  EXPECT_TRUE(listed(b, world->items));

  auto* jar = new morphable_item(entity_id("JAR"), 0u);
  world->add_item(jar);
  ASSERT_TRUE(call("_global_slc", "remove_item_entity_from_world(entity)", call_words() << jar));
  EXPECT_TRUE(listed(jar, world->items));
  ASSERT_TRUE(call("_global_slc", "remove_item_entity_from_world(entity)", call_words() << b));
  EXPECT_FALSE(listed(b, world->items));
  // Removal takes the item off the list without deleting it, which leaves that to the test.
  delete b;
}

}  // namespace
}  // namespace zv
