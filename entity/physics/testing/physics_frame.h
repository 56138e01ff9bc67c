#pragma once
// The physics of one world frame for a list of bodies, in the world's order, for tests and
// benchmarks that run bodies without the world's frame: the gravity controller's pull, each body's
// step with its time-scaled dt and its stationary velocity, then the collision pass's capsule
// placement and floor update and the horizontal stop of every body that was not launched. Bodies
// are not paired with each other (no contact passes) and regions are not refiled.

#include <span>

#include "entity/base/entity.h"
#include "entity/components/time_interface.h"
#include "entity/physics/physical_interface.h"
#include "world/collision/capsule_colgeom.h"

namespace zv::testing_support {

inline void run_physics_frame(std::span<entity* const> bodies, float dt) {
  using pi = physical_interface;
  for (entity* e : bodies) {
    pi* b = e->physical.get();
    if (b == nullptr || (b->flags & (pi::ENABLED | pi::GRAVITY)) != (pi::ENABLED | pi::GRAVITY) || e->is_stationary())
      continue;
    if (!b->on_floor && !(b->flags & pi::SKIP_GRAVITY))
      b->apply_force(vector3d(0.0f, -(entity_time_scale(*e) * dt * b->gravity_multiplier * b->mass * 9.8f), 0.0f), false);
    b->flags &= ~pi::SKIP_GRAVITY;
  }
  for (entity* e : bodies) {
    pi* b = e->physical.get();
    if (b == nullptr) continue;
    const float step = entity_time_scale(*e) * dt;
    b->flags &= ~(pi::TOUCHED | pi::COLLIDED);
    b->touched_entity = nullptr;
    if ((b->flags & pi::ENABLED) && !(b->flags & pi::SUSPENDED)) b->frame_advance(step);
    b->update_stationary_velocity(step);
  }
  for (entity* e : bodies) {
    pi* b = e->physical.get();
    const colgeom* g = e->get_colgeom();
    if (g == nullptr || g->get_type() != colgeom::CAPSULE || (e->flag_word2 & F2_IN_SCENE_ANIM)) continue;
    e->update_colgeom_po(nullptr);
    if (b != nullptr && (b->flags & pi::ENABLED) && !(b->flags & pi::SUSPENDED)) b->update_floor(false);
  }
  for (entity* e : bodies) {
    pi* b = e->physical.get();
    if (b == nullptr || (e->flag_word2 & F2_IN_SCENE_ANIM) || (b->flags & pi::LAUNCHED)) continue;
    b->velocity.x = 0.0f;
    b->velocity.z = 0.0f;
  }
}

}  // namespace zv::testing_support
