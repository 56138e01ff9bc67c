// COWARD's fear bands (run from 50, cower from 100, stay current without a way out) and its flight
// lasting until it arrives; THREATEN's victim among the neutral teams, its approach, its punch and
// threat that never start in one frame, its radio message to the victim and its turn toward it.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "ai/actions/anim_actions.h"
#include "ai/goals/bystander_goals.h"
#include "ai/goals/tests/box_goal_fixture.h"
#include "core/testing/math_expect.h"
#include "entity/physics/physical_interface.h"

namespace zv {
namespace {

using testing_support::box_goal_test;
using test::vec_near;

// Drives COWARD and THREATEN mostly by hand: a test sets fears, flags, distances or timers, asks
// for the score, activates the goal and lets it think. It then reads the outcome from recorders:
// the moves ordered, the lines spoken, the clip in slot 0 and the goal's running actions. The
// score is asked before activation because THREATEN picks its victim while scoring. One test runs
// whole frames instead, so that the AI chooses and activates the goal itself.
constexpr uint32_t reached = 0x40;

// --- COWARD -----------------------------------------------------------------------------------------

class CowardGoal : public box_goal_test {
protected:
  CowardGoal() { clips({"COWER", "IDLE"}); }
  // A place to flee to: a node of its path that a wall hides from where it stands.
  void give_way_out() {
    // The box fills z 9 to 11 across the straight line from the body at the origin to the node at
    // z 20, so the node cannot be seen from where the body stands.
    level.add_box(vector3d(-2, -5, 9), vector3d(2, 5, 11));
    give_path({vector3d(0, 0, 20)});
  }
};

// The rows sit on the edges of the bands: 49 is too little, 30 + 20 = 50 already runs, 99 still
// runs, and 60 + 40 = 100 cowers.
TEST_F(CowardGoal, the_fear_bands_decide_between_nothing_running_and_cowering) {
  const struct {
    float group_fear, damage_fear;
    bool way_out;
    float score;
    bool running, cowering;
    int said;  // -1: nothing
  } rows[] = {
      {49.0f, 0.0f, true, 0.0f, false, false, -1},
      {30.0f, 20.0f, true, 1.1f, true, false, voice::RUN},  // the two fears add up
      {99.0f, 0.0f, true, 1.1f, true, false, voice::RUN},
      {60.0f, 40.0f, true, 1.1f, false, true, voice::COWER},
      {75.0f, 0.0f, false, 1.1f, false, false, -1},  // no way out: it does nothing, but stays current
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.group_fear + r.damage_fear);
    // A new body for each row keeps fear, speech and moves of the last row out. The clips and the
    // filing done in the constructors belonged to the first body, so they are repeated.
    remove(body);
    make_body("BYSTANDER");
    clips({"COWER", "IDLE"});
    file(body);
    // Boxes and nodes of earlier rows stay in the level and the graph. A row without a way out
    // depends on its new body never being given the path.
    if (r.way_out) give_way_out();
    auto& g = goal<coward_goal>("coward:");
    ai().group_fear = r.group_fear;
    ai().damage_fear = r.damage_fear;
    EXPECT_FLOAT_EQ(g.compute_priority(0.1f), r.score);
    if (r.score == 0.0f) continue;
    g.activate();
    EXPECT_EQ(g.running, r.running);
    EXPECT_EQ(g.cowering, r.cowering);
    // Must stop the test on a mismatch, because the next check indexes the first line said.
    ASSERT_EQ(speech->said.size(), r.said < 0 ? 0u : 1u);
    if (r.said >= 0) {
      EXPECT_EQ(speech->said[0].event, r.said);
    }
    // Only cowering pins the body; a runner that was pinned could not flee.
    const bool pinned = (physics->flags & physical_interface::IMMOVABLE) != 0;
    EXPECT_EQ(pinned, r.cowering);
    if (r.running) {
      ASSERT_EQ(moves().size(), 1u);
      EXPECT_TRUE(vec_near(moves()[0].point, vector3d(0, 0, 20)));
      EXPECT_EQ(moves()[0].radius, 1.5f);
      EXPECT_TRUE(moves()[0].run);
    } else {
      EXPECT_TRUE(moves().empty());
    }
    if (r.cowering) {
      EXPECT_EQ(slot(0), "cower.anml");
    }
    EXPECT_FLOAT_EQ(g.compute_priority(0.1f), 1.1f) << "still afraid";
    g.deactivate();
    EXPECT_EQ(physics->flags & physical_interface::IMMOVABLE, 0u);
    EXPECT_EQ(slot(0), "") << "slot 0 stops";
  }
}

TEST_F(CowardGoal, a_flight_keeps_its_score_until_it_arrives_even_when_the_fear_is_gone) {
  give_way_out();
  // The keys lower the bands to 20 and 40, so a fear of 25, too small for the default 50, starts a
  // run.
  auto& g = goal<coward_goal>("coward:", "min_fear_run 20 min_fear_cower 40");
  ai().group_fear = 25.0f;
  ASSERT_FLOAT_EQ(g.compute_priority(0.1f), 1.1f);
  g.activate();
  ASSERT_TRUE(g.running);
  ai().group_fear = 0.0f;
  // The test plays the mover's part: with the bit clear the flight is under way and holds 1.1 at
  // zero fear, and with it set the score falls to 0.
  ai().flags &= ~reached;
  EXPECT_FLOAT_EQ(g.compute_priority(0.1f), 1.1f);
  ai().flags |= reached;
  EXPECT_EQ(g.compute_priority(0.1f), 0.0f);
}

// --- THREATEN ---------------------------------------------------------------------------------------

class ThreatenGoal : public box_goal_test {
protected:
  ThreatenGoal() {
    clips({"COMBAT_IDLE", "IDLE", "PUNCH", "THREATEN"});
    civilian = &neighbour("CIVILIAN", vector3d(0, 0, 10), 0x10000);
  }
  void near_victim(float distance) { move_to(civilian->owner, vector3d(0, 0, distance)); }
  ai_component* civilian = nullptr;
};

// Each step breaks one condition and restores it before the next, so a zero score has a single
// cause.
TEST_F(ThreatenGoal, it_scores_only_with_a_living_visible_victim_of_the_neutral_teams) {
  auto& g = goal<threaten_goal>("threaten:");
  EXPECT_FLOAT_EQ(g.compute_priority(0.1f), 0.6f);
  EXPECT_EQ(g.victim.get(), civilian->owner);
  ai().disable_count = 1;
  EXPECT_EQ(g.compute_priority(0.1f), 0.0f);
  EXPECT_EQ(g.victim.get(), nullptr) << "a disabled thug drops its victim";
  ai().disable_count = 0;
  eye->missed.insert(civilian->owner);
  EXPECT_EQ(g.compute_priority(0.1f), 0.0f) << "unseen";
  eye->missed.clear();
  civilian->team = 0x100;  // a GOOD team: not a victim
  EXPECT_EQ(g.compute_priority(0.1f), 0.0f);
  civilian->team = 0x800000;
  ASSERT_FLOAT_EQ(g.compute_priority(0.1f), 0.6f);
  // The thug now matches the victim's team and is visible. With the civilian dead it would be the
  // one candidate left if the goal did not leave out its owner.
  ai().team = 0x800000;  // a thug of a neutral team is not its own victim
  body->set_visible(true);
  civilian->owner->damage.base()->hit_points.set(0);
  EXPECT_EQ(g.compute_priority(0.1f), 0.0f) << "the victim died and nobody else is about";
  EXPECT_EQ(ai().team, 0x800000u);
}

TEST_F(ThreatenGoal, it_walks_up_beyond_2_and_threatens_within_3_telling_the_victim) {
  auto& g = goal<threaten_goal>("threaten:");
  ASSERT_GT(g.compute_priority(0.1f), 0.0f);
  g.activate();
  EXPECT_EQ(slot(0), "combat_idle.anml");
  // Both timers are run out by hand, so distance alone decides: at 10 nothing starts, and at 2.5
  // the threat does but the punch does not.
  g.attack_timer = g.threaten_timer = 0.0f;
  g.think(0.1f);
  ASSERT_EQ(moves().size(), 1u) << "10 away: it walks up";
  EXPECT_TRUE(vec_near(moves()[0].point, vector3d(0, 0, 10)));
  EXPECT_EQ(moves()[0].radius, 1.5f);
  EXPECT_TRUE(g.actions.empty());
  near_victim(2.5f);
  g.think(0.1f);
  ASSERT_EQ(g.actions.size(), 1u) << "within 3: a threat";
  EXPECT_NE(dynamic_cast<anim_action*>(g.actions.front()), nullptr);
  EXPECT_EQ(dynamic_cast<melee_strike_action*>(g.actions.front()), nullptr) << "2.5 away is no punch";
  EXPECT_EQ(civilian->receiver->held.type, 5);
  EXPECT_EQ(civilian->receiver->held.sender, &ai());
  // The new interval varies, so the test checks its range and not one value.
  EXPECT_GE(g.threaten_timer, 1.5f);
  EXPECT_LE(g.threaten_timer, 4.5f);
  EXPECT_EQ(ai().melee_partner.get(), civilian->owner);
  g.deactivate();
  EXPECT_EQ(g.victim.get(), nullptr);
}

TEST_F(ThreatenGoal, a_punch_and_a_threat_never_start_in_the_same_frame) {
  auto& g = goal<threaten_goal>("threaten:");
  near_victim(1.5f);
  // One ordinary frame lets the AI choose the goal; only then are the timers cleared, so that
  // punch and threat fall due together at a distance that allows both.
  frames(1);
  ASSERT_EQ(ai().current_goal, &g);
  g.attack_timer = g.threaten_timer = 0.0f;
  frames(1);
  ASSERT_EQ(g.actions.size(), 1u);
  EXPECT_NE(dynamic_cast<melee_strike_action*>(g.actions.front()), nullptr) << "within 2: the punch first";
  EXPECT_NE(civilian->receiver->held.type, 5) << "no threat beside it";
  EXPECT_GE(g.attack_timer, 3.0f);
  EXPECT_LE(g.attack_timer, 5.0f);
  // The threat waits for the punch to end.
  int frames_to_threat = 0;
  // A positive threaten_timer means that the threat has started and its next interval is drawn.
  // The 40 frames only keep the loop from running on if it never does.
  for (; frames_to_threat < 40 && g.threaten_timer <= 0.0f; ++frames_to_threat) {
    EXPECT_LE(g.actions.size(), 1u);
    frames(1);
  }
  EXPECT_GT(g.threaten_timer, 0.0f) << "the threat started";
  // More than one frame must pass, which shows that the threat was held back by the punch.
  EXPECT_GT(frames_to_threat, 1);
  ASSERT_EQ(g.actions.size(), 1u);
  EXPECT_EQ(dynamic_cast<melee_strike_action*>(g.actions.front()), nullptr);
}

TEST_F(ThreatenGoal, it_turns_toward_a_victim_outside_its_30_degree_arc_at_pi_per_second) {
  auto& g = goal<threaten_goal>("threaten:");
  move_to(civilian->owner, vector3d(2.0f, 0, 0));  // 90 degrees to the side
  ASSERT_GT(g.compute_priority(0.1f), 0.0f);
  g.activate();
  const float before = ai().yaw_to_point(civilian->owner->get_abs_position());
  g.think(0.1f);
  const float after = ai().yaw_to_point(civilian->owner->get_abs_position());
  // Pi per second over 0.1 s is 0.31416 radians, or 18 degrees, so 90 becomes 72 and the victim is
  // still outside the arc. Absolute values make the check independent of the side.
  EXPECT_NEAR(std::fabs(before) - std::fabs(after), 0.31416f, 1e-3f);
  g.deactivate();
}

}  // namespace
}  // namespace zv
