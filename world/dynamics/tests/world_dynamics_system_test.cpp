/*
 * Works on a world with no level in it: entities, controllers, paths and lights that log their own
 * end are put into its lists by hand, and the log, the lists and the renderer's recorded calls are
 * compared afterwards. The world deletes most of what its lists hold when it is destroyed, so a
 * test that lists an entity from the stack has to take it out again first. Some state is static
 * and outlives a world, such as the instance pointers, the global hero and the far plane, and it
 * is checked or put back by the tests that touch it.
 */
#include <gtest/gtest.h>

#include "world/dynamics/tests/world_fixture.h"
#include "world/paths/path_graph.h"

namespace zv {
namespace {

using testing_support::call_log;
using testing_support::logged_controller;
using testing_support::logged_cue_list;
using testing_support::logged_player_controller;
using testing_support::logged_polypath;
using testing_support::test_entity;

class WorldDynamicsSystem : public testing_support::world_test {};

// Logs its name when it is deleted. The world's patrol paths and its camera paths are both lists
// of path graphs, so this one class shows the order in which the two are emptied.
class logged_graph : public path_graph {
public:
  explicit logged_graph(const char* graph_name) { name = graph_name; }
  ~logged_graph() override { testing_support::log_call(std::string("~path(") + name.c_str() + ")"); }
};

// A light whose end checks that the world's light list no longer names it.
class checked_light : public test_entity {
public:
  checked_light() : test_entity("LAMP", entity_flavor::LIGHT_SOURCE) {}
  ~checked_light() override {
    // Goes through the static pointer, so the world must still be the instance while it deletes
    // its entities.
    const auto& lights = world_dynamics_system::instance->lights;
    still_listed = std::find(lights.begin(), lights.end(), this) != lights.end();
  }
  // Static, because the light no longer exists when the test reads the answer.
  static inline bool still_listed = false;
};

TEST_F(WorldDynamicsSystem, a_new_world_is_the_instance_and_hands_its_fog_to_the_renderer) {
  EXPECT_EQ(world_dynamics_system::instance, world.get());
  EXPECT_EQ(level_world::instance, world.get());
  // The fog goes out during construction, with both distances at 10000. The fog test below counts
  // on these as the current distances.
  EXPECT_TRUE(gfx.called("gfxSetFog(10000,10000,0,1)"));
  EXPECT_EQ(world->pass_dt, -1000.0f);
  EXPECT_EQ(world->last_dt, -1000.0f);
  EXPECT_EQ(world->startup_countdown, 4);
  EXPECT_EQ(world->time_dilation, 1.0f);
  EXPECT_FLOAT_EQ(world->options->animation_cull_distance, 75.0f);
}

TEST_F(WorldDynamicsSystem, destroying_an_empty_world_touches_no_entity) {
  world.reset();
  // These six calls do not depend on what the world holds. They come in the same order in the full
  // list of the next test, with the deletions between them.
  EXPECT_EQ(call_log(), std::vector<std::string>({"debug_font::release", "~lipsync_players", "destroy_all_ais",
                                                  "script_library::clear_entity_lists", "thrown_items::clear",
                                                  "~anim_bank"}));
  EXPECT_EQ(world_dynamics_system::instance, nullptr);
  EXPECT_EQ(level_world::instance, nullptr);
}

TEST_F(WorldDynamicsSystem, destruction_runs_in_its_order) {
  world->player_controllers.push_back(new logged_player_controller);
  world->controllers_a.push_back(new logged_controller("controller_a"));
  world->controllers_b.push_back(new logged_controller("controller_b"));
  world->controllers_c.push_back(new logged_controller("controller_c"));
  // ROCK is listed before PILE but is expected to go after it: the flavor decides, not the place
  // in the list.
  auto* rock = new test_entity("ROCK", entity_flavor::ENTITY);
  auto* pile = new test_entity("PILE", entity_flavor::CONGLOMERATE);
  world->add_entity_to_list(rock);
  world->add_entity_to_list(pile);
  world->add_item(new test_entity("KEY", entity_flavor::ITEM));
  world->path_graphs.push_back(new logged_graph("PATROL_A"));
  world->camera_paths.push_back(new logged_graph("CAM_A"));
  world->cues = new logged_cue_list;
  world->navigation_mesh = new logged_polypath;
  // ROCK is now named by the entity list, the hero slot and the global hero, and must still be
  // deleted just once.
  world->heroes[0] = rock;
  world->hero_count = 1;
  world_dynamics_system::global_hero = rock;
  // Leaves out whatever filling the world has logged, so that the comparison sees the teardown
  // alone.
  call_log().clear();
  world.reset();
  const std::vector<std::string> expected = {
      "debug_font::release", "~lipsync_players",  // 1
      "~player_controller", "~controller_a", "~controller_b", "~controller_c",  // 3
      "destroy_all_ais",  // 6
      "~PILE",            // 7: conglomerates first
      "~ROCK",            // 8
      "~KEY",             // 9
      "~path(PATROL_A)", "~path(CAM_A)", "~cue_list",  // 10
      "~polypath", "script_library::clear_entity_lists", "thrown_items::clear",  // 12
      "~anim_bank",               // 13
  };
  EXPECT_EQ(call_log(), expected);
  // The pointer is static and would otherwise name a deleted entity when the next world is made.
  EXPECT_EQ(world_dynamics_system::global_hero, nullptr);
}

TEST_F(WorldDynamicsSystem, destruction_returns_cached_entities_and_leaves_members_and_released_ones) {
  auto* parked = new test_entity("PARKED", entity_flavor::ENTITY);
  auto* released = new test_entity("RELEASED", entity_flavor::ENTITY);
  auto* member = new test_entity("MEMBER", entity_flavor::ENTITY);
  // The world only needs to see that a record is there. The entity's own address serves as one, so
  // nothing may read through it.
  parked->maker_record = reinterpret_cast<entity_maker_record*>(parked);
  released->maker_record = reinterpret_cast<entity_maker_record*>(released);
  released->flag_word2 |= F2_RELEASED;
  member->flag_word2 |= F2_MEMBER;
  for (test_entity* e : {parked, released, member}) world->add_entity_to_list(e);
  world.reset();
  // RELEASED has a record as well, but its flag keeps it from being handed back again. MEMBER has
  // no record and is passed over for its flag. None of the three may be deleted by the world.
  EXPECT_EQ(entity_services.released, std::vector<entity*>({parked}));
  for (const char* name : {"~PARKED", "~RELEASED", "~MEMBER"}) {
    EXPECT_EQ(std::find(call_log().begin(), call_log().end(), name), call_log().end()) << name;
  }
  for (test_entity* e : {parked, released, member}) {
    // The false record is cleared before the destructor runs. Deleting the entities falls to the
    // test, since the world has left all three alone.
    e->maker_record = nullptr;
    delete e;
  }
}

TEST_F(WorldDynamicsSystem, a_light_source_leaves_the_light_list_before_it_is_deleted) {
  auto* lamp = new checked_light;
  world->add_entity_to_list(lamp);
  world->lights.push_back(lamp);
  // Starts at true, so the test cannot pass unless the light's destructor has run and changed it.
  checked_light::still_listed = true;
  world.reset();
  EXPECT_FALSE(checked_light::still_listed);
}

TEST_F(WorldDynamicsSystem, lists_with_null_slots_never_shift_and_reuse_the_first_hole) {
  test_entity a("A", entity_flavor::ENTITY), b("B", entity_flavor::ENTITY), c("C", entity_flavor::ENTITY);
  test_entity d("D", entity_flavor::ENTITY);
  for (entity* e : {&a, &b, &c}) world->add_entity_to_list(e);
  // Removal writes null into the slot and does not close the gap, so C keeps index 2. With slots 0
  // and 1 empty, D then takes slot 0 and is not put at the end.
  EXPECT_TRUE(world->remove_from_entity_lists(&a));
  EXPECT_TRUE(world->remove_from_entity_lists(&b));
  EXPECT_EQ(world->entities, node_vector<entity*>({nullptr, nullptr, &c}));
  world->add_entity_to_list(&d);
  EXPECT_EQ(world->entities, node_vector<entity*>({&d, nullptr, &c}));
  world->add_always_active_entity(&c);
  // Adding the same entity again leaves one entry.
  world->add_always_active_entity(&c);
  EXPECT_EQ(world->always_active, node_vector<entity*>({&c}));
  EXPECT_FALSE(world->remove_from_entity_lists(&a));  // twice: nothing found
  // The entities are on the stack and the world is destroyed after them, so it must not find them
  // in its lists.
  for (entity*& e : world->entities) e = nullptr;
  world->always_active.clear();
}

// Whatever takes an entity out of the world leaves no list of the world pointing at it.
TEST_F(WorldDynamicsSystem, removal_scrubs_every_list_that_can_hold_the_entity) {
  // KEEP goes into the same lists as GONE, so that a removal which simply emptied a list would
  // show in the timed entities below.
  test_entity keep("KEEP", entity_flavor::ENTITY);
  auto* gone = new test_entity("GONE", entity_flavor::ENTITY);
  for (entity* e : {static_cast<entity*>(&keep), static_cast<entity*>(gone)}) {
    world->add_entity_to_list(e);
    world->add_always_active_entity(e);
    world->active_this_frame.push_back(e);
    world->attached_this_frame.push_back(e);
    world->collision_candidates.push_back(e);
    world->removal_requests.push_back(e);
    world->add_time_limited_entity(e, 5.0f);
    world->sorted_draw_list.push_back({e, 1.0f});
    world->spawned_effects.push_back(e);
    world->playing_scene_anims.push_back({e, 7});
  }
  world->cached_entities[pooled_string("GONE")] = gone;
  EXPECT_TRUE(world->remove_from_entity_lists(gone));
  delete gone;
  // Compares pointers and does not look at the entity, which is already deleted. It fits the lists
  // of plain pointers; the timed, draw and animation lists hold records and are walked one by one.
  auto holds = [&](const auto& list) { return std::count(list.begin(), list.end(), static_cast<entity*>(gone)) != 0; };
  EXPECT_FALSE(holds(world->entities));
  EXPECT_FALSE(holds(world->always_active));
  EXPECT_FALSE(holds(world->active_this_frame));
  EXPECT_FALSE(holds(world->attached_this_frame));
  EXPECT_FALSE(holds(world->collision_candidates));
  EXPECT_FALSE(holds(world->removal_requests));
  EXPECT_FALSE(holds(world->spawned_effects));
  for (const auto& t : world->timed_entities) EXPECT_NE(t.e, gone);
  for (const auto& d : world->sorted_draw_list) EXPECT_NE(d.e, gone);
  for (const auto& p : world->playing_scene_anims) EXPECT_NE(p.e, gone);
  EXPECT_TRUE(world->cached_entities.empty());
  // GONE's record is taken out here, not blanked, so one record is left.
  ASSERT_EQ(world->timed_entities.size(), 1u);
  EXPECT_EQ(world->timed_entities[0].e, &keep);
  world->playing_scene_anims.clear();
  // KEEP is on the stack and must leave the world before the teardown, which deletes the entities
  // it finds.
  world->remove_from_entity_lists(&keep);
}

TEST_F(WorldDynamicsSystem, an_item_removed_is_not_deleted_and_a_light_source_removed_is) {
  auto* ammo = new test_entity("AMMO", entity_flavor::ITEM);
  ammo->handheld = true;
  world->add_item(ammo);
  EXPECT_EQ(world->always_active, node_vector<entity*>({ammo}));  // hand-held items always advance
  // Taking an item out gives it back to the caller, who has to delete it. A second removal finds
  // nothing and returns false, and the always-active list keeps an empty slot.
  EXPECT_TRUE(world->remove_item(ammo));
  EXPECT_FALSE(world->remove_item(ammo));
  EXPECT_EQ(world->always_active, node_vector<entity*>({nullptr}));
  EXPECT_EQ(std::count(call_log().begin(), call_log().end(), "~AMMO"), 0);
  delete ammo;

  auto* lamp = new test_entity("LAMP", entity_flavor::LIGHT_SOURCE);
  world->add_entity_to_list(lamp);
  world->lights.push_back(lamp);
  // Unlike remove_item(), this deletes what it is given, so the pointer must not be used
  // afterwards.
  world->remove_light_source(lamp);
  EXPECT_TRUE(world->lights.empty());
  EXPECT_EQ(std::count(call_log().begin(), call_log().end(), "~LAMP"), 1);
}

TEST_F(WorldDynamicsSystem, installed_stand_ins_take_the_place_of_the_worlds_operations) {
  // The fixture's hooks log these calls, so the level named here need not exist.
  world->load_scene(pooled_string("M1origin\\origin_a"), pooled_string("zelvan"));
  world->render(nullptr, 0);
  world->update_user_camera_rig(0.1f);
  EXPECT_EQ(call_log(), std::vector<std::string>({"load_scene(M1origin\\origin_a,zelvan)", "world::render(0)",
                                                  "update_user_camera_rig(0.100)"}));
  // With an empty hook table the calls are still allowed: render() returns at once and
  // update_scene_anims() answers false.
  set_world_part_hooks(world_part_hooks{});
  world->render(nullptr, 0);  // not built here: nothing done
  EXPECT_FALSE(world->update_scene_anims());
}

TEST_F(WorldDynamicsSystem, fog_settings_reach_the_renderer_and_equal_distances_change_nothing) {
  gfx.calls.clear();
  world->set_fog_distances(10000.0f, 10000.0f);  // as they are
  EXPECT_TRUE(gfx.calls.empty());
  world->set_fog_distances(20.0f, 250.0f);
  world->set_fog_values(0.5f, 2.0f);
  world->set_fog_color(0.5f, 0.25f, 1.0f, 0.75f);
  // Each change sends the full set: the first call carries the new distances with the old 0 and 1,
  // the second keeps 20 and 250. The colour goes out with three parts; the fourth, 0.75, stays in
  // the world's own fog_color.
  EXPECT_EQ(gfx.calls, std::vector<std::string>({"gfxSetFog(20,250,0,1)", "gfxSetFog(20,250,0.5,2)",
                                                 "gfxSetFogColor(0.5,0.25,1)"}));
  // The far plane follows the fog's outer distance.
  EXPECT_EQ(world_dynamics_system::far_plane_distance, 250.0f);
  EXPECT_EQ(world->fog_color[3], 0.75f);
  // Static, so it would stay at 250 for the tests that run after this one.
  world_dynamics_system::far_plane_distance = 300.0f;
}

}  // namespace
}  // namespace zv
