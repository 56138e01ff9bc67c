// The class "item": names in text, counts and pick-up times, the launch of thrown items, damage,
// the hand-held members and their refusal on other items, items made from entity files, the
// target of the next throw, and the strict conversion.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "scriptlib/items/tests/item_script_world.h"
#include "visual/light/light_kinds.h"
#include "visual/light_queries.h"
#include "visual/visual_rep.h"

namespace zv {
namespace {

using ::testing::HasSubstr;
using testing_support::call_words;
using testing_support::counted_gun;
using testing_support::counted_handheld;
using testing_support::near_vector;
using testing_support::thrown_double;

class ItemClass : public testing_support::item_script_test {
protected:
  script_library_class& cls() { return *w.table.find_class(pooled_string("item")); }
  // Fixes the class name and lets member() push the object ahead of the arguments, so callers list
  // only what the script signature names.
  bool item_call(entity* it, const char* signature, const call_words& args = call_words()) {
    return member("item", it, signature, args);
  }
};

TEST_F(ItemClass, names_find_items_of_flavor_item_only) {
  item* kit = loose("MEDKIT");
  make("CRATE");
  // Goes into the same item list as the kit and is still refused below: being listed as an item is
  // not enough for the lookup.
  world->add_item(new morphable_item(entity_id("JAR"), 0u));
  EXPECT_EQ(cls().find_instance(pooled_string("NULL")), 0u);
  EXPECT_EQ(cls().find_instance(pooled_string("MEDKIT")), kit->script_handle());
  struct row {
    const char* name;
    const char* report;
  } rows[] = {{"NOBODY", "item NOBODY not found\n"},
              {"CRATE", "entity CRATE is not a item\n"},
              {"JAR", "entity JAR is not a item\n"}};
  for (const row& r : rows) {
    EXPECT_THAT(fatal_of([&] { cls().find_instance(pooled_string(r.name)); }), HasSubstr(r.report)) << r.name;
  }
}

TEST_F(ItemClass, counts_are_truncated_and_pick_up_times_kept) {
  // Starts at 5, a count no row expects, so a setter that did nothing would fail on the first row.
  item* kit = loose("MEDKIT", 5);
  struct row {
    // The fraction is dropped towards zero: 2.9 becomes 2 and -0.5 becomes 0, where rounding down
    // would give -1.
    float given;
    float count;
  } rows[] = {{2.9f, 2.0f}, {-0.5f, 0.0f}, {7.0f, 7.0f}};
  for (const row& r : rows) {
    ASSERT_TRUE(item_call(kit, "set_count(num)", call_words() << r.given));
    ASSERT_TRUE(item_call(kit, "get_count()"));
    EXPECT_EQ(result_num(), r.count) << r.given;
  }
  ASSERT_TRUE(item_call(kit, "set_pickup_time(num)", call_words() << 1.5f));
  // The time keeps its fraction, unlike the count. 1.5 is exact in a float, so plain equality will
  // do.
  EXPECT_EQ(kit->pickup_delay, 1.5f);
}

TEST_F(ItemClass, a_launch_vector_is_made_unit_length_only_when_long_enough) {
  // Overrides nothing but the kind test; its direction and force live in the fixture's recording
  // table, reached through the weapon queries.
  thrown_double* grenade = loose<thrown_double>("GRENADE");
  // Set before any direction, because the set_aim query writes direction and speed together: a
  // direction setter that failed to pass the current speed along would wipe out the 12.5 checked
  // below.
  ASSERT_TRUE(item_call(grenade, "set_launch_force(num)", call_words() << 12.5f));
  struct row {
    // (0, 3, 4) has length 5 and is stored as (0, 0.6, 0.8). The other two are too short to divide
    // by their length, the last having length zero, and are stored as given.
    vector3d given, stored;
  } rows[] = {{vector3d(0, 3, 4), vector3d(0, 0.6f, 0.8f)},
              {vector3d(0.000001f, 0, 0), vector3d(0.000001f, 0, 0)},
              {vector3d(0, 0, 0), vector3d(0, 0, 0)}};
  for (const row& r : rows) {
    ASSERT_TRUE(item_call(grenade, "set_launch_vec(vector3d)", call_words() << r.given));
    ASSERT_TRUE(item_call(grenade, "get_launch_vec()"));
    // The tolerance has to be far below 0.000001, or the second row would also pass with a stored
    // zero.
    EXPECT_TRUE(near_vector(result_vector(), r.stored, 1e-9f)) << r.given.x << " " << r.given.y;
  }
  ASSERT_TRUE(item_call(grenade, "get_launch_force()"));
  EXPECT_EQ(result_num(), 12.5f) << "the direction leaves the force alone";
  // Same order as the three entries of a last_projectiles record, since one index walks both
  // further down.
  const char* getters[] = {"get_last_grenade_spawned()", "get_last_grenade_armed()", "get_last_grenade_detonated()"};
  for (const char* signature : getters) {
    // The table has no record for this grenade yet, and the query then answers a null entity,
    // which a script sees as 0.
    ASSERT_TRUE(item_call(grenade, signature));
    EXPECT_EQ(result_word(), 0u) << signature << ": null until the first";
  }
  // Each getter reads its own one of the item's three.
  entity* spawned = make("SPAWNED");
  entity* armed = make("ARMED");
  entity* detonated = make("DETONATED");
  // Three different entities, so a getter that read its neighbour's entry would be caught.
  weapons.last_projectiles[grenade] = {spawned, armed, detonated};
  const entity* expected[] = {spawned, armed, detonated};
  for (size_t i = 0; i < 3; ++i) {
    ASSERT_TRUE(item_call(grenade, getters[i]));
    EXPECT_EQ(result_entity(), expected[i]) << getters[i];
  }
}

TEST_F(ItemClass, damage_goes_to_guns_and_thrown_items_truncated) {
  // A gun keeps its damage in its own shot_damage field, while a thrown item's goes out through
  // the set_item_damage query; hence the two places looked at below.
  counted_gun* rifle = loose<counted_gun>("RIFLE");
  thrown_double* grenade = loose<thrown_double>("GRENADE");
  item* kit = loose("MEDKIT");
  ASSERT_TRUE(item_call(rifle, "set_damage(num)", call_words() << 12.7f));
  EXPECT_EQ(rifle->shot_damage, 12);
  // 40.9 reaches the query as 40, cut like the gun's 12.7.
  ASSERT_TRUE(item_call(grenade, "set_damage(num)", call_words() << 40.9f));
  EXPECT_EQ(weapons.damages[grenade], 40);
  ASSERT_TRUE(item_call(kit, "set_damage(num)", call_words() << 5.0f));
  // Asked with count(), because operator[] would add the very entry whose absence is tested.
  EXPECT_EQ(weapons.damages.count(kit), 0u) << "any other item: nothing";
}

TEST_F(ItemClass, hand_held_members_move_the_item_and_use_it_in_its_owners_hand) {
  entity* guard = make("GUARD");
  auto* pistol = loose<counted_handheld>("PISTOL");
  pistol->owner = guard;
  // The double notes drawn_limb at the moment draw() runs, so finding the new name proves that the
  // limb was stored before the item was drawn.
  ASSERT_TRUE(item_call(pistol, "set_drawn_limb(str)", call_words() << text("BIP01 L HAND")));
  EXPECT_EQ(pistol->draws, std::vector<std::string>{"BIP01 L HAND"}) << "moved to the new limb at once";
  ASSERT_TRUE(item_call(pistol, "set_holster_limb(str)", call_words() << text("BIP01 PELVIS")));
  EXPECT_EQ(pistol->holsters, std::vector<std::string>{"BIP01 PELVIS"});
  ASSERT_TRUE(item_call(pistol, "draw()"));
  ASSERT_TRUE(item_call(pistol, "holster()"));
  // One entry from setting the limb and one from the explicit call.
  EXPECT_EQ(pistol->draws.size(), 2u);
  EXPECT_EQ(pistol->holsters.size(), 2u);
  ASSERT_TRUE(item_call(pistol, "get_owner()"));
  EXPECT_EQ(result_entity(), guard);
  ASSERT_TRUE(item_call(pistol, "get_visual_item()"));
  EXPECT_EQ(result_word(), 0u) << "no hand entity before a real draw";
  // Takes no argument: the user handed to activate() is the item's owner.
  ASSERT_TRUE(item_call(pistol, "use()"));
  EXPECT_EQ(pistol->users, std::vector<entity*>{guard});
  pistol->owner = nullptr;
  // The call still succeeds without an owner; it just activates nothing, so the earlier use stays
  // the only one.
  ASSERT_TRUE(item_call(pistol, "use()"));
  EXPECT_EQ(pistol->users.size(), 1u) << "nobody holds it: nobody uses it";
}

TEST_F(ItemClass, hand_held_and_thrown_members_on_an_item_without_those_data_end_the_program) {
  item* kit = loose("MEDKIT");
  // Has hand-held data but no thrown data, so it shows that the thrown members ask for their own
  // kind and not merely for something beyond a plain item.
  auto* pistol = loose<counted_handheld>("PISTOL");
  struct row {
    entity* it;
    const char* signature;
    call_words args;
    const char* report;
  } rows[] = {
      {kit, "set_drawn_limb(str)", call_words() << text("X"), "item::set_drawn_limb(str): MEDKIT is not a hand-held item"},
      {kit, "set_holster_limb(str)", call_words() << text("X"), "item::set_holster_limb(str): MEDKIT is not a hand-held item"},
      {kit, "get_visual_item()", call_words(), "item::get_visual_item(): MEDKIT is not a hand-held item"},
      {kit, "get_owner()", call_words(), "item::get_owner(): MEDKIT is not a hand-held item"},
      {kit, "use()", call_words(), "item::use(): MEDKIT is not a hand-held item"},
      {pistol, "set_launch_vec(vector3d)", call_words() << vector3d(0, 1, 0), "item::set_launch_vec(vector3d): PISTOL is not a thrown item"},
      {pistol, "get_launch_force()", call_words(), "item::get_launch_force(): PISTOL is not a thrown item"},
      {kit, "set_launch_force(num)", call_words() << 1.0f, "item::set_launch_force(num): MEDKIT is not a thrown item"},
      {kit, "get_launch_vec()", call_words(), "item::get_launch_vec(): MEDKIT is not a thrown item"},
      {kit, "get_last_grenade_armed()", call_words(), "item::get_last_grenade_armed(): MEDKIT is not a thrown item"},
  };
  for (const row& r : rows) {
    // Each report carries the full signature and the item's name, so a row also fails if another
    // member's check answered.
    EXPECT_THAT(fatal_of([&] { item_call(r.it, r.signature, r.args); }), HasSubstr(r.report)) << r.signature;
  }
  // The recording get_aim looks its item up with operator[], which adds an entry even for a read.
  // An empty map therefore rules out reads as well as writes.
  EXPECT_TRUE(weapons.aims.empty()) << "nothing was read or written";
}

TEST_F(ItemClass, create_item_makes_the_upper_cased_file_from_its_folder_at_the_origin_active) {
  // The node's name is in lower case while the item is expected as FOO. The .enx beside it holds
  // the item's own data, here its usage.
  w.folder.write("items/foo.ent", "NEWENT node foo item chunkend");
  w.folder.write("items/foo.enx", "item: INVENTORY chunkend");
  w.folder.write("items/crate.ent", "NEWENT node crate entity chunkend");
  ASSERT_TRUE(call("_global_slc", "create_item(str)", call_words() << text("items\\foo.ent")));
  // Gives null if the entity made is not an item, which the next line turns into a stop before
  // anything is dereferenced.
  auto* made = dynamic_cast<item*>(result_entity());
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->item_name, pooled_string("FOO"));
  // rfind with position 0 looks only at the start, so this is a prefix test. The entity gets a
  // generated name; FOO is only its item name.
  EXPECT_EQ(std::string(made->id.get_name().c_str()).rfind("_ENTID_", 0), 0u) << made->id.get_name().c_str();
  EXPECT_TRUE(near_vector(made->get_abs_position(), vector3d(0, 0, 0)));
  EXPECT_TRUE(made->is_active());
  // The same file again while the first item is still in the world, so neither its path nor its
  // item name may lead back to the existing one.
  ASSERT_TRUE(call("_global_slc", "create_item(str)", call_words() << text("items\\foo.ent")));
  EXPECT_NE(result_entity(), made) << "each call an item of its own";

  // This file loads without trouble, but its node is a plain entity, so it is the kind of the
  // result that ends the program.
  EXPECT_THAT(fatal_of([&] { call("_global_slc", "create_item(str)", call_words() << text("items\\crate.ent")); }),
              HasSubstr(": entity CRATE is not an item"));
}

TEST_F(ItemClass, create_item_of_a_light_file_ends_the_program) {
  // Copied before the lights are installed and put back at the end, as the fixture's destructor
  // does not restore these two. Keep to EXPECT in between: a failing ASSERT would return early and
  // leave them changed for later tests.
  const visual_hooks saved_hooks = get_visual_hooks();
  const light_queries saved_queries = installed_light_queries();
  install_lights();
  // The fixture's constructor already ran this, but before the lights were installed, so it runs
  // again with them in place.
  world_dynamics_system::install_entity_kinds();
  // Made again, so that its rooms keep lights.
  world.reset();
  world = std::make_unique<world_dynamics_system>();
  world->level_terrain_data = new terrain(pooled_string("rooms\\rooms.terx"));
  world->level_space = world->level_terrain_data;
  w.folder.write("items/lamp.ent", "NEWENT node lamp light type 0 color 1 0.5 0.2 1 nearr 2 cutoff 20 chunkend chunkend");
  EXPECT_THAT(fatal_of([&] { call("_global_slc", "create_item(str)", call_words() << text("items\\lamp.ent")); }),
              HasSubstr(": entity LAMP is not an item"));
  // The kind is checked on the finished entity, so the refused light is already in the world's
  // list when the program ends.
  EXPECT_EQ(world->lights.size(), 1u) << "the light was made first";
  // The world goes first, so that its light is destroyed while the hooks it was made with are
  // still installed.
  world.reset();
  set_visual_hooks(saved_hooks);
  installed_light_queries() = saved_queries;
}

TEST_F(ItemClass, the_target_of_the_next_throw_is_one_record_filled_by_every_call) {
  entity* crate = make("CRATE");
  ASSERT_TRUE(call("_global_slc", "set_target_info(entity,vector3d,vector3d)",
                   call_words() << crate << vector3d(1, 2, 3) << vector3d(0, 1, 0)));
  // Differs from the first call in every argument, and the null has to replace the crate rather
  // than leave it standing.
  ASSERT_TRUE(call("_global_slc", "set_target_info(entity,vector3d,vector3d)",
                   call_words() << static_cast<entity*>(nullptr) << vector3d(7, 0, 7) << vector3d(0, 0, 1)));
  // The recording table appends each fill, so two entries mean that both calls reached the launch
  // globals. It also guards back() below.
  ASSERT_EQ(weapons.launch_fills.size(), 2u);
  const auto& last = weapons.launch_fills.back();
  EXPECT_EQ(last.target, nullptr);
  EXPECT_TRUE(near_vector(last.point, vector3d(7, 0, 7)));
  // The script's third argument arrives as the query's second vector.
  EXPECT_TRUE(near_vector(last.second, vector3d(0, 0, 1)));
}

TEST_F(ItemClass, to_item_answers_items_and_ends_the_program_for_anything_else) {
  item* kit = loose("MEDKIT");
  entity* crate = make("CRATE");
  ASSERT_TRUE(call("_global_slc", "to_item(entity)", call_words() << kit));
  EXPECT_EQ(result_word(), kit->script_handle());
  // The strict counterpart of to_gun(): no null comes back for the script to test, so a script has
  // to be sure of the kind beforehand.
  EXPECT_THAT(fatal_of([&] { call("_global_slc", "to_item(entity)", call_words() << crate); }),
              HasSubstr("to_item(): CRATE is not a item"));
}

}  // namespace
}  // namespace zv
