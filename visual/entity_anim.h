#pragma once
// entity_anim: an animation playing on an entity (single or a blended pair), as the entity system
// and its physics see it. The animation subsystem builds the real one and derives it from this.
//
// Rules of the room:
// - An instance drives the bones of one entity family; its first track is the root track, which
//   moves the node it is bound to as a whole.
// - The entity's animation slots hold instances; a slot counts as playing only while its instance
//   is attached (entity::get_anim answers null otherwise).
// - Main thread only.

#include "core/math/vector3d.h"

namespace zv {

class entity;

class entity_anim {
public:
  entity_anim() = default;
  entity_anim(const entity_anim&) = delete;
  entity_anim& operator=(const entity_anim&) = delete;
  virtual ~entity_anim() = default;

  // True when e is the node that the first (root) track drives.
  virtual bool is_root(const entity* e) const = 0;
  // Evaluates the root track (and a blend partner's) at the current time into the driven entity's
  // po, so that root motion relative to a new parent is taken in the new frame.
  virtual void update_root() = 0;
  // When the root track is active and can be evaluated: its position at the current time into
  // position; otherwise position stays as it was.
  virtual void get_root_position(vector3d& position) = 0;
  // Bit 0 of the state byte: the instance is set up and running.
  virtual bool is_active() const = 0;

  // Height of the body's origin above its feet in the animation's units; above 0 only for an
  // animation that carries one.
  float floor_offset = 0.0f;
};

}  // namespace zv
