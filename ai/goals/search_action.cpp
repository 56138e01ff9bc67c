/*
 * Runs two countdowns: time_left ends the action, and glance_timer triggers a new look-at order
 * each time it runs out. The first glance comes from start, so the head turns at once, and stop
 * gives the order back.
 */
#include "ai/goals/search_action.h"

#include <cmath>

#include "ai/component/ai_component.h"
#include "core/base/random.h"
#include "entity/base/entity.h"

namespace zv {

void search_action::start() {
  ai_action::start();
  time_left = duration;
  glance();
}

void search_action::glance() {
  // Set before the null checks, so a missing AI or entity waits a full interval too.
  glance_timer = glance_time;
  ai_component* ai = get_ai();
  entity* e = get_entity();
  if (ai == nullptr || e == nullptr) return;
  // Up to 60 degrees either side of the way it faces.
  const float a = 1.0472f * zv_rand_signed();
  const vector3d z = e->get_abs_po()->get_z_facing(), x = e->get_abs_po()->get_x_facing();
  const vector3d along = z * std::cos(a) + x * std::sin(a);
  ai->look_at_point(e->get_abs_position() + along * glance_distance, false);
}

bool search_action::update(float dt) {
  time_left -= dt;
  // Checked before glancing, so no new order is given on the final update; 4 seconds give glances
  // at about 0, 1.5 and 3.
  if (time_left <= 0.0f) return true;
  glance_timer -= dt;
  if (glance_timer <= 0.0f) glance();
  return false;
}

void search_action::stop() {
  if (ai_component* ai = get_ai(); ai != nullptr) ai->stop_look_at();
  ai_action::stop();
}

}  // namespace zv
