#include "bosses/thug/install_thug_goals.h"

#include "ai/goals/goal_factory.h"

namespace zv {

void install_thug_goals() {}

}  // namespace zv
