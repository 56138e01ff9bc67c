#pragma once
// The floor under a point: the highest walkable floor within reach below it, from the level's BSP
// tree and from the entities of the point's region.
//
// Rules of the room:
// - A floor is looked for from 0.1 above the point down to 6 units below that start; a surface is a
//   floor for find_elevation when its normal's y is at least 0.7. Without one the height is -10000
//   and the normal (0, 1, 0).
// - Entities are tested through the collision code's segment test (world/collision/
//   segment_entity_test.h), one-sided and without extra radius: the region's walkable entities,
//   then its static entities whose box holds the start strictly in x and z.
// - The entity that carried the last floor either search found is kept in last_floor_entity (by
//   handle: it reads null once that entity has gone), cleared at the start of each search. Main
//   thread only.

#include "core/math/vector3d.h"
#include "entity/base/entity_handle.h"

namespace zv {

class entity;
class terrain;
struct sector;

inline constexpr float no_floor = -10000.0f;

// The last entity either floor search took as the floor, or null.
extern entity_handle last_floor_entity;

// The height of the highest floor under point; floor_normal gets its normal. s is the point's
// sector when the caller knows it (else it is looked up from the start; in solid space there is no
// floor). floor_entity (may be null) gets the entity carrying the floor, or null.
float find_elevation(terrain& t, const vector3d& point, vector3d& floor_normal, const sector* s,
                     entity** floor_entity);
// The nearest surface under start along -up within 6 units, whatever its slope, from the tree and
// from the region's collision entities that are not capsules; point gets it (or (-10000, -10000,
// -10000)) and up its normal when there is one. s and floor_entity as for find_elevation.
void find_floor_point(terrain& t, vector3d& point, const vector3d& start, vector3d& up, const sector* s,
                      entity** floor_entity);

}  // namespace zv
