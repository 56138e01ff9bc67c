#include "bosses/venkar/install_venkar_goals.h"

#include "ai/goals/goal_factory.h"
#include "bosses/venkar/venkar_goals.h"

namespace zv {

namespace {

template <class Goal>
ai_goal* make(ai_component* owner) {
  return new Goal(owner);
}

}  // namespace

void install_venkar_goals() {
  set_goal_maker("VENKAR_COMBAT", make<venkar_combat_goal>);
  set_goal_maker("VENKAR_HIDE", make<venkar_hide_goal>);
  set_goal_maker("VENKAR_TEST", make<venkar_test_goal>);
}

}  // namespace zv
