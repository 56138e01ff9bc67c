/*
 * Registers a maker for each of four goal names, so that asking for one creates a new goal of the
 * matching class for the given AI.
 */
#include "bosses/thrummer/install_thrummer_goals.h"

#include "ai/goals/goal_factory.h"
#include "bosses/thrummer/thrummer_goals.h"

namespace zv {

namespace {

template <class Goal>
ai_goal* make(ai_component* owner) {
  return new Goal(owner);
}

}  // namespace

void install_thrummer_goals() {
  set_goal_maker("THRUMMER_BATTLE", make<thrummer_battle_goal>);
  set_goal_maker("THRUMMER_RAMPAGE", make<thrummer_rampage_goal>);
  set_goal_maker("THRUMMER_DESTROYER", make<thrummer_destroyer_goal>);
  set_goal_maker("THRUMMER_TEST", make<thrummer_test_goal>);
}

}  // namespace zv
