#include "bosses/helicopter/install_helicopter_goals.h"

#include "ai/goals/goal_factory.h"

namespace zv {

void install_helicopter_goals() {}

}  // namespace zv
