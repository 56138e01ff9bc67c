#pragma once
// The segment against one entity, as the level geometry's floor searches call it.
//
// The world's collision code (the segment against an entity's bounding sphere and collision
// geometry) sits above the terrain, so the floor searches reach it through this table, which the
// collision code fills. Main thread only.

#include "core/math/vector3d.h"

namespace zv {

class entity;

struct entity_segment_queries {
  // True when the segment from start to end hits the entity, with the hit point and the surface
  // normal there; extra_radius widens the entity, one_sided skips surfaces facing away.
  bool (*segment_entity_test)(const vector3d& start, const vector3d& end, entity* e, vector3d& hit_point,
                              vector3d& hit_normal, float extra_radius, bool one_sided) = nullptr;
};

// The installed table; its entry is null until the collision code installs it.
inline entity_segment_queries& installed_entity_segment_queries() {
  static entity_segment_queries table;
  return table;
}

}  // namespace zv
