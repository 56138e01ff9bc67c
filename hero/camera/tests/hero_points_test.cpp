// The hero's target points and the small view helpers beside them.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "core/testing/scoped_install.h"
#include "entity/base/entity_id.h"
#include "hero/camera/hero_points.h"
#include "world/testing/box_world.h"

namespace zv {
namespace {

constexpr float pi = std::numbers::pi_v<float>;

TEST(HeroPoints, a_plain_hero_aims_the_camera_at_his_position_and_bones_outside_the_table_are_the_origin) {
  testing_support::scoped_instance<entity_registry> registry;
  entity hero{entity_id("HERO"), entity_flavor::ENTITY, 0u};
  hero.set_rel_position(vector3d(1.0f, 2.0f, 3.0f));
  vector3d point, direction;
  hero_focus_point(&hero, point, direction);
  EXPECT_FLOAT_EQ(point.y, 2.0f);
  EXPECT_FLOAT_EQ(direction.y, 1.0f) << "upright: the up axis";
  // Indexes below, at and beyond what this hero can answer share one result, so a caller needs no
  // range check but cannot tell a missing bone from one at the origin.
  for (int32_t n : {-1, 0, 8, 9}) {
    const vector3d p = hero_bone_position(&hero, n);
    EXPECT_EQ(p.length2(), 0.0f) << n << ": no such member, or no such bone";
  }
  // point still holds the hero's position from the call above, so the check shows that a null hero
  // overwrites it with the origin.
  hero_focus_point(nullptr, point, direction);
  EXPECT_EQ(point.length2(), 0.0f);
}

TEST(HeroPoints, ground_height_below_meets_the_first_surface_or_answers_minus_one) {
  testing_support::box_world world;
  world.add_box(vector3d(-5.0f, -1.0f, -5.0f), vector3d(5.0f, 0.5f, 5.0f));
  testing_support::box_level::installed installed(world);
  struct row {
    vector3d point;
    float up, down, height;
  };
  // The search runs from up above the point to down below it. In the first row that is y 3 to -1,
  // which meets the floor's top at 0.5. In the second it ends at y 1, still above the floor.
  const row rows[] = {
      {{0.0f, 2.0f, 0.0f}, 1.0f, 3.0f, 0.5f},
      {{0.0f, 2.0f, 0.0f}, 1.0f, 1.0f, -1.0f},  // too short to reach
      {{9.0f, 2.0f, 0.0f}, 1.0f, 9.0f, -1.0f},  // beside the floor
  };
  for (const row& r : rows) EXPECT_FLOAT_EQ(ground_height_below(r.point, r.up, r.down), r.height) << r.point.x;
  // Pins the filter that the search hands to the world's query.
  EXPECT_EQ(world.queries.back().filter, 3u);
}

// The third and fourth flags turn about the first axis in opposite senses, so the second call
// brings t back to z. The first flag turns about the other axis, and the test leaves the sense of
// that turn open. euler_to_po has to turn the same way, taking +z to -x for a quarter turn about
// y.
TEST(HeroPoints, helpers_turn_rotate_and_draw) {
  const vector3d x(1.0f, 0.0f, 0.0f), y(0.0f, 1.0f, 0.0f), z(0.0f, 0.0f, 1.0f);
  // The engine's turns about y take +z toward -x.
  const vector3d t = turn_direction_45(z, y, x, false, false, true, false);
  EXPECT_NEAR(t.x, -std::sqrt(0.5f), 1e-5f);
  EXPECT_NEAR(t.z, std::sqrt(0.5f), 1e-5f);
  EXPECT_NEAR(t.length(), 1.0f, 1e-5f);
  const po r = euler_to_po(0.0f, pi / 2.0f, 0.0f);
  const vector3d turned = r.xform_vector(z);
  EXPECT_NEAR(turned.x, -1.0f, 1e-5f);
  const vector3d back = turn_direction_45(t, y, x, false, false, false, true);
  EXPECT_NEAR(back.z, 1.0f, 1e-5f);
  const vector3d up = turn_direction_45(z, y, x, true, false, false, false);
  EXPECT_NEAR(std::fabs(up.y), std::sqrt(0.5f), 1e-5f) << "the second turn is about axis2";
  float s = 0.0f, c = 0.0f;
  sin_cos(pi / 2.0f, s, c);
  EXPECT_NEAR(s, 1.0f, 1e-6f);
  EXPECT_NEAR(c, 0.0f, 1e-6f);
  // With no value to choose from the answer is 0, so a caller may pass an empty count.
  EXPECT_EQ(random_below(0), 0);
  EXPECT_EQ(random_below(-4), 0);
  // Twenty draws check the range, not that each value comes up.
  for (int i = 0; i < 20; ++i) {
    const int32_t v = random_below(3);
    EXPECT_TRUE(v >= 0 && v < 3);
  }
}

TEST(HeroPoints, the_sector_of_either_point_takes_the_second_when_the_first_is_solid) {
  testing_support::box_world world;
  world.add_box(vector3d(-1.0f, -1.0f, -1.0f), vector3d(1.0f, 1.0f, 1.0f));
  testing_support::box_level::installed installed(world);
  const vector3d solid(0.0f, 0.0f, 0.0f), open(5.0f, 0.0f, 0.0f);
  // The order does not matter as long as one point is open. With both in the solid box there is no
  // sector, and callers get null.
  EXPECT_EQ(find_sector_of_either(open, solid), world.entry());
  EXPECT_EQ(find_sector_of_either(solid, open), world.entry());
  EXPECT_EQ(find_sector_of_either(solid, solid), nullptr);
}

}  // namespace
}  // namespace zv
