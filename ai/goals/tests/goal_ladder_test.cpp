// The priority ladder of the goals built so far: each goal in the state that wakes it scores its
// rung times priority_mod (DISABLE ignores priority_mod), the rungs stand in the ladder's order,
// and the goal choice moves to a higher rung only when its score is strictly higher.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "ai/goals/alert_goals.h"
#include "ai/goals/bystander_goals.h"
#include "ai/goals/disable_goal.h"
#include "ai/goals/idle_goal.h"
#include "ai/goals/reaction_goals.h"
#include "ai/goals/retreat_goals.h"
#include "ai/goals/standing_goals.h"
#include "ai/goals/tests/box_goal_fixture.h"
#include "ai/testing/goal_fixture.h"
#include "entity/kinds/switch_obj.h"
#include "world/paths/path_graph.h"

namespace zv {
namespace {

using testing_support::goal_test;
using testing_support::scored_goal;

// Checks how goals compare: each is put in the state that wakes it, and its score is held against
// a table that runs from the highest rung down. A second test gives two plain goals neighbouring
// scores and watches which one the AI makes current. The fixture owns a two-node path and an alarm
// switch that the world and the AIs only point to, so its destructor detaches both before they go.
// The settings tests at the end read keys into goals and look for the values by name, in the goal
// and in its clone.
class GoalLadder : public goal_test {
public:
  GoalLadder() {
    graph.add_node(vector3d(0, 0, 0), 0);
    graph.add_node(vector3d(100, 0, 0), 0);
    alarm = std::make_unique<switch_obj>(entity_id("ALARM"), uint32_t{0});
    alarm->alarm = true;
    alarm->set_abs_position(vector3d(0, 0, 10));
    world->add_entity_to_list(alarm.get());
  }
  ~GoalLadder() override {
    // The world's list and each loco hold bare pointers to the alarm and the graph. These members
    // die before the base fixture is torn down, so the pointers are cleared and the entities
    // destroyed while both still exist.
    for (entity*& e : world->entities) {
      if (e == alarm.get()) e = nullptr;
    }
    for (ai_component* a : listed()) {
      if (a->loco != nullptr) a->loco->path = nullptr;
    }
    entities.clear();
  }
  // An alerted AI whose ALARM_PUSHER holds the first claim, made once.
  void first_pusher_claims() {
    // The rung that needs this runs once for each priority_mod, and a second call must not bring
    // in another claimant.
    if (first_pusher != nullptr) return;
    first_pusher = make_entity("FIRST_PUSHER");
    ai_component& a = ai_of(first_pusher);
    read(a, "goals: alarm_pusher: chunkend chunkend");
    a.flags |= ai_component::THREAT_ACQUIRED;
    // Scoring and then activating makes the claim; the goal just read is the last in the list.
    a.goals.back()->compute_priority(0.1f);
    a.goals.back()->activate();
  }
  void sees_everything() { testing_support::box_goal_test::give_eye(ai()); }
  path_graph graph;
  std::unique_ptr<switch_obj> alarm;
  entity* first_pusher = nullptr;

protected:
  struct rung {
    const char* what;
    const char* label;  // null: the AI's own DISABLE goal
    std::function<void(GoalLadder&, ai_goal&)> wake;
    float score;
  };
  ai_goal& make(const rung& r) {
    // A new body for each use, so that hits, flags and lost hit points of one rung cannot wake the
    // next.
    remove(body);
    make_body("CLIMBER");
    ai().flags |= 0x2000000;  // launchable
    if (r.label == nullptr) return *ai().disable_goal_ref;
    // The label may carry keys with it, as in "follow: leader leader". The first chunkend closes
    // the goal's block and the second closes the list.
    read(ai(), std::string("goals: ") + r.label + " chunkend chunkend");
    return *ai().goals.back();
  }
};

TEST_F(GoalLadder, every_rung_scores_its_place_times_priority_mod_in_the_ladders_order) {
  // One entity serves two rungs: FOLLOW names it as its leader, and HIDE takes it as the threat's
  // target.
  entity* leader = make_entity("LEADER");
  entity* civilian = make_entity("CIVILIAN");
  civilian->set_visible(true);
  // The civilian is there for each rung, yet THREATEN sleeps until its wake step gives the AI an
  // eye that senses it.
  ai_of(civilian).team = 0x10000;
  po far;
  far.set_position(vector3d(50, 0, 0));
  leader->set_rel_po(far);
  const rung rungs[] = {
      {"EXPLODED", "exploded:", [](GoalLadder& t, ai_goal&) { t.hit(DAMAGE_HEAVY); }, 1001.0f},
      {"KNOCKDOWN", "knockdown:", [](GoalLadder& t, ai_goal&) { t.hit(8); }, 1000.9f},
      {"FALLING that kills", "falling:",
       [](GoalLadder& t, ai_goal& g) {
         // The same goal has two rungs: a fall alone scores 999.1, below DEATH, while a landed
         // fall with no hit points left scores 1000.5, above it.
         auto& f = static_cast<falling_goal&>(g);
         f.falling = f.landed = true;
         t.set_hit_points(0);
       },
       1000.5f},
      {"DEATH", "death:", [](GoalLadder& t, ai_goal&) { t.set_hit_points(0); }, 1000.0f},
      {"FALLING", "falling:", [](GoalLadder&, ai_goal& g) { static_cast<falling_goal&>(g).falling = true; }, 999.1f},
      {"DISABLE while disabled", nullptr, [](GoalLadder& t, ai_goal&) { t.ai().disable_count = 1; }, 999.0f},
      {"WOUNDED", "wounded:", [](GoalLadder& t, ai_goal&) { t.hit(DAMAGE_MELEE); }, 2.0f},
      {"PRONE", "prone:", [](GoalLadder& t, ai_goal&) { t.ai().flags |= 0x4000; }, 1.9f},
      {"ALARM_PUSHER with the first claim", "alarm_pusher:",
       [](GoalLadder& t, ai_goal&) { t.ai().flags |= ai_component::THREAT_ACQUIRED; }, 1.7f},
      {"HIDE", "hide:", [leader](GoalLadder& t, ai_goal&) { t.ai().threat.target = leader; }, 1.6f},
      {"TETHER out of range", "tether:",
       [](GoalLadder& t, ai_goal& g) {
         // Standing at x 50, the body is 50 away from both nodes, at 0 and 100. The timer is run
         // out so that the goal looks at the distance in this very call.
         t.loco->path = &t.graph;
         t.place({50, 0, 0});
         static_cast<tether_goal&>(g).recheck_timer = 0.0f;
       },
       1.4f},
      {"COWARD", "coward:", [](GoalLadder& t, ai_goal&) { t.ai().group_fear = 100.0f; }, 1.1f},
      {"TETHER near its anchor", "tether:",
       [](GoalLadder& t, ai_goal& g) {
         t.loco->path = &t.graph;
         // The tether is already active with the origin node as its anchor, and with the bit clear
         // the goal keeps a lower 0.9 in place of 1.4.
         t.ai().flags &= ~0x40u;
         auto& tether = static_cast<tether_goal&>(g);
         tether.active = true;
         tether.anchor = t.graph.node_at(0);
       },
       0.9f},
      {"THREATEN", "threaten:", [](GoalLadder& t, ai_goal&) { t.sees_everything(); }, 0.6f},
      {"ALARM_PUSHER with the second claim", "alarm_pusher:",
       [](GoalLadder& t, ai_goal&) {
         // From here on another AI holds the first claim, so this row has to come after the
         // ALARM_PUSHER row that expects 1.7.
         t.first_pusher_claims();
         t.ai().flags |= ai_component::THREAT_ACQUIRED;
       },
       0.16f},
      {"FOLLOW", "follow: leader leader",
       [](GoalLadder&, ai_goal& g) { static_cast<follow_goal&>(g).recheck_timer = 0.0f; }, 0.15f},
      {"INVESTIGATE", "investigate:",
       [](GoalLadder& t, ai_goal&) { t.ai().flags |= ai_component::THREAT_CHANGED; }, 0.1f},
      {"PATROL", "patrol:", [](GoalLadder&, ai_goal&) {}, 0.02f},
      {"GUARD", "guard:", [](GoalLadder&, ai_goal&) {}, 0.015f},
      {"IDLE", "idle:", [](GoalLadder&, ai_goal&) {}, 0.01f},
      {"DISABLE", nullptr, [](GoalLadder&, ai_goal&) {}, std::numeric_limits<float>::min()},
  };
  // Starts at the largest float so that the first row passes. The last row is the smallest
  // positive normal float: DISABLE stays above zero yet below the other rungs.
  float above = std::numeric_limits<float>::max();
  for (const rung& r : rungs) {
    SCOPED_TRACE(r.what);
    EXPECT_LT(r.score, above) << "the ladder's order";
    above = r.score;
    for (float mod : {1.0f, 0.5f, 3.0f}) {
      ai_goal& g = make(r);
      // Set before waking and scoring. WOUNDED, for example, must give 2, 1 and 6 for the three
      // factors, while DISABLE stays the same.
      g.priority_mod = mod;
      r.wake(*this, g);
      g.compute_priority(0.1f);
      const bool disable = r.label == nullptr;
      EXPECT_FLOAT_EQ(g.score(), disable ? r.score : r.score * mod) << mod;
    }
    // Asleep, every rung but DISABLE's floor scores nothing (PATROL, GUARD and IDLE always apply).
    if (r.score > 0.05f && r.label != nullptr) {
      // A new goal whose wake step is not run. The 0.05 limit falls between INVESTIGATE at 0.1 and
      // PATROL at 0.02, the first of those that score without being woken.
      ai_goal& g = make(r);
      EXPECT_EQ(g.compute_priority(0.1f), 0.0f);
    }
  }
}

TEST_F(GoalLadder, the_choice_moves_up_a_rung_only_for_a_strictly_higher_score) {
  const float rungs[] = {1001.0f, 1000.9f, 1000.5f, 1000.0f, 999.1f, 999.0f, 2.0f, 1.9f, 1.7f, 1.6f, 1.4f,
                         1.1f,    0.9f,    0.6f,    0.16f,   0.15f,  0.1f,   0.02f, 0.015f, 0.01f};
  // Stops one short of the end because each step also uses the next value: 20 scores make 19
  // pairs.
  for (size_t i = 0; i + 1 < std::size(rungs); ++i) {
    SCOPED_TRACE(rungs[i]);
    remove(body);
    make_body("CLIMBER");
    auto* low = new scored_goal(&ai(), "LOW", rungs[i + 1]);
    // Starts at 0 so that LOW is surely current before HIGH is raised, first to the same score and
    // then to the rung above. For the first pair that is 1000.9 against 1000.9, then 1001.
    auto* high = new scored_goal(&ai(), "HIGH", 0.0f);
    ai().add_goal(low);
    ai().add_goal(high);
    ai().choose_goal(0.1f);
    ASSERT_EQ(ai().current_goal, low);
    high->give = rungs[i + 1];
    ai().choose_goal(0.1f);
    EXPECT_EQ(ai().current_goal, low) << "an equal score does not take over";
    high->give = rungs[i];
    ai().choose_goal(0.1f);
    EXPECT_EQ(ai().current_goal, high);
  }
}

}  // namespace
}  // namespace zv

namespace zv {
namespace {

class GoalSettings : public testing_support::goal_test {};

// Some keys switch a value off, so the name read back is the opposite of the key: no_fade gives
// FADE 0 and ignore_gun_damage gives HANDLE_GUN_DAMAGE 0.
TEST_F(GoalSettings, the_keys_reach_the_named_values_and_a_clone_for_another_ai_carries_them) {
  struct row {
    const char* label;
    const char* keys;
    const char* name;
    float value;
  } rows[] = {
      {"death:", "no_fade", "FADE", 0.0f},
      {"death:", "non_collision", "NON_COLLISION", 1.0f},
      {"wounded:", "ignore_gun_damage", "HANDLE_GUN_DAMAGE", 0.0f},
      {"wounded:", "standing_only", "STANDING_ONLY", 1.0f},
      {"wounded:", "pain_sound_chance 0.5", "PAIN_SOUND_CHANCE", 0.5f},
      {"wounded:", "vo_cutoff_chance 0.25", "VO_CUTOFF_CHANCE", 0.25f},
      {"prone:", "prone_time 3", "PRONE_TIME", 3.0f},
      {"prone:", "prone_time_var 0.5", "PRONE_TIME_VAR", 0.5f},
      {"falling:", "kill_height 30", "KILL_HEIGHT", 30.0f},
      {"falling:", "max_fall_time 0.5", "MAX_FALL_TIME", 0.5f},
      {"falling:", "zero_damage", "ZERO_DAMAGE", 1.0f},
      {"patrol:", "force_walk", "FORCE_WALK", 1.0f},
      {"patrol:", "force_run", "FORCE_RUN", 1.0f},
      {"follow:", "max_dist 9", "MAX_DIST", 9.0f},
      {"exploded:", "priority_mod 2", "PRIORITY_MOD", 2.0f},
  };
  ai_component& other = ai_of(make_entity("OTHER"));
  for (const row& r : rows) {
    SCOPED_TRACE(std::string(r.label) + " " + r.keys);
    remove(body);
    make_body("GRUNT");
    read(ai(), std::string("goals: ") + r.label + " " + r.keys + " chunkend chunkend");
    ai_goal& g = *ai().goals.back();
    // No row expects -1, so a call that reports success without writing the value is caught. It is
    // set again before the clone is read, or the original's value could pass for the clone's.
    float got = -1.0f;
    ASSERT_TRUE(g.get_num(packed_name(r.name), got));
    EXPECT_EQ(got, r.value);
    // The clone for EXPLODED carries priority_mod along; IDLE's clone does not, as its own test
    // shows. The clone joins no list, so the pointer owns it.
    std::unique_ptr<ai_goal> copy(g.clone(&other));
    got = -1.0f;
    ASSERT_TRUE(copy->get_num(packed_name(r.name), got));
    EXPECT_EQ(got, r.value) << "the clone";
    EXPECT_EQ(copy->type_name, g.type_name);
    EXPECT_EQ(copy->owner, &other);
    EXPECT_FALSE(g.get_num(packed_name("NO_SUCH_VALUE"), got));
  }
}

TEST_F(GoalSettings, the_script_names_of_death_and_the_leader_of_follow_are_strings) {
  auto& death = goal<death_goal>("death:", "death_script die resurrect_script rise");
  pooled_string out;
  ASSERT_TRUE(death.get_str(packed_name("DEATH_SCRIPT"), out));
  EXPECT_STREQ(out.c_str(), "die");
  ASSERT_TRUE(death.set_str(packed_name("RESURRECT_SCRIPT"), pooled_string("again")));
  EXPECT_STREQ(death.resurrect_script.c_str(), "again");
  auto& follow = goal<follow_goal>("follow:", "leader boss");
  EXPECT_STREQ(follow.leader_name.c_str(), "BOSS") << "upper-cased";
  // A goal refuses names that are not its own, even those another goal type knows.
  EXPECT_FALSE(follow.set_str(packed_name("DEATH_SCRIPT"), pooled_string("x")));
}

}  // namespace
}  // namespace zv
