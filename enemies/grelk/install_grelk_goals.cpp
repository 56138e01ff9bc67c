#include "enemies/grelk/install_grelk_goals.h"

#include "ai/goals/goal_factory.h"
#include "enemies/grelk/grelk_melee_test_goal.h"

namespace zv {

void install_grelk_goals() {
  set_goal_maker("GRELK_MELEE_TEST", [](ai_component* owner) -> ai_goal* { return new grelk_melee_test_goal(owner); });
}

}  // namespace zv
