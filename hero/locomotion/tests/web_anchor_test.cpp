#include <gtest/gtest.h>

#include "hero/locomotion/tests/hero_fixture.h"
#include "hero/locomotion/zelvan_locomotion.h"

namespace zv {
namespace {

class ZelvanWebAnchor : public testing_support::hero_test {};

TEST_F(ZelvanWebAnchor, a_probed_ceiling_hit_is_fitted_by_the_room_around_it) {
  // Each case under its own ceiling (underside at y = 10) spaced along z.
  const struct {
    float z;
    float ceiling_min_x;
    float wall_plus_x, wall_minus_x;  // the near faces of walls hanging from the ceiling (0: none)
    float min_height;
    bool usable;
    float fitted_x;
  } rows[] = {
      {-40.0f, -5.0f, 0.0f, 0.0f, -10000.0f, true, 0.0f},   // open: unchanged
      {-20.0f, -5.0f, 0.3f, 0.0f, -10000.0f, true, -0.2f},  // a wall 0.3 away: moved 0.2 off it
      {0.0f, -5.0f, 0.4f, -0.4f, -10000.0f, false, 0.0f},   // walls 0.4 away on both sides
      {20.0f, -5.0f, 0.0f, 0.0f, 10.5f, false, 0.0f},       // below min_height
      {40.0f, -0.1f, 0.3f, 0.0f, -10000.0f, false, 0.0f},   // the move leaves the ceiling's edge
  };
  for (const auto& r : rows) {
    level.add_box(vector3d(r.ceiling_min_x, 10, r.z - 5), vector3d(5, 12, r.z + 5));
    if (r.wall_plus_x != 0.0f) level.add_box(vector3d(r.wall_plus_x, 5, r.z - 5), vector3d(5, 10, r.z + 5));
    if (r.wall_minus_x != 0.0f) level.add_box(vector3d(-5, 5, r.z - 5), vector3d(r.wall_minus_x, 10, r.z + 5));
  }
  zelvan_locomotion& l = make_hero();
  for (const auto& r : rows) {
    SCOPED_TRACE(r.z);
    l.min_height = r.min_height;
    line_query probe;
    probe.start = vector3d(0, 8, r.z);
    probe.end = vector3d(0, 20, r.z);
    ASSERT_TRUE(probe.check(0x2603, false));
    ASSERT_FLOAT_EQ(probe.hit_point.y, 10.0f);
    EXPECT_EQ(l.fit_web_anchor(probe), r.usable);
    if (r.usable) {
      EXPECT_NEAR(probe.hit_point.x, r.fitted_x, 1e-5f);
      EXPECT_FLOAT_EQ(probe.hit_point.y, 10.0f);
      EXPECT_FLOAT_EQ(probe.hit_point.z, r.z);
      EXPECT_NEAR(probe.local_hit_point.x, r.fitted_x, 1e-5f);
    }
  }
}

TEST_F(ZelvanWebAnchor, a_probe_without_a_hit_is_no_anchor) {
  zelvan_locomotion& l = make_hero();
  line_query probe;
  probe.start = vector3d(0, 8, 0);
  probe.end = vector3d(0, 20, 0);
  EXPECT_FALSE(probe.check(0x2603, false));
  EXPECT_FALSE(l.fit_web_anchor(probe));
}

TEST_F(ZelvanWebAnchor, the_clearance_along_an_axis_frees_the_radius_from_one_wall_and_refuses_two) {
  level.add_box(vector3d(1.2f, 0, -5), vector3d(3, 5, 5));
  level.add_box(vector3d(-3, 0, 10), vector3d(-0.2f, 5, 12));
  level.add_box(vector3d(0.2f, 0, 10), vector3d(3, 5, 12));
  const struct {
    vector3d point, axis;
    bool clear;
    vector3d move;
  } rows[] = {{{1.0f, 2.0f, 0.0f}, {1, 0, 0}, true, {-0.3f, 0, 0}},
              {{1.0f, 2.0f, 0.0f}, {-1, 0, 0}, true, {-0.3f, 0, 0}},
              {{0.0f, 2.0f, 0.0f}, {1, 0, 0}, true, {0, 0, 0}},
              {{0.0f, 2.0f, 0.0f}, {0, 0, 1}, true, {0, 0, 0}},
              {{0.0f, 2.0f, 11.0f}, {1, 0, 0}, false, {0, 0, 0}}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.point.z + r.axis.x);
    vector3d move(9, 9, 9);
    level_region_entry* region = level.find_region_entry(r.point);
    EXPECT_EQ(zelvan_locomotion::clear_along_axis(r.point, r.axis, 0.5f, region, move), r.clear);
    EXPECT_NEAR(move.x, r.move.x, 1e-5f);
    EXPECT_NEAR(move.z, r.move.z, 1e-5f);
  }
}

}  // namespace
}  // namespace zv
