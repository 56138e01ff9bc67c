#include "enemies/robots/install_robot_goals.h"

#include "ai/goals/goal_factory.h"

namespace zv {

void install_robot_goals() {}

}  // namespace zv
