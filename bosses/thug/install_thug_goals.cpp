/*
 * Registers a maker for each of the thug's two goals; each call makes a new goal for the given
 * owner.
 */
#include "bosses/thug/install_thug_goals.h"

#include "ai/goals/goal_factory.h"
#include "bosses/thug/bossthug_goals.h"

namespace zv {

namespace {

template <class Goal>
ai_goal* make(ai_component* owner) {
  return new Goal(owner);
}

}  // namespace

void install_thug_goals() {
  set_goal_maker("BOSSTHUG_COMBAT", make<bossthug_combat_goal>);
  set_goal_maker("BOSSTHUG_TEST", make<bossthug_test_goal>);
}

}  // namespace zv
