#include "bosses/thrummer/install_thrummer_goals.h"

#include "ai/goals/goal_factory.h"

namespace zv {

void install_thrummer_goals() {}

}  // namespace zv
