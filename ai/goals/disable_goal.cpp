/*
 * Holds an AI still while its disable count is above 0: scoring reads the count, activation stops
 * movement and plays an idle pose, and deactivation clears slot 0.
 */
#include "ai/goals/disable_goal.h"

#include <limits>

#include "ai/component/ai_component.h"
#include "entity/base/entity.h"

namespace zv {

disable_goal::disable_goal(ai_component* owning_ai) : idle_goal(owning_ai) { type_name = packed_name("DISABLE"); }

ai_goal* disable_goal::clone(ai_component* new_owner) {
  auto* copy = new disable_goal(new_owner);
  copy->copy_settings(*this);
  return copy;
}

float disable_goal::compute_priority(float) {
  priority_mod = 1.0f;
  // For a float, min() is the smallest positive normal value, not the most negative, so IDLE's
  // 0.01 still beats it.
  priority = owner->disable_count > 0 ? 999.0f : std::numeric_limits<float>::min();
  return priority;
}

void disable_goal::activate() {
  active = true;
  owner->stop_moving(false);
  const bool crouched = is_crouched();
  const bool played = owner->play_anim(packed_name(crouched ? "CROUCH_IDLE" : "IDLE"), 0, play_flags, nullptr,
                                       nullptr, nullptr, nullptr, true);
  // Only a crouched AI needs this second try; a standing one has already asked for IDLE.
  if (crouched && !played) owner->play_anim(packed_name("IDLE"), 0, play_flags, nullptr, nullptr, nullptr, nullptr, true);
}

void disable_goal::deactivate() {
  if (entity* e = get_entity()) e->kill_anim(0);
  active = false;
  release_all_actions();
}

}  // namespace zv
