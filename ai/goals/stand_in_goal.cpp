#include "ai/goals/stand_in_goal.h"

#include <cstring>

#include "core/base/error_report.h"

namespace zv {

stand_in_goal::stand_in_goal(ai_component* owning_ai, const char* type) : ai_goal(owning_ai) {
  type_name = packed_name(type);
  for (const char* retired : {"SLUGGER", "MOVING_SHOOTER", "MOVING_SHOOTER2", "CAMPER"}) {
    if (std::strcmp(type, retired) == 0) {
      warningf("%s ai goal is no longer valid, use COMMANDO or ask for new AI", retired);
    }
  }
}

ai_goal* stand_in_goal::clone(ai_component* new_owner) {
  auto* copy = new stand_in_goal(new_owner, "NONE");
  copy->type_name = type_name;
  copy->priority_mod = priority_mod;
  return copy;
}

}  // namespace zv
