// Values that are no numbers, or infinite, fed to the level's queries and to a body's move: the
// queries answer that nothing is there, the move is dropped with a warning naming the body, and the
// box world and the real terrain agree.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "core/testing/math_expect.h"
#include "core/testing/report_capture.h"
#include "entity/physics/physical_interface.h"
#include "entity/physics/testing/physics_frame.h"
#include "entity/physics/tests/physics_support.h"
#include "world/collision/world_queries.h"

namespace zv {
namespace {

using test::vec_near;
using testing_support::body;
using testing_support::level_maker_name;
using testing_support::make_box_world;
using testing_support::make_capsule_body;
using W = level_world;

constexpr float nan_f = std::numeric_limits<float>::quiet_NaN();
constexpr float inf_f = std::numeric_limits<float>::infinity();
const vector3d sentinel(-7, -7, -7);

class NonFinite : public testing_support::level_test {
protected:
  // A floor below y = 0, a wall from x = 5 to 6, and a crate an entity carries at (-3, 0, 0).
  void SetUp() override {
    level->add_half_space(vector3d(0, 1, 0), 0.0f);
    level->add_box({5, -10, -100}, {6, 10, 100});
    crate = testing_support::make_body("CRATE", {-3, 0, 0});
    crate->set_walkable(true);
    level->add_entity_box(*crate, {-1, 0, -1}, {1, 2, 1});
    entry = level->terrain().find_region_entry({0, 1, 0});
    ASSERT_NE(entry, nullptr);
  }
  std::unique_ptr<entity> crate;
  level_region_entry* entry = nullptr;
  test_support::report_capture capture;
};

INSTANTIATE_TEST_SUITE_P(Levels, NonFinite, ::testing::Values(&make_box_world, &testing_support::make_terrain_level),
                         level_maker_name());

struct bad_value {
  const char* name;
  vector3d point;   // a place, or where a segment starts
  vector3d other;   // where that segment ends
  float radius;
};

// Each row carries one value that is no number or infinite; the other values would find the floor,
// the wall or the crate.
const bad_value bad_values[] = {
    {"a place that is no number", {nan_f, 1, 0}, {5.5f, 1, 0}, 1.0f},
    {"a place at infinity", {0, -inf_f, 0}, {0, -1, 0}, 1.0f},
    {"an end that is no number", {0, 1, 0}, {0, nan_f, 0}, 1.0f},
    {"an end at infinity", {0, 1, 0}, {inf_f, 1, 0}, 1.0f},
    {"a radius that is no number", {0, 0.5f, 0}, {0, -1, 0}, nan_f},
    {"an infinite radius", {0, 0.5f, 0}, {0, -1, 0}, inf_f},
};

TEST_P(NonFinite, the_queries_find_nothing) {
  for (const bad_value& v : bad_values) {
    SCOPED_TRACE(v.name);
    level_terrain& t = level->terrain();
    vector3d point = sentinel, normal = sentinel;
    entity* hit = nullptr;
    level_region_entry* hit_entry = nullptr;
    const uint32_t flags = W::qf_terrain | W::qf_colliders | W::qf_two_sided;
    if (std::isfinite(v.radius)) {
      EXPECT_FALSE(level->world_segment_query(v.point, v.other, entry, flags, point, normal, &hit_entry, &hit));
      EXPECT_FALSE(world_segment_query(v.point, v.other, entry, flags, point, normal, &hit_entry, &hit));
      EXPECT_FALSE(t.intersect_segment(v.point, v.other, point, normal));
      EXPECT_FALSE(segment_entity_test(v.point, v.other, crate.get(), point, normal, 0.0f, false));
      EXPECT_EQ(hit, nullptr);
      EXPECT_EQ(hit_entry, nullptr);
      EXPECT_TRUE(vec_near(point, sentinel));
    }
    for (const vector3d& centre : {v.point, v.other}) {
      if (std::isfinite(centre.x + centre.y + centre.z) && std::isfinite(v.radius)) continue;
      EXPECT_FALSE(world_sphere_query(centre, v.radius, entry, flags, point, normal, &hit_entry, &hit));
      EXPECT_FALSE(sphere_entity_test(centre, v.radius, crate.get(), point, normal, 0.0f));
      EXPECT_TRUE(world_sphere_sweep(centre, v.radius, vector3d(0, -1, 0), entry, point, true));
      EXPECT_TRUE(vec_near(point, sentinel));
      if (std::isfinite(v.radius)) {
        entity* floor = crate.get();
        EXPECT_EQ(t.find_elevation(centre, normal, nullptr, &floor), -10000.0f);
        EXPECT_EQ(floor, nullptr);
        vector3d along(0, 1, 0);
        EXPECT_TRUE(vec_near(t.find_surface_along(centre, along, nullptr, &floor), vector3d(-10000, -10000, -10000)));
        EXPECT_EQ(floor, nullptr);
      }
    }
  }
}

// A move that is no number would put the body nowhere, and file it in a region from there.
TEST_P(NonFinite, a_move_that_is_no_number_is_dropped_with_a_warning_naming_the_body) {
  const vector3d moves[] = {{nan_f, 0, 0}, {0, -inf_f, 0}, {1, 0, inf_f}};
  for (const vector3d& move : moves) {
    for (bool capsule : {true, false}) {
      auto e = capsule ? make_capsule_body("DRIFTER", {0, 1, 0}, {0, 0.5f, 0}, {0, 1.5f, 0}, 0.5f)
                       : testing_support::make_body("DRIFTER", {0, 1, 0});
      body(*e).velocity = vector3d(1, 0, 0);
      test_support::report_capture::debug_output.clear();
      vector3d disp = move;
      EXPECT_FALSE(body(*e).collide(disp, false));
      EXPECT_TRUE(vec_near(disp, zero_vector));
      EXPECT_TRUE(vec_near(e->get_abs_position(), {0, 1, 0}));
      EXPECT_TRUE(vec_near(body(*e).velocity, zero_vector));
      EXPECT_NE(test_support::report_capture::debug_output.find("DRIFTER"), std::string::npos)
          << test_support::report_capture::debug_output;
    }
  }
  // Through the step: a velocity that is no number moves the body nowhere.
  auto e = make_capsule_body("DRIFTER", {0, 1, 0}, {0, 0.5f, 0}, {0, 1.5f, 0}, 0.5f);
  body(*e).velocity = vector3d(nan_f, 0, 0);
  body(*e).integrate(1.0f / 60.0f);
  EXPECT_TRUE(vec_near(e->get_abs_position(), {0, 1, 0}));
  EXPECT_TRUE(vec_near(body(*e).velocity, zero_vector));
}

}  // namespace
}  // namespace zv
