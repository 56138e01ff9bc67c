/*
 * Builds a goal that does nothing of its own but keeps the type name it was asked for.
 */
#include "ai/goals/stand_in_goal.h"

namespace zv {

stand_in_goal::stand_in_goal(ai_component* owning_ai, const char* type) : ai_goal(owning_ai) {
  type_name = packed_name(type);
}

ai_goal* stand_in_goal::clone(ai_component* new_owner) {
  // "NONE" only satisfies the constructor; the next line replaces it.
  auto* copy = new stand_in_goal(new_owner, "NONE");
  copy->type_name = type_name;
  copy->priority_mod = priority_mod;
  return copy;
}

}  // namespace zv
