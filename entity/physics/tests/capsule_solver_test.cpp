// The capsule solver against a level of boxes and half-spaces: free moves, push-outs, the damping of
// upward corrections, floors under standing bodies, landing nudges, giving up, iteration limits.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "core/testing/math_expect.h"
#include "entity/physics/physical_interface.h"
#include "entity/physics/tests/physics_support.h"

namespace zv {
namespace {

using test::vec_near;
using testing_support::body;
using testing_support::box_world;
using testing_support::level_maker_name;
using testing_support::make_box_world;
using testing_support::make_capsule_body;

class CapsuleSolver : public testing_support::level_test {
protected:
  // Solid below y = 0.
  void add_floor() { level->add_half_space(vector3d(0, 1, 0), 0.0f); }
};

// Where a move of requested ends when the solver corrected it by correction: a correction that
// leans upward (n.y of 0.5 or more) shortens the whole move by s = 2.5 |d| (n.y - 0.5), at most 1.
vector3d damped(const vector3d& requested, const vector3d& correction) {
  const float l = correction.length();
  if (l == 0.0f) return requested;
  const float ny = correction.y / l;
  const float s = ny >= 0.5f ? std::min(1.0f, 2.5f * l * (ny - 0.5f)) : 0.0f;
  return (requested + correction) * (1 - s);
}

INSTANTIATE_TEST_SUITE_P(Levels, CapsuleSolver, ::testing::Values(&make_box_world, &testing_support::make_terrain_level),
                         level_maker_name());

TEST_P(CapsuleSolver, a_free_capsule_moves_the_whole_way) {
  add_floor();
  auto e = make_capsule_body("FREE", {0, 5, 0}, {0, 0.5f, 0}, {0, 1.5f, 0}, 0.5f);
  vector3d disp(1, 0, 2);
  EXPECT_TRUE(body(*e).collide(disp, false));
  EXPECT_TRUE(vec_near(disp, {1, 0, 2}));
  EXPECT_TRUE(vec_near(e->get_abs_position(), {1, 5, 2}));
  EXPECT_FALSE(body(*e).flags & physical_interface::COLLIDED);
  // The sphere around the whole capsule is the only test.
  if (auto* boxes = dynamic_cast<box_world*>(level.get())) {
    EXPECT_EQ(boxes->sweeps, 1);
  }
}

// The sweep follows each sphere along its step: a step longer than a wall is thick no longer carries a
// capsule through it, also one of no radius, and also when only the base passes through a low wall.
TEST_P(CapsuleSolver, a_step_through_a_thin_wall_stops_before_it) {
  struct row {
    const char* name;
    float radius, length, move;
    float x;  // where the capsule ends
  } rows[] = {
      {"no radius, into the wall and out again", 0.0f, 0.0f, 2.5f, 4.99f},
      {"no radius, far past the wall", 0.0f, 1.0f, 3.0f, 4.99f},
      {"a quarter, past the wall", 0.25f, 0.0f, 3.0f, 4.74f},
      {"no radius, the base through a low wall the top passes over", 0.0f, 1.0f, -13.5f, -8.99f},
      {"no radius, short of the wall", 0.0f, 0.0f, 0.9f, 4.9f},
  };
  add_floor();
  level->add_box({5, -10, -100}, {6, 10, 100});      // one unit thick
  level->add_box({-10, -10, -100}, {-9, 0.7f, 100});  // below the top sphere, above the base
  for (const row& r : rows) {
    auto e = make_capsule_body("THIN", {4, 0, 0}, {0, 0.5f, 0}, {0, 0.5f + r.length, 0}, r.radius);
    body(*e).flags &= ~physical_interface::FLOOR_FOLLOWING;
    vector3d disp(r.move, 0, 0);
    EXPECT_TRUE(body(*e).collide(disp, false)) << r.name;
    EXPECT_NEAR(e->get_abs_position().x, r.x, 1e-4f) << r.name;
  }
}

TEST_P(CapsuleSolver, a_zero_move_does_nothing_unless_forced) {
  level->add_box({-10, -10, -10}, {10, 0.3f, 10});  // the base sphere is in it
  auto e = make_capsule_body("STILL", {0, 0, 0}, {0, 0.5f, 0}, {0, 1.5f, 0}, 0.5f);
  vector3d disp(0, 0, 0);
  EXPECT_TRUE(body(*e).collide(disp, false));
  EXPECT_TRUE(vec_near(e->get_abs_position(), {0, 0, 0}));
  // Forced, the body placed inside the box is pushed out of it (the upward correction damped).
  body(*e).flags &= ~physical_interface::FLOOR_FOLLOWING;
  body(*e).collide(disp, true);
  EXPECT_GT(e->get_abs_position().y, 0.0f);
}

TEST_P(CapsuleSolver, a_capsule_walking_into_a_wall_stops_its_radius_and_a_margin_off_it_and_slides) {
  level->add_box({5, -10, -100}, {6, 10, 100});
  auto e = make_capsule_body("WALKER", {4, 0, 0}, {0, 0.5f, 0}, {0, 1.5f, 0}, 0.5f);
  vector3d disp(0.8f, 0, 1);
  EXPECT_TRUE(body(*e).collide(disp, false));
  // The sphere that met the wall ends 0.5 + 0.01 from it; the move along the wall stays.
  EXPECT_TRUE(vec_near(disp, {0.49f, 0, 1}));
  EXPECT_TRUE(vec_near(e->get_abs_position(), {4.49f, 0, 1}));
  EXPECT_TRUE(body(*e).flags & physical_interface::COLLIDED);
  EXPECT_TRUE(vec_near(body(*e).contact_normal, {-1, 0, 0}));
}

TEST_P(CapsuleSolver, an_upward_correction_is_damped_by_its_size) {
  struct row {
    const char* name;
    float radius;
    float height;  // of the base sphere's centre above the floor
    vector3d expected;
  } rows[] = {
      // Pushed up 0.1: s = 2.5 * 0.1 * 0.5.
      {"small lift", 0.5f, 0.41f, vector3d(1, 0.1f, 0) * 0.875f},
      // Pushed up 0.4: s = 0.5, half the corrected move.
      {"lift of 0.4", 0.5f, 0.11f, vector3d(0.5f, 0.2f, 0)},
      // Pushed up 0.8: s = 1, no move at all.
      {"lift of 0.8", 1.0f, 0.21f, vector3d(0, 0, 0)},
  };
  add_floor();
  for (const row& r : rows) {
    auto e = make_capsule_body("CLIMBER", {0, 0, 0}, {0, r.height, 0}, {0, r.height + 1, 0}, r.radius);
    body(*e).flags &= ~physical_interface::FLOOR_FOLLOWING;
    vector3d disp(1, 0, 0);
    EXPECT_TRUE(body(*e).collide(disp, false)) << r.name;
    EXPECT_TRUE(vec_near(disp, r.expected)) << r.name;
    EXPECT_TRUE(vec_near(e->get_abs_position(), r.expected)) << r.name;
  }
}

TEST_P(CapsuleSolver, the_floor_under_a_standing_body_is_left_to_the_floor_update) {
  struct row {
    const char* name;
    bool floor_following;
    bool on_floor;
    vector3d correction;
  } rows[] = {
      {"standing", true, true, {0, 0, 0}},
      // The base sphere 0.1 into the floor is pushed up 0.11 ...
      {"without floor following", false, true, {0, 0.11f, 0}},
      // ... and in the air also nudged towards the origin the body leaves behind.
      {"in the air", true, false, {-1.0f / 60.0f, 0.11f, 0}},
  };
  add_floor();
  for (const row& r : rows) {
    auto e = make_capsule_body("STANDER", {0, 0, 0}, {0, 0.4f, 0}, {0, 1.4f, 0}, 0.5f);
    physical_interface& b = body(*e);
    if (!r.floor_following) b.flags &= ~physical_interface::FLOOR_FOLLOWING;
    b.on_floor = r.on_floor;
    const vector3d requested(1, 0, 0);
    vector3d disp = requested;
    EXPECT_TRUE(b.collide(disp, false)) << r.name;
    EXPECT_TRUE(vec_near(e->get_abs_position(), damped(requested, r.correction))) << r.name;
    EXPECT_EQ((b.flags & physical_interface::COLLIDED) != 0, r.correction.length2() > 0) << r.name;
  }
}

TEST_P(CapsuleSolver, a_landing_capsule_is_nudged_off_the_sphere_that_touched) {
  const float t = 1.0f / 60.0f;  // the time scale (1) times the frame step
  struct row {
    const char* name;
    vector3d base, end;
    bool surface_floor;
    vector3d nudge;  // added to the push of 0.06 up
  } rows[] = {
      // Lying: along its axis, away from the base sphere that touched.
      {"lying", {-0.5f, 0.25f, 0}, {0.5f, 0.25f, 0}, false, {t, 0, 0}},
      // Standing beside its origin: towards the origin.
      {"standing", {0.3f, 0.25f, 0}, {0.3f, 1.25f, 0}, false, {-t, 0, 0}},
      {"crawling", {0.3f, 0.25f, 0}, {0.3f, 1.25f, 0}, true, {0, 0, 0}},
  };
  add_floor();
  level->set_frame_step(t);
  for (const row& r : rows) {
    auto e = make_capsule_body("LANDER", {0, 0.05f, 0}, r.base, r.end, 0.3f);
    if (r.surface_floor) body(*e).flags |= physical_interface::SURFACE_FLOOR;
    const vector3d requested(0, -0.05f, 0);
    vector3d disp = requested;
    EXPECT_TRUE(body(*e).collide(disp, false)) << r.name;
    EXPECT_TRUE(vec_near(disp, damped(requested, r.nudge + vector3d(0, 0.06f, 0)))) << r.name;
  }
}

TEST_P(CapsuleSolver, a_sphere_buried_with_no_way_out_gives_up_and_answers_free) {
  level->add_box({-10, -10, -10}, {10, 10, 10});
  auto e = make_capsule_body("BURIED", {0, 0, 0}, {0, 0.5f, 0}, {0, 1.5f, 0}, 0.5f);
  physical_interface& b = body(*e);
  b.velocity = vector3d(3, 0, 0);
  vector3d disp(0.1f, 0, 0);
  EXPECT_TRUE(b.collide(disp, false));
  EXPECT_TRUE(vec_near(disp, {0, 0, 0}));
  EXPECT_TRUE(vec_near(b.velocity, {0, 0, 0}));
  EXPECT_TRUE(vec_near(e->get_abs_position(), {0, 0, 0}));
  EXPECT_TRUE(b.flags & physical_interface::COLLIDED);
}

TEST_P(CapsuleSolver, a_centre_past_the_contact_plane_is_carried_back_through_the_surface) {
  // The base sphere's centre ends 0.1 inside a slab, nearer its top face than any other.
  level->add_box({-10, -0.5f, -10}, {10, 0, 10});
  auto e = make_capsule_body("FALLER", {0, 1, 0}, {0, 0, 0}, {0, 0.1f, 0}, 0.25f);
  body(*e).flags &= ~physical_interface::FLOOR_FOLLOWING;
  vector3d disp(0, -1.1f, 0);
  body(*e).collide(disp, false);
  // Out through the top face to the radius and the margin above it, the lift damped.
  EXPECT_TRUE(vec_near(disp, damped({0, -1.1f, 0}, {0, 0.1f + 0.25f + 0.01f, 0})));
  EXPECT_TRUE(vec_near(body(*e).contact_normal, {0, 1, 0}));
}

TEST_P(CapsuleSolver, a_body_that_does_not_collide_with_objects_or_has_no_capsule_just_moves) {
  level->add_box({-10, -10, -10}, {10, 10, 10});
  auto capsule_body = make_capsule_body("GHOST", {0, 0, 0}, {0, 0.5f, 0}, {0, 1.5f, 0}, 0.5f);
  capsule_body->set_object_collision(false);
  auto plain = testing_support::make_body("PLAIN", {0, 0, 0});
  for (entity* e : {capsule_body.get(), plain.get()}) {
    vector3d disp(0.5f, 0, 0);
    EXPECT_TRUE(body(*e).collide(disp, false));
    EXPECT_TRUE(vec_near(e->get_abs_position(), {0.5f, 0, 0}));
  }
}

// A short capsule squeezed between two walls closer than its width never comes free.
TEST(CapsuleSolverLimits, the_hero_gets_twenty_iterations_and_other_bodies_five) {
  testing_support::scoped_instance<entity_registry> registry;
  testing_support::scoped_instance<body_part_table> body_parts;
  struct row {
    const char* name;
    bool hero;
    int sweeps;  // the capsule's sphere, then one contact per iteration
  } rows[] = {{"hero", true, 1 + 20}, {"other", false, 1 + 5}};
  for (const row& r : rows) {
    box_world level;
    box_world::installed running(level);
    level.add_box({-10, -10, -10}, {-0.4f, 10, 10});
    level.add_box({0.4f, -10, -10}, {10, 10, 10});
    auto e = make_capsule_body("WEDGED", {0, 0, 0}, {0, 0, 0}, {0, 0.1f, 0}, 0.5f);
    if (r.hero) level.add_hero(*e);
    vector3d disp(0, 0, 0.1f);
    EXPECT_FALSE(body(*e).collide(disp, false)) << r.name;
    EXPECT_EQ(level.sweeps, r.sweeps) << r.name;
    EXPECT_TRUE(vec_near(disp, {0, 0, 0})) << r.name;
    EXPECT_TRUE(vec_near(e->get_abs_position(), {0, 0, 0})) << r.name;
  }
}

}  // namespace
}  // namespace zv
