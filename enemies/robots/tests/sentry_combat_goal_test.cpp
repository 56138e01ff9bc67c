/*
 * Tests the sentry's combat goal by running whole frames on a recording body and reading back what
 * the goal left behind. Each test equips a body, builds the goal, names and places a target, then
 * steps; a step runs the goal choice, the animations and the level script in that order. Results
 * are read from the goal's action list, the deployed and pinned flags, the arm aimers, the
 * animation slots and the recorded speech, moves and script calls. Guns and aimers have to be on
 * the body before the first activation, which ends in a fatal report without them.
 */
#include "enemies/robots/sentry_combat_goal.h"

#include <gtest/gtest.h>

#include <cmath>

#include "ai/actions/weapon_actions.h"
#include "ai/goals/idle_goal.h"
#include "enemies/robots/tests/robots_a_fixture.h"
#include "entity/physics/physical_interface.h"

namespace zv {
namespace {

using testing_support::robot_hooks;

class SentryCombatGoal : public testing_support::robots_a_test {
protected:
  // Both signatures become level-script functions, so a deployment shows up in robot_hooks() as
  // "sentry_deploy GRUNT". A test that makes another body and steps it lists the clips it needs
  // again.
  SentryCombatGoal() : robots_a_test({"sentry_deploy(entity)", "sentry_undeploy(entity)"}) {
    clips({"TO_CROUCH", "TO_STAND", "CROUCH_IDLE", "IDLE", "RIGHT_AC_AIM", "LEFT_AC_AIM"});
  }
  // A fully equipped sentry, with an IDLE goal beside it when asked.
  sentry_combat_goal& sentry(const std::string& keys = "", bool with_idle = false) {
    // Each call overwrites left and right, so they name the cannons of the body equipped last.
    left = carry_gun("l_ac");
    right = carry_gun("r_ac");
    arm_aimers();
    sentry_combat_goal& g = goal<sentry_combat_goal>("sentry_combat:", keys);
    // The idle goal gives the goal choice something else to run, so a test that loses the target
    // can see the sentry goal deactivated.
    if (with_idle) goal<idle_goal>("idle:");
    return g;
  }
  // Pinned is a bit of the physics flags and deployed a bit of the AI flags, so neither implies
  // the other and the tests check both.
  bool pinned() const { return (physics->flags & sentry_combat_goal::pinned_bit) != 0; }
  bool deployed() const { return (ai_ptr->flags & sentry_combat_goal::DEPLOYED) != 0; }
  // Each firing cannon has one gun_fire_action in the goal's list: 2 means both fire, 0 means
  // quiet.
  int bursts(sentry_combat_goal& g) { return static_cast<int>(listed<gun_fire_action>(g).size()); }

  gun* left = nullptr;
  gun* right = nullptr;
};

TEST_F(SentryCombatGoal, every_key_reads_back_by_its_named_value) {
  struct row {
    const char* key;
    const char* name;
    float fallback;
  };
  const row rows[] = {
      {"comfort_threshhold", "COMFORT_THRESHHOLD", 10.0f}, {"wait_to_close_timer", "WAIT_TO_CLOSE_TIMER", 15.0f},
      {"distance_to_threat", "DISTANCE_TO_THREAT", 0.5f},  {"firing_time", "FIRING_TIME", 2.0f},
      {"firing_delay", "FIRING_DELAY", 3.0f},              {"deploy_speed", "DEPLOY_SPEED", 1.0f},
      {"undeploy_speed", "UNDEPLOY_SPEED", 1.0f},          {"rotation_speed", "ROTATION_SPEED", 0.2f},
  };
  // This goal gets no keys and supplies the defaults. It stays on the first body and is still read
  // after the second one is made.
  sentry_combat_goal& plain = sentry();
  std::string keys;
  // comfort_threshhold gets 21 and rotation_speed, the eighth, gets 28. The values differ from
  // each other and from the defaults, so a key stored in the wrong field cannot pass.
  for (size_t i = 0; i < std::size(rows); ++i) keys += std::string(rows[i].key) + " " + std::to_string(i + 21) + " ";
  make_body("SECOND");
  sentry_combat_goal& g = goal<sentry_combat_goal>("sentry_combat:", keys);
  for (size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(rows[i].key);
    float v = -1.0f;
    ASSERT_TRUE(plain.get_num(packed_name(rows[i].name), v));
    EXPECT_FLOAT_EQ(v, rows[i].fallback);
    ASSERT_TRUE(g.get_num(packed_name(rows[i].name), v));
    EXPECT_FLOAT_EQ(v, static_cast<float>(i + 21));
    // Changing the value before cloning tells the live value from the parsed one: a clone built
    // from the keys would return 21 to 28 here.
    EXPECT_TRUE(g.set_num(packed_name(rows[i].name), 0.5f));
    ai_goal* copy = g.clone(&ai_of(target));
    ASSERT_TRUE(copy->get_num(packed_name(rows[i].name), v));
    EXPECT_FLOAT_EQ(v, 0.5f) << "the clone carries the tuning";
    delete copy;
  }
  float v = -1.0f;
  ASSERT_TRUE(g.get_num(packed_name("IS_DEPLOYED"), v));
  EXPECT_EQ(v, 0.0f);
  EXPECT_FALSE(g.set_num(packed_name("IS_DEPLOYED"), 1.0f)) << "read only";
}

TEST_F(SentryCombatGoal, a_target_deploys_it_and_nothing_aims_or_fires_while_it_squats) {
  sentry_combat_goal& g = sentry();
  aim_at_target();
  // Six lies inside the default comfort distance of 10, so the deployment is tested without a
  // walk.
  put_target({0, 0, 6});
  step();
  EXPECT_TRUE(deployed());
  EXPECT_TRUE(pinned());
  EXPECT_EQ(speech->lines, (std::vector<std::string>{"say ACTIVATE"}));
  EXPECT_EQ(voice_levels->levels, (std::vector<float>{1.3f}));
  EXPECT_EQ(slot(9), "to_crouch.anml");
  EXPECT_EQ(slot(0), "crouch_idle.anml");
  EXPECT_EQ(robot_hooks(), (std::vector<std::string>{"sentry_deploy GRUNT"}));
  float v = 0.0f;
  ASSERT_TRUE(g.get_num(packed_name("IS_DEPLOYED"), v));
  EXPECT_EQ(v, 1.0f);
  // The squat (0.5 s) plays out before the arms come up.
  for (int i = 0; i < 4; ++i) {
    // These checks see the state after frames 1 to 4. The loop's last step and the two after it
    // make seven frames, one past the frame in which the bursts start.
    EXPECT_EQ(bursts(g), 0);
    EXPECT_FALSE(find_aimer("L_ARM")->is_enabled());
    EXPECT_EQ(slot(4), "");
    step();
  }
  steps(2);
  EXPECT_EQ(bursts(g), 2);
  EXPECT_TRUE(find_aimer("L_ARM")->is_enabled());
  EXPECT_TRUE(find_aimer("R_ARM")->is_enabled());
  EXPECT_EQ(slot(4), "right_ac_aim.anml");
  EXPECT_EQ(slot(5), "left_ac_aim.anml");
  EXPECT_TRUE(same(find_aimer("R_ARM")->get_aim_point(), vector3d(0, 0, 6)));
  EXPECT_EQ(robot_hooks().size(), 1u) << "deployed once";
}

TEST_F(SentryCombatGoal, both_cannons_fire_two_second_bursts_three_seconds_apart_turning_slower_meanwhile) {
  sentry_combat_goal& g = sentry();
  aim_at_target();
  put_target({0, 0, 6});
  // A step advances the animations after the goal choice, so the 0.5 s squat ends with frame 5 and
  // the goal first finds it finished in frame 6. That frame lists the bursts and already takes 0.1
  // s off them.
  steps(6);
  ASSERT_EQ(bursts(g), 2);
  std::vector<gun_fire_action*> pair = listed<gun_fire_action>(g);
  EXPECT_EQ(pair[0]->gun.get(), left);
  EXPECT_EQ(pair[1]->gun.get(), right);
  EXPECT_FLOAT_EQ(pair[0]->time_left + 0.1f, 2.0f) << "one update has run";
  // Burst starts and the turning speeds, frame by frame over 12 s.
  std::vector<int> starts;
  // The burst already running makes this 2, so only later bursts are counted as starts.
  int before = bursts(g);
  for (int frame = 0; frame < 120; ++frame) {
    // Cleared every frame so that back() is this frame's turn and not an older one.
    turner->speeds.clear();
    step();
    const int now = bursts(g);
    if (now == 2 && before == 0) starts.push_back(frame);
    ASSERT_TRUE(now == 0 || now == 2) << "the cannons run together";
    ASSERT_FALSE(turner->speeds.empty());
    // The turn follows the fire step: a burst listed then (running on or just started) slows it.
    EXPECT_FLOAT_EQ(turner->speeds.back(), before == 2 || now == 2 ? 0.1f : 0.2f) << frame;
    before = now;
  }
  ASSERT_EQ(starts.size(), 2u);
  // 2 s of fire, then 3 s of quiet counted from the frame after the bursts ended.
  EXPECT_NEAR((starts[1] - starts[0]) * 0.1f, 5.0f, 0.25f);
}

TEST_F(SentryCombatGoal, a_far_target_is_walked_to_at_a_run_until_half_the_comfort_distance) {
  struct row {
    float distance;
    bool walks;
  };
  // The rows straddle the default comfort distance of 10. The radius of 5 expected below is that
  // distance times the default distance_to_threat of 0.5.
  const row rows[] = {{12.0f, true}, {10.5f, true}, {9.5f, false}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.distance);
    make_body(("S" + std::to_string(static_cast<int>(r.distance * 10))).c_str());
    delete ai().loco;
    // The new body has its own AI, so the locomotion swap from the fixture's constructor is
    // repeated, and loco and turner must follow it.
    ai().loco = loco = turner = new testing_support::turning_locomotion(&ai());
    loco->kind = locomotion::DIRECT;
    clips({"TO_CROUCH", "CROUCH_IDLE"});
    sentry_combat_goal& g = sentry();
    aim_at_target();
    put_target({0, 0, r.distance});
    steps(7);
    // The goal keeps the square of the distance: 12 reads as 144.
    EXPECT_FLOAT_EQ(g.sentry_target_dist2, r.distance * r.distance);
    std::vector<testing_support::recording_locomotion::order> m = moves();
    ASSERT_EQ(!m.empty(), r.walks);
    if (r.walks) {
      EXPECT_TRUE(same(m.back().point, vector3d(0, 0, r.distance)));
      EXPECT_FLOAT_EQ(m.back().radius, 5.0f);
      EXPECT_TRUE(m.back().run);
    }
  }
}

TEST_F(SentryCombatGoal, deployed_without_a_target_for_the_wait_it_stands_up_and_tells_the_script) {
  sentry_combat_goal& g = sentry("wait_to_close_timer 3", true);
  aim_at_target();
  put_target({0, 0, 6});
  steps(8);
  ASSERT_EQ(ai().current_goal, &g);
  lose_target();
  step();
  ASSERT_NE(ai().current_goal, &g) << "IDLE runs";
  EXPECT_TRUE(deployed()) << "deactivation leaves it squatting";
  EXPECT_TRUE(pinned());
  EXPECT_EQ(bursts(g), 0);
  EXPECT_FALSE(find_aimer("L_ARM")->is_enabled());
  // Emptied so that the checks after the loop see only what the stand-up says and calls, without
  // the deployment's entries.
  robot_hooks().clear();
  speech->lines.clear();
  int frames = 0;
  // The 3 s wait takes about 30 frames; the cap of 40 ends the loop if the sentry never stands up,
  // and the checks then fail.
  while (deployed() && frames < 40) {
    step();
    ++frames;
  }
  EXPECT_NEAR(frames * 0.1f, 3.0f, 0.15f) << "the wait counts while IDLE runs";
  EXPECT_EQ(ai().current_goal, &g);
  EXPECT_FALSE(deployed());
  EXPECT_FALSE(pinned());
  EXPECT_EQ(speech->lines, (std::vector<std::string>{"say DEACTIVATE"}));
  EXPECT_EQ(robot_hooks(), (std::vector<std::string>{"sentry_undeploy GRUNT"}));
  EXPECT_EQ(slot(9), "to_stand.anml");
  // Eight frames let the stand-up play out, after which the goal has to give way again without a
  // second script call.
  steps(8);
  EXPECT_EQ(g.idle_timer, 0.0f) << "the stand-up is over";
  EXPECT_NE(ai().current_goal, &g);
  EXPECT_EQ(robot_hooks().size(), 1u);
}

TEST_F(SentryCombatGoal, a_target_back_during_the_wait_keeps_it_squatting_without_a_second_deploy) {
  sentry_combat_goal& g = sentry("", true);
  aim_at_target();
  put_target({0, 0, 6});
  steps(8);
  lose_target();
  steps(20);
  // Twenty frames bring the timer close to 2 s, far below the default wait of 15, so the sentry
  // still squats when the target returns.
  ASSERT_GT(g.idle_timer, 1.5f);
  aim_at_target();
  step();
  EXPECT_EQ(ai().current_goal, &g);
  EXPECT_EQ(g.idle_timer, 0.0f);
  EXPECT_EQ(slot(0), "crouch_idle.anml");
  EXPECT_EQ(robot_hooks(), (std::vector<std::string>{"sentry_deploy GRUNT"}));
}

TEST_F(SentryCombatGoal, a_missing_cannon_or_arm_aimer_is_reported_on_the_first_activation) {
  struct row {
    const char* name;
    bool left, right, aimers;
    const char* report;
  };
  const row rows[] = {
      {"S1", false, true, true, "Goal 'sentry_combat' of entity 'S1' needs item 'l_ac' (entity file 'sentry.ent')\n"},
      {"S2", true, false, true, "Goal 'sentry_combat' of entity 'S2' needs item 'r_ac' (entity file 'sentry.ent')\n"},
      {"S3", true, true, false, "Goal 'sentry_combat' of entity 'S3' needs aimer 'L_ARM' (entity file 'sentry.ent')\n"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.report);
    // Each row needs a fresh body because items stay with their carrier, and it is equipped by
    // hand because sentry() would add everything.
    make_body(r.name);
    body->file_name = pooled_string("sentry.ent");
    if (r.left) carry_gun("l_ac");
    if (r.right) carry_gun("r_ac");
    if (r.aimers) arm_aimers();
    sentry_combat_goal& g = goal<sentry_combat_goal>("sentry_combat:");
    aim_at_target();
    // Activation is called directly so that fatal_text catches its report. S3 lacks both aimers,
    // and the report names the left one.
    EXPECT_EQ(testing_support::fatal_text([&] { g.activate(); }), r.report);
  }
}

TEST_F(SentryCombatGoal, the_arm_aimers_aim_with_the_cannons_hands_while_the_goal_runs) {
  sentry_combat_goal& g = sentry("", true);
  // Only the left cannon gets a hand, so the right one shows what happens without it.
  left->create_hand_entity();
  aimer* l = find_aimer("L_ARM");
  aimer* r = find_aimer("R_ARM");
  // Read before the activation replaces the node, to be compared after the deactivation.
  entity* own = l->current_aim_node.get();
  aim_at_target();
  put_target({0, 0, 6});
  step();
  ASSERT_EQ(ai().current_goal, &g);
  EXPECT_EQ(l->current_aim_node, left->get_hand_entity());
  EXPECT_EQ(r->current_aim_node, r->aim_node) << "no hand made yet: the aimer keeps its own";
  lose_target();
  step();
  EXPECT_EQ(l->current_aim_node, own) << "reset by the deactivation";
  EXPECT_FALSE(l->is_enabled());
}

TEST_F(SentryCombatGoal, a_cannon_destroyed_after_activation_reads_as_gone_and_only_the_other_fires) {
  sentry_combat_goal& g = sentry();
  aim_at_target();
  put_target({0, 0, 6});
  step();
  // Deleted only after the activation, where a missing cannon would be fatal. From here on left
  // must not be read; the goal's own handle is checked instead.
  delete left;
  steps(6);
  std::vector<gun_fire_action*> fired = listed<gun_fire_action>(g);
  ASSERT_EQ(fired.size(), 1u);
  EXPECT_EQ(fired[0]->gun.get(), right);
  EXPECT_EQ(g.left_cannon.get(), nullptr);
}

}  // namespace
}  // namespace zv
