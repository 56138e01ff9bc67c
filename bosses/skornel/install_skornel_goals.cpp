#include "bosses/skornel/install_skornel_goals.h"

#include "ai/goals/goal_factory.h"

namespace zv {

void install_skornel_goals() {}

}  // namespace zv
