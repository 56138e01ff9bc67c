#pragma once
// The enabling goal of a link: the AI's first goal of the type, with a priority_mod above 0.
// For ai/links only.

#include "ai/component/ai_component.h"
#include "ai/goals/ai_goal.h"

namespace zv {

inline bool has_enabling_goal(const ai_component& ai, const char* type) {
  const ai_goal* g = ai.find_goal(packed_name(type));
  return g != nullptr && g->priority_mod > 0.0f;
}

}  // namespace zv
