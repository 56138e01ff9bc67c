// The priority ladder of the goals built so far: each goal in the state that wakes it scores its
// rung times priority_mod (DISABLE ignores priority_mod), the rungs stand in the ladder's order,
// and the goal choice moves to a higher rung only when its score is strictly higher.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "ai/goals/disable_goal.h"
#include "ai/goals/idle_goal.h"
#include "ai/goals/reaction_goals.h"
#include "ai/goals/standing_goals.h"
#include "ai/testing/goal_fixture.h"

namespace zv {
namespace {

using testing_support::goal_test;
using testing_support::scored_goal;

class GoalLadder : public goal_test {
protected:
  struct rung {
    const char* what;
    const char* label;  // null: the AI's own DISABLE goal
    std::function<void(GoalLadder&, ai_goal&)> wake;
    float score;
  };
  ai_goal& make(const rung& r) {
    remove(body);
    make_body("CLIMBER");
    ai().flags |= 0x2000000;  // launchable
    if (r.label == nullptr) return *ai().disable_goal_ref;
    read(ai(), std::string("goals: ") + r.label + " chunkend chunkend");
    return *ai().goals.back();
  }
};

TEST_F(GoalLadder, every_rung_scores_its_place_times_priority_mod_in_the_ladders_order) {
  entity* leader = make_entity("LEADER");
  po far;
  far.set_position(vector3d(50, 0, 0));
  leader->set_rel_po(far);
  const rung rungs[] = {
      {"EXPLODED", "exploded:", [](GoalLadder& t, ai_goal&) { t.hit(DAMAGE_HEAVY); }, 1001.0f},
      {"KNOCKDOWN", "knockdown:", [](GoalLadder& t, ai_goal&) { t.hit(8); }, 1000.9f},
      {"FALLING that kills", "falling:",
       [](GoalLadder& t, ai_goal& g) {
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
      {"FOLLOW", "follow: leader leader",
       [](GoalLadder&, ai_goal& g) { static_cast<follow_goal&>(g).recheck_timer = 0.0f; }, 0.15f},
      {"PATROL", "patrol:", [](GoalLadder&, ai_goal&) {}, 0.02f},
      {"GUARD", "guard:", [](GoalLadder&, ai_goal&) {}, 0.015f},
      {"IDLE", "idle:", [](GoalLadder&, ai_goal&) {}, 0.01f},
      {"DISABLE", nullptr, [](GoalLadder&, ai_goal&) {}, std::numeric_limits<float>::min()},
  };
  float above = std::numeric_limits<float>::max();
  for (const rung& r : rungs) {
    SCOPED_TRACE(r.what);
    EXPECT_LT(r.score, above) << "the ladder's order";
    above = r.score;
    for (float mod : {1.0f, 0.5f, 3.0f}) {
      ai_goal& g = make(r);
      g.priority_mod = mod;
      r.wake(*this, g);
      g.compute_priority(0.1f);
      const bool disable = r.label == nullptr;
      EXPECT_FLOAT_EQ(g.score(), disable ? r.score : r.score * mod) << mod;
    }
    // Asleep, every rung but DISABLE's floor scores nothing (PATROL, GUARD and IDLE always apply).
    if (r.score > 0.05f && r.label != nullptr) {
      ai_goal& g = make(r);
      EXPECT_EQ(g.compute_priority(0.1f), 0.0f);
    }
  }
}

TEST_F(GoalLadder, the_choice_moves_up_a_rung_only_for_a_strictly_higher_score) {
  const float rungs[] = {1001.0f, 1000.9f, 1000.5f, 1000.0f, 999.1f, 999.0f, 2.0f, 1.9f, 0.15f, 0.02f, 0.015f, 0.01f};
  for (size_t i = 0; i + 1 < std::size(rungs); ++i) {
    SCOPED_TRACE(rungs[i]);
    remove(body);
    make_body("CLIMBER");
    auto* low = new scored_goal(&ai(), "LOW", rungs[i + 1]);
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
