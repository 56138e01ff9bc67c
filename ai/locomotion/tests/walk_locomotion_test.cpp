#include "ai/locomotion/walk_locomotion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "ai/testing/ai_fixture.h"
#include "ai/testing/nav_meshes.h"
#include "core/math/po.h"
#include "core/testing/math_expect.h"
#include "entity/physics/physical_interface.h"
#include "world/testing/box_world.h"

namespace zv {
namespace {

using test::vec_near;

constexpr float degree = 3.1415927f / 180.0f;

class WalkLocomotion : public testing_support::ai_test {
protected:
  WalkLocomotion() { level.add_box(vector3d(-100, -10, -100), vector3d(100, 0, 100)); }  // the floor, top at 0
  walk_locomotion& walker(const char* name = "WALKER", const std::string& keys = "") {
    ai_component& ai = make_ai(name);
    read(ai, "locomotion: type walk " + keys + " chunkend chunkend");
    return *static_cast<walk_locomotion*>(ai.loco);
  }
  // A point 10 units away at that angle off the body's facing (+z), to the left.
  static vector3d off_facing(float degrees) {
    return vector3d(-10 * std::sin(degrees * degree), 0, 10 * std::cos(degrees * degree));
  }
  // The level's mesh: the L of three squares (the world deletes it).
  void l_mesh() { world->navigation_mesh = testing_support::mesh_of(testing_support::l_shape()).release(); }

  testing_support::box_world level;
  testing_support::box_level::installed running{level};
};

TEST_F(WalkLocomotion, the_type_makes_the_walk_kind) {
  walk_locomotion& w = walker();
  EXPECT_EQ(w.kind, locomotion::WALK);
  std::unique_ptr<locomotion> copy(w.clone(&make_ai("COPY")));
  EXPECT_NE(dynamic_cast<walk_locomotion*>(copy.get()), nullptr);
}

TEST_F(WalkLocomotion, a_steer_point_far_off_the_facing_turns_the_body_in_place) {
  struct row {
    float degrees;
    bool fresh;  // right after the goto, or once moving
    bool stops;
  };
  const row rows[] = {{99, true, false}, {101, true, true}, {110, false, false}, {121, false, true}};
  int n = 0;
  for (const row& r : rows) {
    SCOPED_TRACE(r.degrees);
    walk_locomotion& w = walker(("W" + std::to_string(n++)).c_str());
    ASSERT_TRUE(w.goto_point(off_facing(r.degrees), 1.0f, true, false, false));
    ASSERT_TRUE(w.moving);
    w.fresh_move = r.fresh;
    w.frame_advance(0.1f);
    EXPECT_EQ(!w.moving, r.stops);
    EXPECT_EQ(w.begin_after_turn, r.stops);
    EXPECT_EQ(w.turning, r.stops);
  }
}

TEST_F(WalkLocomotion, the_turn_in_place_ends_and_the_walk_resumes) {
  walk_locomotion& w = walker();
  w.goto_point(off_facing(150), 1.0f, false, false, false);
  int frames = 0;
  w.frame_advance(0.1f);
  ASSERT_TRUE(w.begin_after_turn);
  while (!w.moving && frames < 50) {
    w.frame_advance(0.1f);
    ++frames;
  }
  EXPECT_TRUE(w.moving);
  EXPECT_FALSE(w.begin_after_turn);
  // 150 degrees (2.618 rad) at 5 radians a second: the stopping frame turns 0.5 already, then four
  // more of 0.5 and the remainder, in whose frame the walk begins again.
  EXPECT_EQ(frames, 5);
  EXPECT_TRUE(w.within_yaw_of_point(off_facing(150), 10 * degree));
}

TEST_F(WalkLocomotion, it_walks_along_its_facing_and_stops_within_its_radius) {
  walk_locomotion& w = walker();
  entity* body = w.get_entity();
  w.goto_point(vector3d(0, 0, 10), 1.05f, false, false, false);
  int frames = 0;
  while (w.moving && frames < 100) {
    w.frame_advance(0.1f);
    ++frames;
  }
  // 2 units a second: 9 units, inside the radius, in 45 frames; the 46th finds it there.
  EXPECT_EQ(frames, 46);
  EXPECT_NEAR(body->get_abs_position().z, 9.0f, 1e-3f);
  EXPECT_FALSE(w.moving);
}

TEST_F(WalkLocomotion, a_body_without_physics_is_snapped_to_the_ground) {
  walk_locomotion& w = walker();
  entity* body = w.get_entity();
  body->set_abs_position(vector3d(0, 0.5f, 0));
  w.goto_point(vector3d(0, 0, 10), 1.0f, true, false, false);
  w.frame_advance(0.1f);
  // The goto clears the measured offset, so the body stands on the floor's top.
  EXPECT_NEAR(body->get_abs_position().y, 0.0f, 1e-4f);
  EXPECT_NEAR(body->get_abs_position().z, 0.6f, 1e-4f);
}

TEST_F(WalkLocomotion, no_progress_plans_again_then_gives_up) {
  struct row {
    bool use_path;
    int frames;  // until the move ends: the first frame takes the anchor (the goto put it at the
                 // origin), then each stuck period is three frames of 0.25 s
  };
  const row rows[] = {{false, 13}, {true, 10}};
  int n = 0;
  for (const row& r : rows) {
    SCOPED_TRACE(r.use_path);
    walk_locomotion& w = walker(("S" + std::to_string(n++)).c_str(), "walk_speed 0");
    entity* body = w.get_entity();
    create_physical_interface(*body);
    body->set_abs_position(vector3d(0, 0.5f, 0));
    ASSERT_TRUE(w.goto_point(vector3d(0, 0.5f, 10), 1.0f, false, r.use_path, false));
    int frames = 0;
    while (w.moving && frames < 40) {
      w.frame_advance(0.25f);
      ++frames;
    }
    EXPECT_EQ(frames, r.frames);
    EXPECT_EQ(w.plan_count, 3);
    EXPECT_FLOAT_EQ(body->get_abs_position().y, 0.5f);  // with physics, never snapped
  }
}

TEST_F(WalkLocomotion, path_lengths_follow_the_route_over_the_mesh) {
  l_mesh();
  walk_locomotion& w = walker();
  w.get_entity()->set_abs_position(vector3d(8, 0, 2));
  const vector3d round_the_corner(18, 0, 12);
  const float straight = (round_the_corner - vector3d(8, 0, 2)).length();
  EXPECT_GT(w.path_length(round_the_corner), straight + 0.5f);
  EXPECT_GE(w.raw_path_length(round_the_corner), w.path_length(round_the_corner) - 1e-4f);
  EXPECT_GT(w.path_length_squared(round_the_corner), 0.0f);
  // Straight over the mesh: the plain distance.
  EXPECT_FLOAT_EQ(w.path_length(vector3d(5, 0, 15)), (vector3d(5, 0, 15) - vector3d(8, 0, 2)).length());
  w.use_poly_paths = false;
  EXPECT_FLOAT_EQ(w.path_length(round_the_corner), straight);
}

TEST_F(WalkLocomotion, a_body_held_to_the_mesh_is_put_back_when_it_walks_off) {
  l_mesh();
  walk_locomotion& w = walker("WALKER", "limit_to_path");
  entity* body = w.get_entity();
  body->set_abs_position(vector3d(5, 0, 9.9f));
  body->update_last_po();
  w.update_nav_cell();
  ASSERT_NE(w.nav_cell, nullptr);
  // Heading south-east off the mesh: the first step crosses the border into the missing square.
  w.goto_point(vector3d(11, 0, 9.9f), 0.5f, true, false, false);
  body->set_abs_position(vector3d(10.5f, 0, 9.0f));
  w.frame_advance(0.01f);
  EXPECT_TRUE(vec_near(body->get_abs_position(), vector3d(5, 0, 9.9f), 1e-4f));
  // Inside the mesh nothing moves it back.
  body->update_last_po();
  body->set_abs_position(vector3d(5.5f, 0, 9.9f));
  w.frame_advance(0.01f);
  EXPECT_GT(body->get_abs_position().x, 5.5f);
}

TEST_F(WalkLocomotion, a_drop_ahead_ends_the_move) {
  testing_support::box_world ledge;
  testing_support::box_level::installed on_ledge(ledge);
  ledge.add_box(vector3d(-10, -10, -10), vector3d(10, 0, 2));  // the floor ends at z = 2
  walk_locomotion& w = walker();
  w.get_entity()->set_abs_position(vector3d(0, 0, 0));
  // The goto itself probes one unit ahead: the edge is two away, so the walk starts.
  ASSERT_TRUE(w.goto_point(vector3d(0, 0, 10), 1.0f, false, false, false));
  ASSERT_TRUE(w.moving);
  int frames = 0;
  while (w.moving && frames < 100) {
    EXPECT_TRUE(w.frame_advance(0.1f) == !w.moving);
    ++frames;
  }
  // Steps of 0.2: it stops after the first that brings the edge nearer than 0.8 (a probe exactly
  // over the floor's edge still meets the floor).
  EXPECT_LT(frames, 100);
  EXPECT_NEAR(w.get_entity()->get_abs_position().z, 1.4f, 1e-4f);
}

TEST_F(WalkLocomotion, a_planned_route_takes_the_body_round_the_corner) {
  l_mesh();
  walk_locomotion& w = walker();
  entity* body = w.get_entity();
  body->set_abs_position(vector3d(5, 0, 2));
  ASSERT_TRUE(w.goto_point(vector3d(15, 0, 15), 1.0f, true, true, false));
  EXPECT_TRUE(w.on_planned_path);
  int frames = 0;
  while ((w.moving || w.turning || w.begin_after_turn) && frames < 400) {
    w.frame_advance(0.05f);
    ++frames;
    const vector3d p = body->get_abs_position();
    // Never over the missing south-east square (with a little slack for the turning circle).
    EXPECT_FALSE(p.x > 10.5f && p.z < 9.5f) << p.x << " " << p.z;
  }
  EXPECT_LT(frames, 400);
  EXPECT_LE((body->get_abs_position() - vector3d(15, 0, 15)).length(), 1.0f + 1e-3f);
}

}  // namespace
}  // namespace zv
