#include "enemies/robots/install_robot_goals.h"

#include "ai/goals/goal_factory.h"
#include "enemies/robots/bladewing_combat_goal.h"
#include "enemies/robots/generic_turret_goal.h"
#include "enemies/robots/slayer_combat_goal.h"

namespace zv {

void install_robot_goals() {
  set_goal_maker("SLAYER_COMBAT", [](ai_component* o) -> ai_goal* { return new slayer_combat_goal(o); });
  set_goal_maker("BLADEWING_COMBAT", [](ai_component* o) -> ai_goal* { return new bladewing_combat_goal(o); });
  set_goal_maker("GENERIC_TURRET", [](ai_component* o) -> ai_goal* { return new generic_turret_goal(o); });
}

}  // namespace zv
