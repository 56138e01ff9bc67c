#include "enemies/grelk/install_grelk_goals.h"

#include "ai/goals/goal_factory.h"

namespace zv {

void install_grelk_goals() {}

}  // namespace zv
