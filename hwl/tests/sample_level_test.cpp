// The bundled sample level, loaded from the build's game folder through the real file manager and
// the program's level services, then run headless for ten seconds at the locked frame rate.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "entity/base/entity.h"
#include "entity/physics/physical_interface.h"
#include "hwl/tests/sample_level_fixture.h"
#include "script/script_object.h"
#include "world/dynamics/world_dynamics_system.h"
#include "world/paths/path_graph.h"
#include "world/terrain/terrain.h"

namespace zv {
namespace {

class SampleLevel : public testing_support::sample_level_test {};

TEST_F(SampleLevel, loads_its_rooms_hero_entities_path_and_script) {
  const terrain* rooms = world->level_terrain_data;
  ASSERT_NE(rooms, nullptr);
  EXPECT_EQ(rooms->regions.size(), 3u);
  EXPECT_EQ(rooms->portals.size(), 2u);
  ASSERT_EQ(world->path_graphs.size(), 1u);
  EXPECT_EQ(world->path_graphs[0]->nodes.size(), 3u);
  entity* hero = named("HERO");
  ASSERT_NE(hero, nullptr);
  EXPECT_EQ(world->heroes[0], hero);
  for (const char* name : {"HERO_START", "CRATE_WEST", "CRATE_EAST", "POST_HALL", "LEDGE", "CHASE_CAM", "USER_CAM"}) {
    EXPECT_NE(named(name), nullptr) << name;
  }
  // numbers_init() of the level's global object marks its static word 0.
  ASSERT_NE(world->level_script_object, nullptr);
  float mark = 0.0f;
  std::memcpy(&mark, world->level_script_object->static_data.buffer.get(), 4);
  EXPECT_EQ(mark, 1.0f);
}

TEST_F(SampleLevel, after_600_frames_the_bodies_rest_on_the_floor_in_their_rooms) {
  run_frames(600);
  struct row {
    const char* name;
    const char* room;
    float x, z;  // where it was placed
  } rows[] = {
      {"HERO", "HALL", 0, 0},
      {"CRATE_WEST", "WEST", -8, 1},
      {"CRATE_EAST", "EAST", 8, -2},
  };
  for (const row& r : rows) {
    entity* e = named(r.name);
    ASSERT_NE(e, nullptr) << r.name;
    const vector3d p = e->get_abs_position();
    EXPECT_NEAR(p.y, 0.0f, 0.05f) << r.name << " stands on the floor";
    EXPECT_NEAR(p.x, r.x, 0.05f) << r.name << " fell straight down";
    EXPECT_NEAR(p.z, r.z, 0.05f) << r.name;
    ASSERT_TRUE(e->physical) << r.name;
    EXPECT_LT(e->physical->velocity.length(), 0.05f) << r.name << " is at rest";
    level_region_entry* at = world->level_terrain_data->find_region_entry(p + vector3d(0, 0.5f, 0));
    ASSERT_NE(at, nullptr) << r.name;
    EXPECT_EQ(at->get_region()->get_name(), r.room) << r.name;
  }
  // The post has no body and stays where it was placed.
  EXPECT_NEAR(named("POST_HALL")->get_abs_position().y, 0.0f, 1e-4f);
}

}  // namespace
}  // namespace zv
