// INVESTIGATE: what wakes it (team calls by type and team, a lost target, a noise, a target), where it
// goes and whether it looks around there, a new stimulus restarting it, the end flag; ALARM_PUSHER:
// the two claims (1.7, 0.16, then 0), the throw within reach, a switch thrown by another stopping
// the walk, the named switch, and claims that never outlive their goals.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "ai/goals/alert_goals.h"
#include "ai/goals/search_action.h"
#include "ai/goals/tests/box_goal_fixture.h"
#include "core/testing/math_expect.h"

namespace zv {
namespace {

using testing_support::box_goal_test;
using testing_support::fatal_text;
using test::vec_near;

// Tests set the reached bit by hand to play an arrival; the other bit is one they expect the goal
// to set.
constexpr uint32_t reached = 0x40;
constexpr uint32_t investigated = 0x100;

// --- INVESTIGATE ------------------------------------------------------------------------------------

class InvestigateGoal : public box_goal_test {
public:
  // The mate shares the AI's team value and the stranger does not, which decides whose calls
  // count. They stand on opposite sides, so a point taken from one cannot pass for the other's.
  InvestigateGoal() {
    ai().team = 0x405;  // team id 5
    mate = &neighbour("MATE", vector3d(3, 0, 0), 0x405);
    stranger = &neighbour("STRANGER", vector3d(-3, 0, 0), 0x406);
  }
  // Puts the message straight into the radio as pending. It stays there until a test clears
  // pending or replaces it.
  void call(ai_component& from, int32_t type, entity* subject, const vector3d& at) {
    radio->held = radio_message(&from, type, 1.0f);
    radio->held.pending = true;
    radio->held.subject = subject;
    radio->held.position_a = at;
  }
  ai_component* mate = nullptr;
  ai_component* stranger = nullptr;
};

// Each row stirs a sleeping goal in one way and checks what it took from that. No floor is added
// here, so the points are compared just as they were given.
TEST_F(InvestigateGoal, each_stimulus_gives_its_reason_point_and_search) {
  const struct {
    const char* what;
    std::function<void(InvestigateGoal&)> stir;
    int32_t reason;  // NO_REASON: it does not wake
    vector3d point;
    bool search;
  } rows[] = {
      {"a script call from anyone", [](InvestigateGoal& t) { t.call(*t.stranger, 12, nullptr, {1, 0, 9}); },
       investigate_goal::SCRIPT_CALL, {1, 0, 9}, true},
      {"a mate's call about someone else",
       [](InvestigateGoal& t) { t.call(*t.mate, 1, t.stranger->owner, {2, 0, 9}); }, investigate_goal::TEAM_CALL,
       {2, 0, 9}, true},
      {"a mate's call about itself", [](InvestigateGoal& t) { t.call(*t.mate, 1, t.mate->owner, {2, 0, 9}); },
       investigate_goal::TEAM_CALL, {2, 0, 9}, false},
      {"a stranger's call", [](InvestigateGoal& t) { t.call(*t.stranger, 1, nullptr, {2, 0, 9}); },
       investigate_goal::NO_REASON, {}, false},
      {"a mate's report", [](InvestigateGoal& t) { t.call(*t.mate, 4, t.mate->owner, {3, 0, 9}); },
       investigate_goal::TEAM_REPORT, {3, 0, 9}, true},
      {"a lost target",
       [](InvestigateGoal& t) {
         t.ai().flags |= ai_component::THREAT_LOST;
         t.ai().last_target_pos = vector3d(4, 0, 9);
       },
       investigate_goal::REMEMBERED, {4, 0, 9}, true},
      {"a noise that asks for a look around",
       [](InvestigateGoal& t) {
         t.ai().flags |= ai_component::HOLDS_CUE;
         // This pair of bits gives the heard-noise line and a search on arrival. The restart test
         // further down uses 0x10 instead, which gives the seen-cue line and no search.
         t.ai().own_cue.flags = 0x20 | 0x4;
         t.ai().own_cue.position = vector3d(5, 0, 9);
       },
       investigate_goal::NOISE, {5, 0, 9}, true},
      {"a target that changed",
       [](InvestigateGoal& t) {
         t.ai().flags |= ai_component::THREAT_CHANGED;
         t.ai().threat.target = t.stranger->owner;
       },
       investigate_goal::TARGET, {-3, 0, 0}, true},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    auto& g = goal<investigate_goal>("investigate:");
    // The rows share one AI, so what the last one left in flags, threat, radio, speech and orders
    // is cleared before the goal is checked to be asleep.
    ai().flags = 0;
    ai().threat = threat_record{};
    radio->held = radio_message();
    speech->said.clear();
    loco->orders.clear();
    EXPECT_EQ(g.compute_priority(0.1f), 0.0f) << "asleep";
    r.stir(*this);
    const float score = g.compute_priority(0.1f);
    if (r.reason == investigate_goal::NO_REASON) {
      EXPECT_EQ(score, 0.0f);
      // A row that does not wake the goal ends here, as there is no reason or move to check.
      continue;
    }
    EXPECT_FLOAT_EQ(score, 0.1f);
    g.activate();
    EXPECT_EQ(g.reason, r.reason);
    EXPECT_EQ(g.search_on_arrival, r.search);
    EXPECT_FALSE(g.done);
    ASSERT_EQ(moves().size(), 1u);
    EXPECT_TRUE(vec_near(moves()[0].point, r.point));
    EXPECT_EQ(moves()[0].radius, 1.5f);
    EXPECT_NE(ai().flags2 & 0x800, 0u) << "investigating";
    EXPECT_NE(ai().flags & ai_component::HEAD_LOOK_AT, 0u);
    if (r.reason == investigate_goal::NOISE) {
      EXPECT_EQ(ai().flags & ai_component::HOLDS_CUE, 0u) << "the noise is taken";
      ASSERT_EQ(speech->said.size(), 1u);
      EXPECT_EQ(speech->said[0].event, voice::NEW_CUE_AUD);
    }
    // Leaving the goal clears the investigating bit and marks it done, even though no arrival was
    // played.
    g.deactivate();
    EXPECT_EQ(ai().flags2 & 0x800, 0u);
    EXPECT_TRUE(g.done);
  }
}

TEST_F(InvestigateGoal, the_point_settles_onto_the_floor_under_it_for_a_walker) {
  // The top of the box is at height 0. The call names a point 5 above it, so the hit is (3, 0, 9),
  // and adding the upward normal gives (3, 1, 9).
  level.add_box(vector3d(-50, -1, -50), vector3d(50, 0, 50));
  auto& g = goal<investigate_goal>("investigate:");
  call(*mate, 4, nullptr, {3, 5, 9});
  ASSERT_GT(g.compute_priority(0.1f), 0.0f);
  g.activate();
  EXPECT_TRUE(vec_near(g.point, vector3d(3, 1, 9), 1e-4f)) << "the hit plus its normal";
  g.deactivate();
}

TEST_F(InvestigateGoal, on_arrival_it_searches_4_to_8_seconds_then_marks_the_investigation_done) {
  auto& g = goal<investigate_goal>("investigate:");
  call(*mate, 4, nullptr, {3, 0, 9});
  ASSERT_GT(g.compute_priority(0.1f), 0.0f);
  g.activate();
  // With the call no longer pending it cannot count as a new stimulus in the thinks below.
  radio->held.pending = false;
  ai().flags |= reached;
  g.think(0.1f);
  ASSERT_EQ(g.actions.size(), 1u);
  auto* search = dynamic_cast<search_action*>(g.actions.front());
  ASSERT_NE(search, nullptr);
  EXPECT_GE(search->duration, 4.0f);
  EXPECT_LE(search->duration, 8.0f);
  EXPECT_TRUE(g.searching);
  EXPECT_FALSE(g.done);
  // Starts at 0.1 for the think that began the search. The limit of 9 lies above the longest
  // search, so a goal that never finishes fails the test instead of hanging it.
  float searched = 0.1f;
  while (!g.done && searched < 9.0f) {
    g.think(0.1f);
    searched += 0.1f;
  }
  EXPECT_TRUE(g.done);
  // The steps of 0.1 make the end coarse: a search of 4 seconds may be seen to end between 4.05
  // and 4.35.
  EXPECT_NEAR(searched, search->duration + 0.2f, 0.15f);
  EXPECT_NE(ai().flags & investigated, 0u);
  EXPECT_EQ(g.compute_priority(0.1f), 0.0f) << "nothing more to look at";
  g.deactivate();
}

TEST_F(InvestigateGoal, a_target_it_can_see_on_arrival_is_not_searched_for) {
  for (bool seen : {true, false}) {
    SCOPED_TRACE(seen);
    auto& g = goal<investigate_goal>("investigate:");
    ai().threat.target = stranger->owner;
    ai().flags |= ai_component::THREAT_CHANGED;
    // The eye sees whatever is not in missed. Seen, the target ends the investigation on arrival
    // with no action; unseen, a search starts and the goal is not yet done.
    eye->missed.clear();
    if (!seen) eye->missed.insert(stranger->owner);
    ASSERT_GT(g.compute_priority(0.1f), 0.0f);
    g.activate();
    ai().flags |= reached;
    g.think(0.1f);
    EXPECT_EQ(g.actions.empty(), seen);
    EXPECT_EQ(g.done, seen);
    g.deactivate();
    // Clears the reached bit, so the second pass begins without an arrival left over from the
    // first.
    ai().flags = 0;
  }
}

TEST_F(InvestigateGoal, a_new_stimulus_while_it_walks_restarts_it_at_the_new_point) {
  auto& g = goal<investigate_goal>("investigate:");
  call(*mate, 4, nullptr, {3, 0, 9});
  ASSERT_GT(g.compute_priority(0.1f), 0.0f);
  g.activate();
  ai().flags &= ~reached;
  g.think(0.1f);  // fresh: the held call does not restart it
  EXPECT_EQ(moves().size(), 1u);
  // The old call is withdrawn before the cue is set, so the restart can come only from the cue.
  radio->held.pending = false;
  ai().flags |= ai_component::HOLDS_CUE;
  ai().own_cue.flags = 0x10;
  ai().own_cue.position = vector3d(-7, 0, 2);
  g.think(0.1f);
  EXPECT_EQ(g.reason, investigate_goal::NOISE);
  EXPECT_FALSE(g.search_on_arrival);
  EXPECT_TRUE(vec_near(moves().back().point, vector3d(-7, 0, 2)));
  ASSERT_EQ(speech->said.size(), 1u);
  EXPECT_EQ(speech->said[0].event, voice::NEW_CUE_VIS);
  g.deactivate();
}

// --- ALARM_PUSHER -----------------------------------------------------------------------------------

class AlarmPusherGoal : public box_goal_test {
protected:
  // The last argument makes it an alarm switch; the lever in a later test passes false and is not
  // chosen. It stands 10 units down the z axis, which the distances in the tests build on.
  AlarmPusherGoal() { alarm = &add_switch("ALARM", vector3d(0, 0, 10), true); }
  // An alerted guard with an ALARM_PUSHER goal.
  alarm_pusher_goal& guard(ai_component& a, const std::string& keys = "") {
    read(a, "goals: alarm_pusher: " + keys + " chunkend chunkend");
    a.flags |= ai_component::THREAT_ACQUIRED;
    // The goal just read is the last in the list, which the cast relies on.
    return *static_cast<alarm_pusher_goal*>(a.goals.back());
  }
  switch_obj* alarm = nullptr;
};

// A claim is taken in activate, not by scoring, so each guard must activate before the next one is
// scored. The third scores 0 and is never activated, so it holds no claim. When the first gives
// up, the second moves into its place and the third can score 0.16.
TEST_F(AlarmPusherGoal, three_alerted_guards_score_1_7_then_0_16_then_0_until_a_claim_is_given_up) {
  alarm_pusher_goal* g[3] = {&guard(ai()), &guard(neighbour("B", {5, 0, 0}, 0)), &guard(neighbour("C", {9, 0, 0}, 0))};
  const float scores[] = {1.7f, 0.16f, 0.0f};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_FLOAT_EQ(g[i]->compute_priority(0.1f), scores[i]);
    if (scores[i] > 0.0f) g[i]->activate();
  }
  EXPECT_EQ(alarm_pusher_goal::claim(0), g[0]);
  EXPECT_EQ(alarm_pusher_goal::claim(1), g[1]);
  EXPECT_FALSE(g[2]->pushing);
  g[0]->deactivate();
  EXPECT_EQ(alarm_pusher_goal::claim(0), g[1]) << "the second moves up";
  EXPECT_EQ(alarm_pusher_goal::claim(1), nullptr);
  EXPECT_FLOAT_EQ(g[1]->compute_priority(0.1f), 1.7f);
  EXPECT_FLOAT_EQ(g[2]->compute_priority(0.1f), 0.16f);
  g[1]->deactivate();
}

TEST_F(AlarmPusherGoal, it_runs_to_the_nearest_alarm_switch_that_is_off_and_throws_it_within_reach) {
  // One alarm stands farther off, and a nearer switch is no alarm, so choosing by distance alone
  // or by kind alone would pick wrongly.
  add_switch("FAR_ALARM", vector3d(0, 0, 40), true);
  add_switch("LEVER", vector3d(0, 0, 2), false);  // no alarm
  auto& g = guard(ai());
  ASSERT_FLOAT_EQ(g.compute_priority(0.1f), 1.7f);
  g.activate();
  EXPECT_EQ(g.get_switch(), alarm);
  ASSERT_EQ(moves().size(), 1u);
  EXPECT_TRUE(vec_near(moves()[0].point, vector3d(0, 0, 10)));
  EXPECT_EQ(moves()[0].radius, 1.0f);
  ai().flags = reached;
  // The switch is at z 10, so 7.4 leaves 2.6 and 7.5 leaves 2.5. The pair pins the reach at 2.5,
  // with the limit itself included, and shows that arrival alone does not throw the switch.
  move_to(body, vector3d(0, 0, 7.4f));
  g.think(0.1f);
  EXPECT_EQ(alarm->state, 0) << "2.6 away: it walks on";
  EXPECT_TRUE(g.pushing);
  ai().flags = reached;
  move_to(body, vector3d(0, 0, 7.5f));
  g.think(0.1f);
  EXPECT_EQ(alarm->state, 1) << "2.5 away: thrown";
  EXPECT_TRUE(alarm->test_raised(switch_obj::SWITCH_ON));
  EXPECT_EQ(alarm->pressed_by.get(), body);
  EXPECT_FALSE(g.pushing);
  ai().flags = 0;
  EXPECT_EQ(g.compute_priority(0.1f), 0.0f) << "the alarm is on and nothing stirs it";
  g.deactivate();
}

TEST_F(AlarmPusherGoal, a_nearer_alarm_switch_already_on_is_passed_for_one_still_off) {
  // This switch is at 4 and the one still off at 10, so its state has to outweigh the distance.
  add_switch("NEAR_ALARM", vector3d(0, 0, 4), true).state = 1;
  auto& g = guard(ai());
  EXPECT_FLOAT_EQ(g.compute_priority(0.1f), 1.7f);
  EXPECT_EQ(g.get_switch(), alarm);
}

TEST_F(AlarmPusherGoal, an_alarm_thrown_by_someone_else_stops_it_on_its_way) {
  auto& g = guard(ai());
  ASSERT_GT(g.compute_priority(0.1f), 0.0f);
  g.activate();
  // Without the reached bit the guard is still on its way when the switch is thrown.
  ai().flags = 0;
  alarm->toggle(nullptr);
  // Emptied so that the order checked below can only come from this think. Stopping shows up as an
  // order to go to the body's own position.
  loco->orders.clear();
  g.think(0.1f);
  EXPECT_FALSE(g.pushing);
  ASSERT_FALSE(loco->orders.empty());
  EXPECT_TRUE(vec_near(loco->orders.back().point, body->get_abs_position())) << "it stops where it stands";
  g.deactivate();
  EXPECT_EQ(g.get_switch(), nullptr) << "a switch that is on is forgotten";
}

// With the alert flag cleared, a target and a switch that is off are both needed. The last step
// restores both and shows that priority_mod still brings the score down to 0.
TEST_F(AlarmPusherGoal, without_a_stimulus_only_a_target_and_a_switch_that_is_off_wake_it) {
  auto& g = guard(ai());
  ai().flags = 0;
  EXPECT_EQ(g.compute_priority(0.1f), 0.0f);
  ai().threat.target = neighbour("HERO", {0, 0, -5}, 0).owner;
  EXPECT_FLOAT_EQ(g.compute_priority(0.1f), 1.7f);
  alarm->state = 1;
  EXPECT_EQ(g.compute_priority(0.1f), 0.0f);
  g.priority_mod = 0.0f;
  alarm->state = 0;
  EXPECT_EQ(g.compute_priority(0.1f), 0.0f) << "priority_mod 0";
}

TEST_F(AlarmPusherGoal, a_named_switch_must_be_a_switch_of_the_world) {
  // The crate exists but is no switch, while nothing is called nowhere; both give the same report,
  // with the name in upper case.
  make_entity("CRATE");
  // The failing reads go to another AI, so the valid switch name below is read into one they have
  // not touched.
  ai_component& other = neighbour("OTHER", {}, 0);
  for (const char* name : {"nowhere", "crate"}) {
    SCOPED_TRACE(name);
    const std::string report = fatal_text([&] { guard(other, std::string("switch ") + name); });
    EXPECT_NE(report.find(std::string("'") + (std::string(name) == "crate" ? "CRATE" : "NOWHERE") +
                          "' is not a valid switch object"),
              std::string::npos)
        << report;
  }
  auto& g = guard(ai(), "switch alarm");
  EXPECT_FALSE(g.choose_nearest);
  EXPECT_EQ(g.get_switch(), alarm);
}

// Neither goal is deactivated: the entities are removed instead, so the claims must be given up as
// the goals are destroyed. The fixture's own AI gets no such goal here, which is why the living
// count can reach 0.
TEST_F(AlarmPusherGoal, a_claim_never_outlives_its_goal_and_the_last_goal_clears_the_class_state) {
  auto& first = guard(neighbour("FIRST", {1, 0, 0}, 0));
  auto& second = guard(neighbour("SECOND", {2, 0, 0}, 0));
  ASSERT_GT(first.compute_priority(0.1f), 0.0f);
  first.activate();
  ASSERT_GT(second.compute_priority(0.1f), 0.0f);
  second.activate();
  ASSERT_NE(alarm_pusher_goal::alarm_switches(), nullptr);
  remove(first.owner->owner);  // its AI and goals go while it holds the first claim
  // The second goal moves up just as it does after an ordinary deactivate, so no claim points at
  // the goal that is gone.
  EXPECT_EQ(alarm_pusher_goal::claim(0), &second);
  EXPECT_EQ(alarm_pusher_goal::claim(1), nullptr);
  remove(second.owner->owner);
  EXPECT_EQ(alarm_pusher_goal::living_count(), 0);
  EXPECT_EQ(alarm_pusher_goal::claim(0), nullptr);
  EXPECT_EQ(alarm_pusher_goal::alarm_switches(), nullptr) << "the next level lists its own switches";
}

}  // namespace
}  // namespace zv
