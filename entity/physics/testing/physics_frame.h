#pragma once
// The physics of one world frame for a list of bodies, in the world's order, for tests and
// benchmarks that run bodies without the world's frame: the gravity controller's pull, each body's
// step with its time-scaled dt and its stationary velocity, then the collision pass's capsule
// placement and floor update, the contacts between capsule bodies when asked for, and the
// horizontal stop of every body that was not launched. Regions are not refiled.

#include <algorithm>
#include <span>
#include <vector>

#include "entity/base/entity.h"
#include "entity/components/time_interface.h"
#include "entity/physics/body_contacts.h"
#include "entity/physics/physical_interface.h"
#include "world/collision/capsule_colgeom.h"
#include "world/collision/pair_contacts.h"

namespace zv::testing_support {

// Every pair of capsule bodies (collisions on) whose bounding spheres overlap, tested and resolved
// as the world's pair pass does it (colgeom_pair_contacts with the pair's relative velocity, then
// resolve_contact_pair with the first capsule's base), each pair once, the earlier body of the list
// first. The candidates come from one sweep along x over the spheres as they stood at the start,
// their z extents overlapping too; a pair pushed together by another pair's push meets in the next
// frame. Answers the pairs that
// touched.
inline int run_body_pairs(std::span<entity* const> bodies, float dt) {
  struct extent {
    float lo, hi;      // along x
    float z_lo, z_hi;  // along z, to pass over most of the pairs the sweep along x leaves
    size_t index;
  };
  std::vector<extent> order;
  for (size_t i = 0; i < bodies.size(); ++i) {
    entity* e = bodies[i];
    const colgeom* g = e->get_colgeom();
    if (g == nullptr || g->get_type() != colgeom::CAPSULE || !e->are_collisions_enabled() ||
        (e->flag_word2 & F2_IN_SCENE_ANIM)) {
      continue;
    }
    const vector3d c = g->get_center();
    const float r = g->get_radius();
    order.push_back({c.x - r, c.x + r, c.z - r, c.z + r, i});
  }
  std::sort(order.begin(), order.end(),
            [](const extent& a, const extent& b) { return a.lo != b.lo ? a.lo < b.lo : a.index < b.index; });
  contact_lists& lists = pair_contact_lists();
  std::vector<body_contact> contacts;
  int touched = 0;
  for (size_t i = 0; i < order.size(); ++i) {
    for (size_t j = i + 1; j < order.size() && order[j].lo < order[i].hi; ++j) {
      if (!(order[j].z_lo < order[i].z_hi && order[i].z_lo < order[j].z_hi)) continue;
      entity* a = bodies[std::min(order[i].index, order[j].index)];
      entity* b = bodies[std::max(order[i].index, order[j].index)];
      vector3d va, vb;
      a->get_velocity(va);
      b->get_velocity(vb);
      lists.clear();
      if (!colgeom_pair_contacts(a->get_colgeom(), b->get_colgeom(), lists, pair_scan_all, va - vb)) continue;
      contacts.clear();
      for (size_t k = 0; k < lists.size(); ++k) contacts.push_back({lists.points[k], lists.normals_ab[k], lists.normals_ba[k]});
      const vector3d base = static_cast<const capsule_colgeom*>(a->get_colgeom())->world_base;
      if (resolve_contact_pair(*a, *b, dt, contacts, base)) ++touched;
      a->update_colgeom_po(nullptr);
      b->update_colgeom_po(nullptr);
    }
  }
  lists.clear();
  return touched;
}

// With pair_bodies, answers the pairs that touched (run_body_pairs); else 0.
inline int run_physics_frame(std::span<entity* const> bodies, float dt, bool pair_bodies = false) {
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
  const int touched = pair_bodies ? run_body_pairs(bodies, dt) : 0;
  for (entity* e : bodies) {
    pi* b = e->physical.get();
    if (b == nullptr || (e->flag_word2 & F2_IN_SCENE_ANIM) || (b->flags & pi::LAUNCHED)) continue;
    b->velocity.x = 0.0f;
    b->velocity.z = 0.0f;
  }
  return touched;
}

}  // namespace zv::testing_support
