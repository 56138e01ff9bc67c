/*
 * Looks up an action's AI and entity through its owner goal, null without one.
 */
#include "ai/actions/ai_action.h"

#include "ai/goals/ai_goal.h"

namespace zv {

ai_component* ai_action::get_ai() const { return owner != nullptr ? owner->owner : nullptr; }

entity* ai_action::get_entity() const { return owner != nullptr ? owner->get_entity() : nullptr; }

}  // namespace zv
