/*
 * Checks what loading a level sets up: the hero at the start marker, the fixed cameras and helper
 * entities, the global script object, the pause menu, the AIs and the preload queue. Further tests
 * work on the world afterwards, adding heroes, warping them or moving a camera. A test writes
 * scene, script and instance files through the fixture, or lets load do it, and then reads the
 * world's state. AI hooks and script bindings have to be in place before the load that uses them.
 * The AI hooks are shared by the whole program, so the fixture empties them after each test.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "ai/testing/recording_ai.h"
#include "core/testing/math_expect.h"
#include "entity/base/link_interface.h"
#include "script/script_binding.h"
#include "script/script_calls.h"
#include "script/script_object.h"
#include "world/controllers/user_camera.h"
#include "world/dynamics/tests/scene_fixture.h"

namespace zv {
namespace {

using testing::HasSubstr;
using testing_support::scene_test;

class LevelSetup : public scene_test {
protected:
  // Call it before the level is loaded, since the hook is what makes the AIs of the entities
  // loaded.
  void with_ai() { set_ai_hooks({&testing_support::recording_ai::make}); }
  // Runs before scene_test's own destructor, and clears the hooks also for a test that installed
  // its own maker.
  ~LevelSetup() override { set_ai_hooks({}); }
};

TEST_F(LevelSetup, the_hero_stands_raised_at_the_start_with_the_twelve_fixed_entities) {
  // 10 is the length of "pos -5 0 0". The same position is put back with a point to look at 5
  // further along z, which makes the hero face z. Should the fixture's text lose these words, find
  // gives npos and replace throws.
  load(start_and().replace(start_and().find("pos -5 0 0"), 10, "pos -5 0 0 lookat -5 0 5"));
  entity* hero = named("HERO");
  ASSERT_NE(hero, nullptr);
  EXPECT_EQ(world->heroes[0], hero);
  EXPECT_EQ(world->hero_count, 1);
  EXPECT_EQ(world_dynamics_system::global_hero, hero);
  // The marker is at y 0; the hero is set 1 above it.
  EXPECT_TRUE(test::vec_near(hero->get_abs_position(), vector3d(-5, 1, 0)));
  EXPECT_TRUE(std::count(world->always_active.begin(), world->always_active.end(), hero) == 1);
  struct row {
    const char* name;
    entity_flavor kind;
    bool world_made;
  } rows[] = {
      {"USER_CAM", entity_flavor::CAMERA, true},
      {"SPACE_FILLER", entity_flavor::ENTITY, false},
      {"TOOL_MARKER_FX", entity_flavor::ENTITY, false},
      {"TOOL_MARKER", entity_flavor::ENTITY, false},
      {"BOOM_MIC", entity_flavor::MIC, false},
      {"CHASE_CAM", entity_flavor::ZELVAN_CAMERA, true},
      {"MOUSE_CAM", entity_flavor::MOUSELOOK_CAMERA, true},
      {"AI_CAM", entity_flavor::AI_CAMERA, true},
      {"SNIPER_CAM", entity_flavor::SNIPER_CAMERA, true},
      {"STATION_CAM", entity_flavor::CAMERA, true},
      {"QUILLO_CAM", entity_flavor::QUILLO_CAMERA, true},
      {"SCENE_ANALYZER_CAM", entity_flavor::CAMERA, true},
  };
  for (const row& r : rows) {
    entity* e = named(r.name);
    ASSERT_NE(e, nullptr) << r.name;
    EXPECT_EQ(e->flavor, r.kind) << r.name;
    // Rows marked false make no claim about the flag.
    if (r.world_made) {
      EXPECT_TRUE(e->flag_word1 & F1_MOVABLE) << r.name;
    }
    EXPECT_TRUE(world->has_entity(e)) << r.name;
  }
  for (const char* hidden : {"SPACE_FILLER", "TOOL_MARKER_FX", "TOOL_MARKER"}) {
    EXPECT_FALSE(named(hidden)->is_active()) << hidden;
    EXPECT_FALSE(named(hidden)->is_visible()) << hidden;
  }
  // Besides being inactive and invisible, the marker is kept far outside the level.
  EXPECT_TRUE(test::vec_near(named("TOOL_MARKER")->get_abs_position(), vector3d(-9999, -9999, -9999)));
  EXPECT_EQ(named("BOOM_MIC")->link->parent, hero);
  EXPECT_EQ(world->hero_cameras[0], named("CHASE_CAM"));
  EXPECT_EQ(world_dynamics_system::global_chase_camera, named("CHASE_CAM"));
  EXPECT_EQ(world->quillo_cam, named("QUILLO_CAM"));
  // The user camera starts exactly where the raised hero stands, without the offset CHASE_CAM has.
  EXPECT_TRUE(test::vec_near(named("USER_CAM")->get_abs_position(), vector3d(-5, 1, 0)));
  // Without the camera classes CHASE_CAM is a plain entity, placed one up and two behind the hero.
  EXPECT_TRUE(test::vec_near(named("CHASE_CAM")->get_abs_position(), vector3d(-5, 2, -2)));
  // It looks the way the hero does, along z, so two behind him is a z of 0 - 2 = -2.
  EXPECT_TRUE(test::vec_near(named("CHASE_CAM")->get_abs_po()->get_z_facing(), vector3d(0, 0, 1)));
  // Two rigs of a turner and a mover each.
  ASSERT_EQ(world->controllers_c.size(), 4u);
  EXPECT_EQ(world->user_cam.camera, named("USER_CAM"));
  EXPECT_EQ(world->scene_analyzer_cam.camera, named("SCENE_ANALYZER_CAM"));
  EXPECT_EQ(world_dynamics_system::global_user_turner, world->user_cam.turner);
}

TEST_F(LevelSetup, the_start_marker_is_stood_upright) {
  struct row {
    const char* name;
    // Three rows of four numbers: the axes stand in the columns, the position -5 0 0 in the last
    // one. "tilted forward" has the z axis (0, -0.6, 0.8); without its height that is (0, 0, 0.8),
    // at unit length (0, 0, 1). "turned and tilted" goes from (0.8, -0.6, 0) to (1, 0, 0). Looking
    // straight up or down leaves nothing once the height is dropped, and the hero is expected to
    // face z.
    const char* placement;
    vector3d facing;
  } rows[] = {
      {"tilted forward", "po 1 0 0 -5  0 0.8 -0.6 0  0 0.6 0.8 0", vector3d(0, 0, 1)},
      {"turned and tilted", "po 0 0.6 0.8 -5  0 0.8 -0.6 0  -1 0 0 0", vector3d(1, 0, 0)},
      {"looking straight up", "po 1 0 0 -5  0 0 1 0  0 -1 0 0", vector3d(0, 0, 1)},
      {"looking straight down", "po 1 0 0 -5  0 0 -1 0  0 1 0 0", vector3d(0, 0, 1)},
  };
  for (const row& r : rows) {
    world = std::make_unique<world_dynamics_system>();
    write_scene();
    write_script("level");
    // Written out in full because start_and already brings a start marker of its own.
    write_instances(std::string("entities:\n  entity HERO_START marker ") + r.placement + " chunkend\nchunkend\n");
    world->load_scene(pooled_string("Mlevel\\level"), pooled_string("dummy"));
    const po& p = *named("HERO")->get_abs_po();
    EXPECT_TRUE(test::vec_near(p.get_y_facing(), vector3d(0, 1, 0))) << r.name;
    EXPECT_TRUE(test::vec_near(p.get_z_facing(), r.facing)) << r.name;
    EXPECT_TRUE(test::vec_near(p.get_position(), vector3d(-5, 1, 0))) << r.name;
  }
}

TEST_F(LevelSetup, a_level_without_its_start_marker_is_fatal_naming_its_instance_file) {
  // HERO_STAR is one letter short: the marker has to match by its whole name.
  const struct {
    const char* name;
    const char* instances;
  } rows[] = {
      {"no entities", "entities: chunkend\n"},
      {"a marker of another name", "entities:\n  entity HERO_STAR marker pos 0 0 0 chunkend\nchunkend\n"},
  };
  for (const auto& r : rows) {
    world = std::make_unique<world_dynamics_system>();
    EXPECT_THAT(fatal_of([&] { load(r.instances); }), HasSubstr("HERO_START marker not found in Mlevel\\level.sin\n"))
        << r.name;
  }
}

TEST_F(LevelSetup, the_global_script_object_is_the_script_name_without_its_extension) {
  write_scene();
  write_script("other");
  write("Mlevel/level.scn", "scene rooms script_file: other.sx\n");
  write_instances(start_and());
  world->load_scene(pooled_string("Mlevel\\level"), pooled_string("dummy"));
  // The extension is cut off and "_" put in front: other.sx gives _other.
  EXPECT_EQ(world->level_script_object, world->scripts.find_script_object(pooled_string("_other")));
  EXPECT_EQ(global_script_object, world->level_script_object);
  EXPECT_EQ(global_script_instance, world->level_script_object->find_instance("__auto"));
  // A script file named without an extension: the whole name follows the "_".
  world = std::make_unique<world_dynamics_system>();
  // The script holds the object _other, but a file named lv asks for _lv, so this load has to
  // fail. The second file is called lvl because an "l" is added to the script's name, just as
  // other.sx goes with other.sxl.
  sxasm::output out = sxasm::assemble("object _other global\nfunc _other()\n  RET\n");
  write("Mlevel/lv", out.sx);
  write("Mlevel/lvl", std::string(out.sxl.begin(), out.sxl.end()));
  write("Mlevel/level.scn", "scene rooms script_file: lv\n");
  EXPECT_THAT(fatal_of([&] { world->load_scene(pooled_string("Mlevel\\level"), pooled_string("dummy")); }),
              HasSubstr("lv: global script object not found"));
}

TEST_F(LevelSetup, the_pause_menu_gets_a_suspended_instance_that_ran_its_constructor) {
  write_scene();
  // The function with the object's own name is its constructor. It stores 2.0 at offset 0 of the
  // object's static data, a mark that can still be read after the call.
  write_script("level",
               "object pause_menu standard\ndata 4\nfunc pause_menu() member\n  PSH NUM 2.0\n  POP SDR pause_menu 0\n"
               "  RET\nstatic 4\n");
  write_instances(start_and());
  world->load_scene(pooled_string("Mlevel\\level"), pooled_string("dummy"));
  ASSERT_NE(world->pause_menu_instance, nullptr);
  // The instance is left suspended although its constructor has run.
  EXPECT_TRUE(world->pause_menu_instance->suspended);
  float mark;
  // The static data is a raw buffer, so the four bytes are copied into a float.
  std::memcpy(&mark, world->pause_menu_object->static_data.buffer.get(), 4);
  EXPECT_EQ(mark, 2.0f);
}

TEST_F(LevelSetup, a_pause_menu_without_its_constructor_is_fatal) {
  write_scene();
  // The object does have a function, but activate is not the object's name and so does not count
  // as the constructor.
  write_script("level", "object pause_menu standard\nfunc activate() member\n  RET\n");
  write_instances(start_and());
  EXPECT_THAT(fatal_of([&] { world->load_scene(pooled_string("Mlevel\\level"), pooled_string("dummy")); }),
              HasSubstr("pause_menu has no constructor; add one (in common.sc)"));
}

TEST_F(LevelSetup, the_players_ai_joins_the_heroes_and_characters_run_unless_cosmetic) {
  with_ai();
  // The "ai:" section asks for an AI even when it is empty. The hero's stands in the file of his
  // character, dummy.
  write("characters/dummy/dummy.enx",
        "collision_data: CAPSULE: base 0 0.5 0 end 0 1.5 0 radius 0.5 chunkend chunkend\nai: chunkend\n");
  write("entities/guard.ent", "NEWENT node guard entity collide capsule x chunkend\n");
  write("entities/guard.enx", "ai: chunkend\n");
  write_scene();
  write_script("level");
  write_instances(start_and("  entity GUARD guard pos 5 0 0 chunkend\n  entity STATUE guard pos 6 0 0 chunkend\n"));
  // The statue's AI is cosmetic: set before the set-up runs, as its file would.
  world->load_scene(pooled_string("Mlevel\\level"), pooled_string("dummy"));
  entity* hero = named("HERO");
  ASSERT_NE(hero->ai, nullptr) << "an empty ai: section loads";
  // Only the masked bits are compared: one bit of the team and the whole top byte of the enemy
  // teams. Others may be set as well.
  EXPECT_EQ(hero->ai->get_team() & 0x8000u, 0x8000u);
  EXPECT_EQ(hero->ai->get_enemy_teams() & 0xff000000u, 0xff000000u);
  EXPECT_TRUE(hero->ai->get_flags() & ai_interface::ACTIVE);
  // Counts the entries, so a hero filed once as a hero and again for his AI would show as 2.
  auto in_always = [&](entity* e) { return std::count(world->always_active.begin(), world->always_active.end(), e); };
  EXPECT_EQ(in_always(hero), 1);
  EXPECT_EQ(in_always(named("GUARD")), 1);
}

TEST_F(LevelSetup, a_cosmetic_ai_is_not_always_active) {
  with_ai();
  write("entities/statue.ent", "NEWENT node statue entity chunkend\n");
  write("entities/statue.enx", "ai: chunkend\n");
  write_scene();
  write_script("level");
  write_instances(start_and("  entity STATUE statue pos 5 0 0 chunkend\n"));
  // The AI core marks cosmetic AIs from their files; here the maker does it for every "statue".
  set_ai_hooks({[](entity* owner) -> ai_interface* {
    ai_interface* a = testing_support::recording_ai::make(owner);
    // The flag is set while the AI is being made, so it is already there when the set-up chooses
    // who goes into always_active.
    if (owner->id.get_name() == "STATUE") a->set_flags(ai_interface::COSMETIC, true);
    return a;
  }});
  world->load_scene(pooled_string("Mlevel\\level"), pooled_string("dummy"));
  EXPECT_EQ(std::count(world->always_active.begin(), world->always_active.end(), named("STATUE")), 0);
}

TEST_F(LevelSetup, preload_scripts_run_in_queue_order_with_those_of_the_entities_they_make) {
  // crate_auto_preload records 1 in static word 0 of _level and makes a barrel, whose preload
  // records 2 in word 1: both in the one pass.
  write("entities/crate.ent", "NEWENT node crate entity chunkend\n");
  write("entities/barrel.ent", "NEWENT node barrel entity chunkend\n");
  // Bound before the level is loaded, so that the script's call to make_barrel() can be resolved.
  bind_global("make_barrel()", [] {
    entity_maker::instance->create_from_file(pooled_string("barrel"), entity_id("BARREL"), po(), 0);
  });
  write_scene();
  // A preload function is named after the entity's file, crate or barrel, with _auto_preload
  // behind it. The offsets count bytes: "static 12" is room for three floats, 4 is words[1] and 8
  // is words[2].
  sxasm::output out = sxasm::assemble(
      "object _level global\nstatic 12\nfunc _level()\n  RET\n"
      "func crate_auto_preload(entity)\n  PSH NUM 1.0\n  POP SDR _level 4\n  BSL LFR _global_slc make_barrel()\n  RET\n"
      "func barrel_auto_preload(entity)\n  PSH NUM 2.0\n  POP SDR _level 8\n  RET\n");
  ASSERT_TRUE(out.ok) << out.error;
  write("Mlevel/level.sx", out.sx);
  write("Mlevel/level.sxl", std::string(out.sxl.begin(), out.sxl.end()));
  write_instances(start_and("  entity CRATE crate pos 5 0 0 chunkend\n"));
  world->load_scene(pooled_string("Mlevel\\level"), pooled_string("dummy"));
  // Loading fills the queue but leaves it unrun.
  ASSERT_FALSE(world->preload_queue.empty());
  // The crate's script makes the barrel while the queue is being worked through. The one call has
  // to run entries added during the pass, and has to cope with the queue's storage moving as it
  // grows.
  world->run_preload_scripts();
  float words[3];
  std::memcpy(words, world->level_script_object->static_data.buffer.get(), 12);
  EXPECT_EQ(words[1], 1.0f);
  EXPECT_EQ(words[2], 2.0f);
  EXPECT_TRUE(world->preload_queue.empty());
  // The memory is given back too; clear() alone would keep the capacity.
  EXPECT_EQ(world->preload_queue.capacity(), 0u);
}

TEST_F(LevelSetup, markers_cameras_and_lights_run_no_preload_script) {
  struct row {
    entity_flavor kind;
    bool queued;
  } rows[] = {{entity_flavor::CAMERA, false}, {entity_flavor::MARKER, false}, {entity_flavor::MIC, false},
              {entity_flavor::LIGHT_SOURCE, false}, {entity_flavor::PARTICLE, false}, {entity_flavor::LIGHT, false},
              {entity_flavor::BOX_TRIGGER, false}, {entity_flavor::ENTITY, true}, {entity_flavor::ITEM, true}};
  // No level is loaded here: queue_preload is called directly on the fixture's bare world.
  for (const row& r : rows) {
    world->preload_queue.clear();
    entity e(entity_id(), r.kind, uint32_t{0});
    world->queue_preload(&e, pooled_string("Props\\Crate.ENT"));
    ASSERT_EQ(world->preload_queue.size(), r.queued ? 1u : 0u) << entity_flavor_name(r.kind);
    if (r.queued) {
      // The folder and the extension are dropped and the letters made small, which gives the form
      // the script function names start with.
      EXPECT_EQ(world->preload_queue[0].file_name, "crate");
    }
  }
  // The last row's entity was local to the loop and is gone, so its entry must not stay behind.
  world->preload_queue.clear();
}

TEST_F(LevelSetup, the_scripted_camera_switches_only_with_a_fitting_priority) {
  load();
  // Each step starts from the state the one before left, so the order matters. A free camera has
  // priority -1001: a claim of -1000 lies above it and is granted, one of -2000 lies below and is
  // refused. While 5 holds the camera, neither on nor off with 4 changes anything.
  struct row {
    bool on;
    float priority;
    bool scripted;
    float after;
  } steps[] = {
      {true, 5.0f, true, 5.0f},      // on
      {true, 4.0f, true, 5.0f},      // a lower priority does nothing
      {false, 4.0f, true, 5.0f},     // off needs the same priority
      {false, 5.0f, false, -1001.0f},  // free
      {true, -2000.0f, false, -1001.0f},
      {true, -1000.0f, true, -1000.0f},  // the lowest claim a scene animation makes
      {false, -1000.0f, false, -1001.0f},
  };
  for (const row& s : steps) {
    world->set_quillo_camera(s.on, s.priority);
    EXPECT_EQ(world->scripted_camera, s.scripted) << s.on << " " << s.priority;
    EXPECT_EQ(world->quillo_priority, s.after) << s.on << " " << s.priority;
  }
}

TEST_F(LevelSetup, added_heroes_stand_around_the_first) {
  load();
  struct row {
    const char* name;
    const char* camera;
    // From the first hero at (-5, 1, 0), HERO2 is 1.5 up in x (-3.5), HERO3 1.5 down (-6.5) and
    // HERO4 1.5 down in z; y is 1 + 1 = 2.
    vector3d at;  // beside the first hero (raised by 1), themselves raised by 1
  } rows[] = {{"HERO2", "CHASE_CAM2", vector3d(-3.5f, 2, 0)},
              {"HERO3", "CHASE_CAM3", vector3d(-6.5f, 2, 0)},
              {"HERO4", "CHASE_CAM4", vector3d(-5, 2, -1.5f)}};
  int count = 1;
  for (const row& r : rows) {
    // add_hero returns the new number of heroes, so the newest one is in slot count - 1.
    EXPECT_EQ(world->add_hero(pooled_string("dummy")), ++count);
    ASSERT_NE(named(r.name), nullptr) << r.name;
    EXPECT_TRUE(test::vec_near(named(r.name)->get_abs_position(), r.at)) << r.name;
    EXPECT_EQ(world->heroes[count - 1], named(r.name));
    EXPECT_EQ(world->hero_cameras[count - 1], named(r.camera));
  }
  // With four heroes present the call returns the unchanged count.
  EXPECT_EQ(world->add_hero(pooled_string("dummy")), 4) << "at most four";
}

TEST_F(LevelSetup, the_nearest_hero_is_1e8_away_without_heroes) {
  // The value is a squared distance: 1e8 stands for 10000 units. It has to be asked before load,
  // which brings the first hero.
  EXPECT_EQ(world->nearest_hero_distance_sq(vector3d(1, 2, 3)), 1e8f);
  load();
  // The hero is at (-5, 1, 0), 3 away along z, and 3 squared is 9.
  EXPECT_FLOAT_EQ(world->nearest_hero_distance_sq(vector3d(-5, 1, 3)), 9.0f);
}

TEST_F(LevelSetup, warping_walks_the_warp_markers_and_wraps_around) {
  // One name has an underscore after MALOR and the other has none; the walk has to reach both.
  load(start_and("  entity MALOR_A marker pos 2 0 2 chunkend\n  entity MALORB marker pos 3 0 3 chunkend\n"));
  // Each call goes on from the marker the last one reached: A, B, A again, then back to B. The
  // hero lands at the marker's own height and is not raised by 1 as at the start.
  world->warp_hero_to_next_marker(0);
  EXPECT_TRUE(test::vec_near(named("HERO")->get_abs_position(), vector3d(2, 0, 2)));
  world->warp_hero_to_next_marker(0);
  EXPECT_TRUE(test::vec_near(named("HERO")->get_abs_position(), vector3d(3, 0, 3)));
  world->warp_hero_to_next_marker(0);
  EXPECT_TRUE(test::vec_near(named("HERO")->get_abs_position(), vector3d(2, 0, 2))) << "wrapped to the first";
  world->warp_hero_to_previous_marker(0);
  EXPECT_TRUE(test::vec_near(named("HERO")->get_abs_position(), vector3d(3, 0, 3))) << "wrapped to the last";
  // The camera comes along: one up and two back from (3, 0, 3) is (3, 1, 1).
  EXPECT_TRUE(test::vec_near(world->hero_cameras[0]->get_abs_position(), vector3d(3, 1, 1)));
  // A marker is asked for by the part of its name after the prefix, so "A" finds MALOR_A; "C"
  // matches none and gives false.
  EXPECT_TRUE(world->warp_hero_to_marker(pooled_string("A"), 0));
  EXPECT_TRUE(test::vec_near(named("HERO")->get_abs_position(), vector3d(2, 0, 2)));
  EXPECT_FALSE(world->warp_hero_to_marker(pooled_string("C"), 0));
}

TEST_F(LevelSetup, the_user_camera_rig_moves_and_turns_its_camera) {
  load();
  // A distance for one update and not a speed: 1 moves the camera by 1 although the step is 0.1.
  // The update uses it up, so the second call leaves the camera where it is.
  world->user_cam.mover->forward = 1.0f;
  // Without a turn the camera keeps facing z, so the move shows in z alone.
  world->user_cam.turner->yaw_rate = 0.0f;
  world->update_user_camera_rig(0.1f);
  EXPECT_TRUE(test::vec_near(named("USER_CAM")->get_abs_position(), vector3d(-5, 1, 1)));
  world->update_user_camera_rig(0.1f);
  EXPECT_TRUE(test::vec_near(named("USER_CAM")->get_abs_position(), vector3d(-5, 1, 1))) << "once";
}

}  // namespace
}  // namespace zv
