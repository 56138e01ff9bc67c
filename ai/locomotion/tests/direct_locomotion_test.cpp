/*
 * Tests the locomotion that slides a body toward its target, with no physics in the way.
 * goto_point or start_cruise sets the move up and starts the gait, and each frame_advance then
 * checks for arrival, turns the body and slides it one step. The tests set the order and check
 * positions and angles after a known number of frames, mostly with frames of 0.1 s and the default
 * run speed of 6, or 0.6 a frame.
 */
#include "ai/locomotion/direct_locomotion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "ai/testing/ai_fixture.h"
#include "core/math/po.h"
#include "core/testing/math_expect.h"
#include "visual/entity_anim.h"
#include "world/paths/path_graph.h"

namespace zv {
namespace {

using test::vec_near;

class DirectLocomotion : public testing_support::ai_test {
protected:
  // Builds the locomotion by reading a settings block, as game data would; the cast holds because
  // the block names the direct type. A test that needs several sliders passes a different name for
  // each.
  direct_locomotion& slider(const char* name = "SLIDER", const std::string& keys = "") {
    ai_component& ai = make_ai(name);
    read(ai, "locomotion: type direct " + keys + " chunkend chunkend");
    return *static_cast<direct_locomotion*>(ai.loco);
  }
};

TEST_F(DirectLocomotion, the_type_makes_the_direct_kind) {
  direct_locomotion& d = slider("D", "run_speed 7");
  EXPECT_EQ(d.kind, locomotion::DIRECT);
  std::unique_ptr<locomotion> copy(d.clone(&make_ai("COPY")));
  ASSERT_NE(dynamic_cast<direct_locomotion*>(copy.get()), nullptr);
  EXPECT_EQ(copy->run_speed, 7.0f);
}

TEST_F(DirectLocomotion, it_slides_a_fixed_step_a_frame_and_never_past_its_target) {
  direct_locomotion& d = slider();
  entity* body = d.get_entity();
  ASSERT_TRUE(d.goto_point(vector3d(0, 0, 10), 1.0f, true, false, false));
  std::vector<float> z;
  int frames = 0;
  while (d.moving && frames < 100) {
    d.frame_advance(0.1f);
    z.push_back(body->get_abs_position().z);
    ++frames;
  }
  // 0.6 a frame at run_speed 6: 9 after 15 frames, within 1 of the target, so the 16th arrives
  // without moving.
  EXPECT_EQ(frames, 16);
  // The last entry is left out because the arriving frame does not move: z[15] repeats 9.0 where
  // the formula would give 9.6.
  for (size_t i = 0; i + 1 < z.size(); ++i) EXPECT_NEAR(z[i], 0.6f * static_cast<float>(i + 1), 1e-4f);
  EXPECT_NEAR(body->get_abs_position().z, 9.0f, 1e-4f);
  EXPECT_LE(body->get_abs_position().z, 10.0f);
}

TEST_F(DirectLocomotion, a_last_step_shorter_than_the_speed_stops_on_the_point) {
  direct_locomotion& d = slider();
  entity* body = d.get_entity();
  ASSERT_TRUE(d.goto_point(vector3d(0, 0, 1.5f), 0.1f, true, false, false));
  for (int i = 0; i < 3; ++i) d.frame_advance(0.1f);
  EXPECT_NEAR(body->get_abs_position().z, 1.5f, 1e-4f) << "0.6, 1.2, then the 0.3 left";
  d.frame_advance(0.1f);
  EXPECT_FALSE(d.moving);
}

// The target is 5 above the body, so a 3-D test with radius 1 could never succeed. Measured level,
// 1.8 is still 1.2 short and 2.4 is 0.6 short, so the move ends at 2.4.
TEST_F(DirectLocomotion, with_xz_movement_the_height_stays_and_arrival_ignores_it) {
  direct_locomotion& d = slider("XZ", "xz_movement");
  entity* body = d.get_entity();
  ASSERT_TRUE(d.goto_point(vector3d(0, 5, 3), 1.0f, true, false, false));
  int frames = 0;
  while (d.moving && frames < 100) {
    d.frame_advance(0.1f);
    ++frames;
  }
  EXPECT_EQ(body->get_abs_position().y, 0.0f);
  EXPECT_NEAR(body->get_abs_position().z, 2.4f, 1e-4f);
}

// The yaw to the target starts at pi/2, positive to the left. The limit comes to about 0.501 for a
// running body and 0.376 for a walking one, so about 1.07 and 1.19 remain after one frame.
TEST_F(DirectLocomotion, it_turns_toward_its_target_and_walking_turns_at_three_quarters) {
  struct row {
    bool run;
    float turned;
  };
  // 20 units to the left; h2 - r2 = 399: (1 + 1/399) x 5 x 0.1.
  const float limit = (1.0f + 1.0f / 399.0f) * 5.0f * 0.1f;
  const row rows[] = {{true, limit}, {false, 0.75f * limit}};
  int n = 0;
  for (const row& r : rows) {
    SCOPED_TRACE(r.run);
    direct_locomotion& d = slider(("TURN" + std::to_string(n++)).c_str());
    ASSERT_TRUE(d.goto_point(vector3d(-20, 0, 0), 1.0f, r.run, false, false));
    d.frame_advance(0.1f);
    EXPECT_NEAR(d.yaw_to_point(vector3d(-20, 0, 0)), 1.5707964f - r.turned, 1e-3f);
  }
}

TEST_F(DirectLocomotion, the_turn_limit_stays_finite_inside_the_radius_of_a_three_d_arrival) {
  // Following a route, arrival is tested in 3-D: a target 3 units straight up with radius 1 leaves
  // h2 - r2 below 0 while the body still steers toward a node off to the side.
  direct_locomotion& d = slider();
  entity* body = d.get_entity();
  path_graph graph;
  graph.add_node(vector3d(-5, 0, 0), 0);
  ASSERT_TRUE(d.goto_point(vector3d(0, 3, 0), 1.0f, true, false, false));
  // The route is put in by hand, with the flag that says it is being followed, so no path search
  // is needed.
  d.route.nodes.push_back(graph.node_at(0));
  d.on_planned_path = true;
  d.frame_advance(0.1f);
  const po* m = body->get_abs_po();
  // A bad turn angle would spread through the rotation rows, so the whole matrix is checked. The
  // turn itself has to be the plain 5 x 0.1 = 0.5.
  for (int i = 0; i < 16; ++i) EXPECT_TRUE(std::isfinite(m->m[i])) << i;
  EXPECT_NEAR(std::fabs(d.yaw_to_point(vector3d(-5, 0, 0))), 1.5707964f - 0.5f, 1e-3f);
  // The graph is a local and dies with this test, while the slider lives on until teardown, so it
  // must not keep a pointer to the node.
  d.route.nodes.clear();
}

// The flag claims a route but there are no nodes. The frame has to drop the flag and still make
// its full 0.6 step straight at the target.
TEST_F(DirectLocomotion, an_empty_route_drops_the_path_and_goes_straight) {
  direct_locomotion& d = slider();
  entity* body = d.get_entity();
  ASSERT_TRUE(d.goto_point(vector3d(0, 0, 10), 1.0f, true, false, false));
  d.on_planned_path = true;
  d.frame_advance(0.1f);
  EXPECT_FALSE(d.on_planned_path);
  EXPECT_NEAR(body->get_abs_position().z, 0.6f, 1e-4f);
}

// The level part of the facing is only 0.8 long; used as it is, five frames would cover 2.4. The
// expected 3.0 shows it is brought back to full length. A cruise has no target, so no frame
// reports arrival.
TEST_F(DirectLocomotion, cruising_slides_along_the_facing_without_arriving) {
  direct_locomotion& d = slider("CRUISE", "xz_movement");
  entity* body = d.get_entity();
  // Facing up a slope: the slide stays level at full speed.
  body->set_abs_po(build_po(vector3d(0, 0.6f, 0.8f), vector3d(0, 0.8f, -0.6f), vector3d(0, 0, 0)));
  d.start_cruise(true);
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(d.frame_advance(0.1f));
  EXPECT_NEAR(body->get_abs_position().z, 3.0f, 1e-3f);
  EXPECT_EQ(body->get_abs_position().y, 0.0f);
}

// The gait is on channel 2 as soon as goto_point returns, before any frame runs, and end_move has
// to take it off again.
TEST_F(DirectLocomotion, a_move_plays_its_gait_and_the_end_stops_it) {
  direct_locomotion& d = slider();
  entity* body = d.get_entity();
  clip(body, "RUN", "direct_run");
  ASSERT_TRUE(d.goto_point(vector3d(0, 0, 10), 1.0f, true, false, false));
  ASSERT_NE(body->get_anim(2), nullptr);
  d.end_move();
  EXPECT_EQ(body->get_anim(2), nullptr);
}

}  // namespace
}  // namespace zv
