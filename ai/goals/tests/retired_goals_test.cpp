// The retired combat goals: one notice per class, their scores, SLUGGER's reach and punch,
// MOVING_SHOOTER's circling, MOVING_SHOOTER2's side steps and CAMPER's facing.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "ai/actions/anim_actions.h"
#include "ai/goals/retired_goals.h"
#include "ai/testing/goal_fixture.h"
#include "core/testing/math_expect.h"

namespace zv {
namespace {

class RetiredGoals : public testing_support::goal_test {
protected:
  RetiredGoals() {
    // The record of notices given outlasts a single test. It is wiped before and after each one,
    // so that neither an earlier test's goals nor this one's can swallow a notice that is
    // expected.
    forget_retired_goal_notices();
    foe = make_entity("FOE");
    foe->flag_word1 |= F1_VISIBLE;
    create_damage_interface(*foe);
    put_foe({0.0f, 0.0f, 10.0f});
    ai().threat.target = foe;
  }
  ~RetiredGoals() override { forget_retired_goal_notices(); }
  // Yaw is in radians about y. The foe starts 10 m ahead of the AI, which the tests leave at the
  // origin unless they place it.
  void put_foe(const vector3d& at, float yaw = 0.0f) {
    po p;
    if (yaw != 0.0f) p.make_rotate_y(yaw);
    p.set_position(at);
    foe->set_rel_po(p);
  }
  static size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }

  entity* foe;
};

TEST_F(RetiredGoals, each_class_gives_its_notice_once_whatever_the_number_of_goals) {
  reports.debug_output.clear();
  // Two rounds on different bodies make eight goals, two of each class, yet one notice per class
  // is expected.
  for (int round = 0; round < 2; ++round) {
    goal<slugger_goal>("slugger:");
    goal<moving_shooter_goal>("moving_shooter:");
    goal<moving_shooter2_goal>("moving_shooter2:");
    goal<camper_goal>("camper:");
    make_body(round == 0 ? "SECOND" : "THIRD");
  }
  for (const char* type : {"SLUGGER", "MOVING_SHOOTER", "MOVING_SHOOTER2", "CAMPER"}) {
    // The text after the type name keeps the counts apart: a search for MOVING_SHOOTER followed by
    // a space does not match the MOVING_SHOOTER2 notice.
    EXPECT_EQ(count(reports.debug_output, std::string(type) + " ai goal is no longer valid, use COMMANDO or ask for new AI"),
              1u)
        << type;
  }
}

TEST_F(RetiredGoals, scores_follow_the_fresh_threat_and_the_living_target) {
  ai_goal* fighters[] = {&goal<slugger_goal>("slugger:"), &goal<moving_shooter_goal>("moving_shooter:"),
                         &goal<moving_shooter2_goal>("moving_shooter2:")};
  camper_goal& camper = goal<camper_goal>("camper:");
  struct row {
    const char* what;
    bool fresh_threat, target, alive;
    // The three fighters go by a fresh threat first, at 1.0 even without a target, and then by a
    // living target at 0.75. CAMPER ignores the threat and scores 1.0 for a living target alone.
    float fighter, camper;
  } rows[] = {
      {"a fresh threat", true, false, false, 1.0f, 0.0f},
      {"a living target", false, true, true, 0.75f, 1.0f},
      {"a dead target", false, true, false, 0.0f, 0.0f},
      {"nothing", false, false, false, 0.0f, 0.0f},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    ai().set_flags(ai_component::THREAT_ACQUIRED, r.fresh_threat);
    ai().threat.target = r.target ? foe : nullptr;
    foe->damage.base()->hit_points.set(r.alive ? 100 : 0);
    for (ai_goal* g : fighters) EXPECT_EQ(g->compute_priority(0.1f), r.fighter) << g->type_name.c_str();
    EXPECT_EQ(camper.compute_priority(0.1f), r.camper);
  }
}

TEST_F(RetiredGoals, a_slugger_punches_at_exactly_2_m_walks_when_a_hair_further_and_turns_toward_its_target) {
  clips({"PUNCH", "COMBAT_IDLE"}, 0.5f);
  slugger_goal& g = goal<slugger_goal>("slugger:");
  g.activate();
  EXPECT_EQ(slot(0), "combat_idle.anml");
  struct row {
    float z;
    bool punches;
  } rows[] = {{2.0f, true}, {2.001f, false}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.z);
    put_foe({0.0f, 0.0f, r.z});
    loco->orders.clear();
    // A punch sets this timer to between 1 and 3 s. It is zeroed in each row so that distance
    // alone decides between punching and walking.
    g.punch_timer = 0.0f;
    g.think(0.1f);
    EXPECT_EQ(g.actions.size(), r.punches ? 1u : 0u);
    EXPECT_EQ(moves().size(), r.punches ? 0u : 1u);
    if (r.punches) {
      EXPECT_EQ(ai().melee_partner.get(), foe);
      EXPECT_GE(g.punch_timer, 1.0f);
      EXPECT_LE(g.punch_timer, 3.0f);
      auto* punch = static_cast<melee_strike_action*>(g.actions.front());
      EXPECT_STREQ(punch->anim_name.c_str(), "PUNCH");
      EXPECT_EQ(punch->channel, 7);
      EXPECT_EQ(punch->damage_kind, DAMAGE_MELEE);
      EXPECT_EQ(punch->reach, 1.0f);
    } else {
      EXPECT_TRUE(test::vec_near(moves()[0].point, vector3d(0.0f, 0.0f, r.z)));
      // The walk ends 1.5 m from the target, inside the 2 m at which it punches, so arriving is
      // enough to strike.
      EXPECT_EQ(moves()[0].radius, 1.5f);
      EXPECT_TRUE(moves()[0].run);
    }
    // A punch still running would keep the goal busy in the next row.
    g.release_all_actions();
  }
  // A target 90 degrees off turns the body by at most dt x pi.
  put_foe({5.0f, 0.0f, 0.0f});
  const float before = std::fabs(ai().yaw_to_point({5.0f, 0.0f, 0.0f}));
  g.think(0.1f);
  // The target is 1.571 rad away and the limit for 0.1 s is 0.314, so this think turns the full
  // limit and leaves about 1.257.
  EXPECT_NEAR(before - std::fabs(ai().yaw_to_point({5.0f, 0.0f, 0.0f})), 0.1f * 3.1415927f, 1e-3f);
  g.deactivate();
  EXPECT_EQ(slot(0), "");
}

TEST_F(RetiredGoals, a_moving_shooter_circles_at_a_quarter_turn_a_second_and_changes_way_every_3_to_5_s) {
  moving_shooter_goal& g = goal<moving_shooter_goal>("moving_shooter:", "accuracy 0.9");
  EXPECT_FLOAT_EQ(g.accuracy, 0.9f);
  put_foe({0.0f, 0.0f, 5.0f});
  g.activate();
  // The offset runs from the target to the AI: origin minus (0, 0, 5) gives z = -5.
  EXPECT_TRUE(test::vec_near(g.offset, vector3d(0.0f, 0.0f, -5.0f)));
  EXPECT_GE(g.turn_timer, 1.0f);
  EXPECT_LE(g.turn_timer, 3.0f);
  // A long timer keeps the direction from changing during the measured step.
  g.turn_timer = 10.0f;
  const float sign = g.turn_sign;
  place({0.0f, 0.0f, -1.0f});
  g.think(0.1f);
  // The first point is the offset itself, then the angle moves on by dt x pi/2.
  EXPECT_NEAR(g.angle, 0.1f * 1.5707964f * sign, 1e-6f);
  ASSERT_FALSE(moves().empty());
  // The circle's point is the foe's 5 plus the offset's -5, which is 0. The AI stands at -1, so
  // going on 4 m past that point in the same direction gives z = 4.
  EXPECT_TRUE(test::vec_near(moves().back().point, vector3d(0.0f, 0.0f, 4.0f))) << "4 past the circle's point";
  EXPECT_EQ(moves().back().radius, 1.5f);
  int changes = 0;
  for (int i = 0; i < 2000; ++i) {
    const float timer = g.turn_timer;
    g.think(0.01f);
    if (g.turn_timer > timer) {
      ++changes;
      EXPECT_GE(g.turn_timer, 3.0f);
      EXPECT_LE(g.turn_timer, 5.0f);
    }
  }
  // After the first think 9.9 s are left on the timer. Even with the longest waits of 5 s, changes
  // fall at about 9.9, 14.9 and 19.9 s, which makes three within the 20 s.
  EXPECT_GE(changes, 3) << "in 20 s";
  EXPECT_LE(changes, 7);
  loco->orders.clear();
  g.deactivate();
  ASSERT_EQ(loco->orders.size(), 1u);
  EXPECT_EQ(loco->orders[0].radius, 3.0f) << "it stops where it stands";
}

TEST_F(RetiredGoals, a_second_moving_shooter_steps_aside_and_closes_in_only_from_beyond_15_m_once_arrived) {
  moving_shooter2_goal& g = goal<moving_shooter2_goal>("moving_shooter2:");
  struct row {
    const char* what;
    float z;
    bool arrived, closes_in;
  } rows[] = {
      {"far and arrived", 15.1f, true, true},
      {"far, still walking", 15.1f, false, false},
      {"at 15 m", 15.0f, true, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    put_foe({0.0f, 0.0f, r.z});
    loco->orders.clear();
    loco->faced.clear();
    // One second on the timer keeps a side step from falling due in this 0.1 s think, so any order
    // to move is the closing in.
    g.move_timer = 1.0f;
    ai().set_flags(ai_interface::DESTINATION_REACHED, r.arrived);
    g.think(0.1f);
    EXPECT_EQ(moves().size(), r.closes_in ? 1u : 0u);
    if (r.closes_in) {
      EXPECT_EQ(moves()[0].radius, 10.0f);
    }
    // When it does not close in it turns to the foe instead, so each row gives either one move or
    // one facing order.
    EXPECT_EQ(loco->faced.size(), r.closes_in ? 0u : 1u);
  }
  // Once its timer runs out a new side step is due within one to three seconds.
  put_foe({0.0f, 0.0f, 5.0f}, 3.1415927f);
  g.move_timer = 0.0f;
  g.think(0.1f);
  EXPECT_GE(g.move_timer, 1.0f);
  EXPECT_LE(g.move_timer, 3.0f);
}

TEST_F(RetiredGoals, a_camper_stands_faces_its_target_and_does_not_turn_while_an_action_runs) {
  clips({"IDLE"}, 0.5f);
  camper_goal& g = goal<camper_goal>("camper:", "accuracy 0.25");
  float accuracy = 0.0f;
  ASSERT_TRUE(g.get_num(packed_name("ACCURACY"), accuracy));
  EXPECT_EQ(accuracy, 0.25f);
  // The key was read above as ACCURACY and is set here in lower case; both must reach the same
  // setting.
  EXPECT_TRUE(g.set_num(packed_name("accuracy"), 0.75f));
  EXPECT_EQ(g.accuracy, 0.75f);
  EXPECT_TRUE(g.set_num(packed_name("PRIORITY_MOD"), 2.0f));
  loco->orders.clear();
  g.activate();
  EXPECT_EQ(slot(0), "idle.anml") << "IDLE without a COMBAT_IDLE";
  ASSERT_EQ(loco->orders.size(), 1u);
  EXPECT_EQ(loco->orders[0].radius, 3.0f);
  put_foe({5.0f, 0.0f, 0.0f});
  anim_action* busy = anim_action::cache::acquire(&g);
  busy->init(pooled_string("IDLE"), 3, pooled_string(), true, false, false, false, false, 1.0f);
  // While this action runs the camper must not turn, although its target is 90 degrees off.
  // Releasing it is what lets the next think face the foe.
  g.start_action(busy);
  g.think(0.1f);
  EXPECT_TRUE(loco->faced.empty()) << "busy";
  g.release_all_actions();
  g.think(0.1f);
  // faced is not cleared from here on, so a count that stays at 1 in the steps below means no new
  // order to turn was given.
  EXPECT_EQ(loco->faced.size(), 1u);
  put_foe({0.0f, 0.0f, 5.0f});
  g.think(0.1f);
  EXPECT_EQ(loco->faced.size(), 1u) << "already facing it within 15 degrees";
  ai().threat.target = nullptr;
  g.think(0.1f);
  EXPECT_EQ(loco->faced.size(), 1u) << "no target: nothing to face";
}

}  // namespace
}  // namespace zv
