/*
 * Hands the goal factory one maker per helicopter goal, each an instantiation of the same
 * template, which allocates the goal with new for the given AI component.
 */
#include "bosses/helicopter/install_helicopter_goals.h"

#include "ai/goals/goal_factory.h"
#include "bosses/helicopter/ulmar_goals.h"

namespace zv {

namespace {

template <class Goal>
ai_goal* make(ai_component* owner) {
  return new Goal(owner);
}

}  // namespace

void install_helicopter_goals() {
  set_goal_maker("ULMAR_STRAFE", make<ulmar_strafe_goal>);
  set_goal_maker("ULMAR_HOVER_FIRE", make<ulmar_hover_fire_goal>);
  set_goal_maker("ULMAR_HUNTERKILLER", make<ulmar_hunterkiller_goal>);
  set_goal_maker("ULMAR_ROCKET_TEST", make<ulmar_rocket_test_goal>);
}

}  // namespace zv
