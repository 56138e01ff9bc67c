/*
 * Walks the entity list and turns gravity into one downward force per eligible body.
 */
#include "world/controllers/gravity_controller.h"

#include "core/config/startup_options.h"
#include "entity/base/entity.h"
#include "entity/components/time_interface.h"
#include "entity/physics/physical_interface.h"

namespace zv {

namespace {

bool gravity_on() {
  // With no options installed, gravity counts as on.
  return startup_options::instance == nullptr || startup_options::instance->flags[startup_flag::GRAVITY];
}

}  // namespace

void gravity_controller::frame_advance(float dt) {
  if (!gravity_on()) return;
  using pi = physical_interface;
  const vector3d no_application_point(no_point, no_point, no_point);
  for (size_t i = 0; i < entities_.size(); ++i) {
    entity* e = entities_[i];
    if (e == nullptr) continue;
    pi* body = e->physical.get();
    if (body == nullptr || (body->flags & (pi::ENABLED | pi::GRAVITY)) != (pi::ENABLED | pi::GRAVITY) ||
        e->is_stationary()) {
      continue;
    }
    if (!body->on_floor && (body->flags & pi::SKIP_GRAVITY) == 0) {
      // With multiplier 2, mass 1, scale 1 and dt 0.1 this is 1.96.
      const float s = entity_time_scale(*e) * dt * body->gravity_multiplier * body->mass * gravity;
      body->apply_force(vector3d(0.0f, -s, 0.0f), false, &no_application_point, 0);
    }
    // Reached by floor-standing bodies too, so their request lapses; bodies filtered out above
    // keep theirs.
    body->flags &= ~pi::SKIP_GRAVITY;
  }
}

}  // namespace zv
