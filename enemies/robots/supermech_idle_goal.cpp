/*
 * Refreshes the last-placement records of the entity, and of its members when it is a
 * conglomerate, before the idle goal does the scoring.
 */
#include "enemies/robots/supermech_idle_goal.h"

#include "entity/base/entity.h"
#include "entity/kinds/conglomerate.h"

namespace zv {

ai_goal* supermech_idle_goal::clone(ai_component* new_owner) {
  auto* g = new supermech_idle_goal(new_owner);
  g->copy_settings(*this);
  return g;
}

void supermech_idle_goal::update_timers(float) {
  entity* e = get_entity();
  if (e == nullptr) return;
  e->update_last_po();
  if (!e->is_a_conglomerate()) return;
  for (entity* member : static_cast<conglomerate*>(e)->members) {
    if (member != nullptr) member->update_last_po();
  }
}

float supermech_idle_goal::compute_priority(float dt) {
  // The qualified call skips virtual dispatch, so a subclass's own update_timers would not run
  // here.
  supermech_idle_goal::update_timers(dt);
  return idle_goal::compute_priority(dt);
}

}  // namespace zv
