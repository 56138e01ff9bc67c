/*
 * Registers a maker for each of four skornel goals under its upper-case name; a maker returns a
 * new goal built on the component it is given.
 */
#include "bosses/skornel/install_skornel_goals.h"

#include "ai/goals/goal_factory.h"
#include "bosses/skornel/skornel_circle2x_goal.h"
#include "bosses/skornel/skornel_goals.h"

namespace zv {

namespace {

template <class Goal>
ai_goal* make(ai_component* owner) {
  return new Goal(owner);
}

}  // namespace

void install_skornel_goals() {
  set_goal_maker("SKORNEL_DEFENSIVE", make<skornel_defensive_goal>);
  set_goal_maker("SKORNEL_CIRCLE", make<skornel_circle_goal>);
  set_goal_maker("SKORNEL_CIRCLE2X", make<skornel_circle2x_goal>);
  set_goal_maker("SKORNEL_TEST", make<skornel_test_goal>);
}

}  // namespace zv
