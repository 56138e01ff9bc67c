#include "bosses/venkar/install_venkar_goals.h"

#include "ai/goals/goal_factory.h"

namespace zv {

void install_venkar_goals() {}

}  // namespace zv
