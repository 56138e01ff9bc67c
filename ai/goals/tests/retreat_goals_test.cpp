// HIDE: dormant without threats or target, running to a spot away from the target (or a threat at
// random) and idling there, sent on again when it arrives still threatened; TETHER: out of range
// at exactly its distance, 0.9 within half of it, dormant while its recheck timer runs.
#include <gtest/gtest.h>

#include "ai/goals/retreat_goals.h"
#include "ai/goals/tests/box_goal_fixture.h"
#include "core/testing/math_expect.h"

namespace zv {
namespace {

using testing_support::box_goal_test;
using test::vec_near;

// The tests set and clear this flag bit by hand to say whether a move has arrived; the body never
// walks there itself.
constexpr uint32_t reached = 0x40;

// --- HIDE -------------------------------------------------------------------------------------------

class HideGoal : public box_goal_test {
protected:
  // A wall at x 5..6: the node at x 10 is hidden from what stands at x -20, the node at x -10 from
  // what stands at x 20.
  HideGoal() {
    clips({"IDLE"});
    level.add_box(vector3d(5, -5, -3), vector3d(6, 5, 3));
    give_path({vector3d(10, 0, 0), vector3d(-10, 0, 0)});
    east = &neighbour("EAST", vector3d(20, 0, 0), 0x400000);
    west = &neighbour("WEST", vector3d(-20, 0, 0), 0x400000);
  }
  // Appends a record straight to the AI's list, with the threatening AI's own body as the record's
  // target. Records pile up, so a test that wants the threat gone clears threat_list itself.
  void threatened_by(ai_component& a) {
    threat_record t;
    t.ai = &a;
    t.target = a.owner;
    ai().threat_list.push_back(t);
  }
  ai_component* east = nullptr;
  ai_component* west = nullptr;
};

// The sight lines decide each spot: from x 20 to the node at -10 the line crosses the wall at
// 5..6, while the line to the node at 10 stays clear of it. In the last row -10 is chosen although
// the threat at x -20 sees it, so only the target counts there.
TEST_F(HideGoal, it_hides_from_its_target_else_from_a_threat_and_sleeps_without_either) {
  const struct {
    const char* what;
    bool target_east, threat_west;
    float spot_x;  // 0: it scores nothing
  } rows[] = {
      {"nothing", false, false, 0.0f},
      {"a target", true, false, -10.0f},
      {"a threat", false, true, 10.0f},
      {"the target before the threats", true, true, -10.0f},
  };
  // One AI serves all the rows, so threats, target and logged orders are emptied first; otherwise
  // the count of one move below would include earlier rows.
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    ai().threat_list.clear();
    ai().threat = threat_record{};
    loco->orders.clear();
    if (r.target_east) ai().threat.target = east->owner;
    if (r.threat_west) threatened_by(*west);
    auto& g = goal<hide_goal>("hide:");
    const float score = g.compute_priority(0.1f);
    if (r.spot_x == 0.0f) {
      EXPECT_EQ(score, 0.0f);
      continue;
    }
    EXPECT_FLOAT_EQ(score, 1.6f);
    g.activate();
    ASSERT_EQ(moves().size(), 1u);
    EXPECT_TRUE(vec_near(moves()[0].point, vector3d(r.spot_x, 0, 0)));
    EXPECT_EQ(moves()[0].radius, 1.0f);
    EXPECT_EQ(slot(0), "idle.anml") << "it idles as IDLE does";
    g.deactivate();
  }
}

TEST_F(HideGoal, running_it_keeps_1_6_and_on_arrival_it_moves_on_while_threatened) {
  threatened_by(*west);
  auto& g = goal<hide_goal>("hide:");
  ASSERT_FLOAT_EQ(g.compute_priority(0.1f), 1.6f);
  g.activate();
  // The threat is dropped after the spot is chosen, so the 1.6 that follows can come only from the
  // run under way.
  ai().threat_list.clear();
  ai().flags &= ~reached;
  EXPECT_FLOAT_EQ(g.compute_priority(0.1f), 1.6f) << "on its way, threats or not";
  ai().flags |= reached;
  EXPECT_EQ(g.compute_priority(0.1f), 0.0f) << "arrived with nothing to fear";
  threatened_by(*west);
  loco->orders.clear();
  g.think(0.1f);
  ASSERT_EQ(moves().size(), 1u) << "arrived but threatened: another spot";
  g.deactivate();
}

// --- TETHER -----------------------------------------------------------------------------------------

class TetherGoal : public box_goal_test {
protected:
  // The nodes stand 100 apart, so up to x 50 the first is the nearest and beyond it the second: x
  // 85 is 15 away, x 86 only 14.
  TetherGoal() { give_path({vector3d(0, 0, 0), vector3d(100, 0, 0)}); }
};

TEST_F(TetherGoal, at_least_the_tether_distance_from_the_nearest_node_is_out_of_range) {
  const struct {
    float x;
    float score;
  } rows[] = {{14.9f, 0.0f}, {15.0f, 1.4f}, {30.0f, 1.4f}, {85.0f, 1.4f}, {86.0f, 0.0f}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.x);
    auto& g = goal<tether_goal>("tether:");
    move_to(body, vector3d(r.x, 0, 0));
    // A zero timer makes the next call do the distance check; with time left on it the goal would
    // score 0 whatever the distance.
    g.recheck_timer = 0.0f;
    EXPECT_FLOAT_EQ(g.compute_priority(0.1f), r.score);
    EXPECT_GE(g.recheck_timer, 0.15f) << "redrawn";
    EXPECT_LE(g.recheck_timer, 0.35f);
  }
}

TEST_F(TetherGoal, it_walks_back_scoring_0_9_within_half_its_distance_and_0_once_arrived) {
  auto& g = goal<tether_goal>("tether:", "tether_distance 20");
  move_to(body, vector3d(30, 0, 0));
  g.recheck_timer = 0.3f;
  // The 0.1 step leaves 0.2 of the 0.3 on the timer; the 0.25 step then outlasts it, and 30 units
  // against a tether of 20 scores.
  EXPECT_EQ(g.compute_priority(0.1f), 0.0f) << "dormant until the recheck";
  EXPECT_EQ(g.compute_priority(0.25f), 1.4f * 1.0f);
  g.activate();
  ASSERT_EQ(moves().size(), 1u);
  EXPECT_TRUE(vec_near(moves()[0].point, vector3d(0, 0, 0)));
  EXPECT_EQ(moves()[0].radius, 2.0f) << "a tenth of the distance";
  ai().flags &= ~reached;
  // A goal not yet running would score 0 here, 10.5 being inside the tether of 20, so 1.4 belongs
  // to the walk back. Half of 20 is 10, and exactly 10.0 already gives the lower score.
  move_to(body, vector3d(10.5f, 0, 0));
  EXPECT_FLOAT_EQ(g.compute_priority(0.1f), 1.4f);
  move_to(body, vector3d(10.0f, 0, 0));
  EXPECT_FLOAT_EQ(g.compute_priority(0.1f), 0.9f);
  ai().flags |= reached;
  EXPECT_EQ(g.compute_priority(0.1f), 0.0f);
  g.deactivate();
  g.priority_mod = 0.0f;
  // 40 units out with the timer run down would otherwise score 1.4, which leaves priority_mod as
  // the only cause of the 0.
  move_to(body, vector3d(40, 0, 0));
  g.recheck_timer = 0.0f;
  EXPECT_EQ(g.compute_priority(0.1f), 0.0f) << "priority_mod 0 switches it off";
  float got = 0.0f;
  ASSERT_TRUE(g.get_num(packed_name("TETHER_DISTANCE"), got));
  EXPECT_EQ(got, 20.0f);
}

}  // namespace
}  // namespace zv
