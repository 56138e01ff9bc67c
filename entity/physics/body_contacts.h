#pragma once
// Body contacts: after the bodies of a frame have moved, the world's collision pass tests pairs of
// entities and hands every pair that touches to resolve_contact_pair, which separates them.
//
// Rules of the room:
// - A pair in which one entity counts as a fixed mesh (is_fixed_mesh) moves only the other, the
//   mover, out of the mesh (resolve_mesh_contact); any other pair is pushed apart by mass
//   (resolve_body_contact): the lighter body moves further, a fixed body (stationary, without a
//   physical interface, or IMMOVABLE) not at all.
// - Bodies move only through the capsule solver (physical_interface::collide); a body standing on
//   the floor is never pushed down. An entity without a physical interface is held by a one-shot
//   contact constraint of the world instead (world/contact_constraint.h).
// - A pushed body records the contact normal and PUSHED; the pair's resolution then turns PUSHED
//   into TOUCHED and COLLIDED, removes the velocity along the normal and notes a touched capsule.
// - Main thread only.

#include <span>

#include "core/math/po.h"
#include "core/math/vector3d.h"

namespace zv {

class entity;

// One contact of a pair as the world's pair test delivers it. For a pair with a fixed mesh the
// point and normals are in the mesh's own frame, else in world space.
struct body_contact {
  vector3d point;
  vector3d normal;
  vector3d second_normal;  // the other entity's; not read here
};

// A mesh geometry that is inactive, of flavor ENTITY, stationary or IMMOVABLE.
bool is_fixed_mesh(entity& e);

// Pushes two bodies apart along each contact in turn, measured again after every push.
void resolve_body_contact(entity& a, entity& b, float dt, std::span<const body_contact> contacts);

// Moves mover out of a fixed mesh placed by placement (world space), given the capsule's base
// point in world space. True when the contact counts (mover pushed, held, or found standing on the
// mesh); false when there is nothing to resolve.
bool resolve_mesh_contact(entity& mover, float dt, const po& placement, const vector3d& capsule_base,
                          std::span<const body_contact> contacts);

// The whole resolution of one touching pair as the world's pair pass runs it: PUSHED cleared on
// both, the normals of each contact exchanged when second is the fixed mesh (so the resolution
// gets the mesh's normal towards the mover), the resolution above,
// then the aftermath on each pushed body. capsule_base is the world-space base point of the capsule
// of the pair. True when the pair counts as touching.
bool resolve_contact_pair(entity& first, entity& second, float dt, std::span<body_contact> contacts,
                          const vector3d& capsule_base);

// The distance the contact code measures between two entities' geometries: 9999 when either has
// none; otherwise between their positions, or between the two capsules' core segments when both
// are capsules whose bounding spheres overlap. difference (may be null) receives a's position
// minus b's.
float colgeom_distance(entity& a, entity& b, vector3d* difference = nullptr);

}  // namespace zv
