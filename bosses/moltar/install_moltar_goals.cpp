#include "bosses/moltar/install_moltar_goals.h"

#include "ai/goals/goal_factory.h"

namespace zv {

void install_moltar_goals() {}

}  // namespace zv
