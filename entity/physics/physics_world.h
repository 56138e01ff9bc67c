#pragma once
// What the physics asks of the running level, in one place: the world and its terrain (either may
// be missing: without a world nothing blocks and nothing is found), the time step of the landing
// nudges, and where a body is put back when the solver or the floor moves it.

#include "core/math/po.h"
#include "entity/base/entity.h"
#include "world/level_space.h"
#include "world/level_world.h"

namespace zv::physics_detail {

inline level_world* world() { return level_world::instance; }
inline level_terrain* terrain() { return level_world::instance != nullptr ? level_world::instance->get_terrain() : nullptr; }

// The region entry of p, or null (also without a terrain).
inline level_region_entry* region_at(const vector3d& p) {
  level_terrain* t = terrain();
  return t != nullptr ? t->find_region_entry(p) : nullptr;
}

// A segment query on the running world; false without one.
inline bool segment_query(const vector3d& start, const vector3d& end, level_region_entry* entry, uint32_t filter,
                          vector3d& hit_point, vector3d& hit_normal, entity** hit_entity = nullptr) {
  level_world* w = world();
  return w != nullptr && w->world_segment_query(start, end, entry, filter, hit_point, hit_normal, nullptr, hit_entity);
}

// The time a landing nudge moves by: the entity's time scale times the world's frame step.
float nudge_time(const entity& e);

// abs becomes e's absolute po: carried into the parent's frame when e has one, set as the relative
// po (family marked, po_changed).
void place_absolute(entity& e, const po& abs);

// e's absolute po with its position replaced.
inline po moved_po(entity& e, const vector3d& position) {
  po p = *e.get_abs_po();
  p.set_position(position);
  return p;
}

}  // namespace zv::physics_detail
