#pragma once
// stand_in_goal: the goal of a type whose maker is not installed (only tests that leave out the
// goal's library): it carries the type name, scores 0, reads its block with the goal base's reader
// and thinks only its actions.
//
// Rules of the room: made by the goal factory only; a clone is a stand-in of the same type.

#include "ai/goals/ai_goal.h"

namespace zv {

class stand_in_goal : public ai_goal {
public:
  stand_in_goal(ai_component* owning_ai, const char* type);

  ai_goal* clone(ai_component* new_owner) override;
  float compute_priority(float dt) override {
    priority = 0.0f;
    return priority;
  }
};

}  // namespace zv
