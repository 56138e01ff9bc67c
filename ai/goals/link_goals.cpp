/*
 * Keeps an AI still while another one has hold of it, as the driver of a vehicle or the carrier of
 * a body. The constructors ask the owner for the link, compute_priority reads that link, and
 * activate and deactivate stop the AI and bracket the time with REACTION_RUNNING. The link is
 * owned by the AI, so clones carry over only priority_mod.
 */
#include "ai/goals/link_goals.h"

#include "ai/component/ai_component.h"
#include "ai/goals/goal_bits.h"
#include "ai/links/grapple_link.h"
#include "entity/base/entity.h"

namespace zv {

namespace {

void set_flag(ai_component& ai, uint32_t bit, bool on) { ai.flags = on ? ai.flags | bit : ai.flags & ~bit; }

}  // namespace

// --- VEHICLE ----------------------------------------------------------------------------------------

vehicle_goal::vehicle_goal(ai_component* owning_ai) : ai_goal(owning_ai) {
  type_name = packed_name("VEHICLE");
  if (owner != nullptr) owner->ensure_vehicle_link();
}

ai_goal* vehicle_goal::clone(ai_component* new_owner) {
  auto* copy = new vehicle_goal(new_owner);
  copy->priority_mod = priority_mod;
  return copy;
}

float vehicle_goal::compute_priority(float) {
  // A vehicle without a link or without a driver scores 0, so the goal ends once the driver is
  // gone.
  const vehicle_link_record* link = owner->vehicle_link;
  return priority = link != nullptr && link->driver != nullptr ? driven_priority : 0.0f;
}

void vehicle_goal::activate() {
  active = true;
  set_flag(*owner, goal_bits::REACTION_RUNNING, true);
  owner->stop_moving(true);
}

void vehicle_goal::deactivate() {
  set_flag(*owner, goal_bits::REACTION_RUNNING, false);
  active = false;
  release_all_actions();
}

// --- GRAPPLE ----------------------------------------------------------------------------------------

grapple_goal::grapple_goal(ai_component* owning_ai) : ai_goal(owning_ai) {
  type_name = packed_name("GRAPPLE");
  if (owner != nullptr) owner->ensure_grapple_link();
}

ai_goal* grapple_goal::clone(ai_component* new_owner) {
  auto* copy = new grapple_goal(new_owner);
  copy->priority_mod = priority_mod;
  return copy;
}

float grapple_goal::compute_priority(float) { return priority = owner->is_held() ? held_priority : 0.0f; }

void grapple_goal::activate() {
  active = true;
  owner->stop_moving(true);
  // Read before the next line clears the bit, or deactivate would have nothing true to put back.
  saved_flag9 = (owner->flags & goal_bits::WOUNDS_ALLOWED) != 0;
  set_flag(*owner, goal_bits::WOUNDS_ALLOWED, false);
  set_flag(*owner, goal_bits::REACTION_RUNNING, true);
}

void grapple_goal::deactivate() {
  // When the carrier has already let go, carried_by must not be followed, so signal and release
  // both depend on is_held.
  if (owner->is_held()) {
    if (owner->owner != nullptr) owner->owner->raise_signal(entity::PUT_DOWN);
    grapple_release(*owner->grapple_link->carried_by, true, false);
  }
  set_flag(*owner, goal_bits::WOUNDS_ALLOWED, saved_flag9);
  set_flag(*owner, goal_bits::REACTION_RUNNING, false);
  active = false;
  release_all_actions();
}

}  // namespace zv
