#pragma once
// colgeom: the collision shape an entity may carry: a vertical capsule for characters
// (capsule_colgeom.h) or a triangle mesh read from a collision mesh file for props and level pieces
// (mesh_colgeom.h).
//
// Rules of the room:
// - The shape is defined in its owner's frame; transform caches its world-space form for one
//   placement and sets `transformed`, which the owner clears when it moves, so the next
//   preparation transforms again. A mesh keeps no world-space form: the queries place it with the
//   querying entity's own po.
// - An entity keeps at most one geometry and deletes it with itself, except a mesh shared through
//   the collision bank (entity flag word 1 bit 29), which the bank counts and deletes.
// - Every test dispatches on get_type (1 capsule, 2 mesh) and treats any other code as a shape it
//   cannot test.
// - The kinds are header-only apart from the mesh file loader, so the entity system (below this
//   library) can make, copy and ask them.
// - Main thread only.

#include "core/math/po.h"
#include "core/math/vector3d.h"
#include "entity/base/entity.h"

namespace zv {

class colgeom {
public:
  enum : int { CAPSULE = 1, MESH = 2 };

  explicit colgeom(entity* geometry_owner) : owner(geometry_owner) {}
  colgeom(const colgeom&) = delete;
  colgeom& operator=(const colgeom&) = delete;
  virtual ~colgeom() = default;

  // A geometry of the same kind and definition for new_owner (an entity copied from a prototype
  // whose geometry is not shared).
  virtual colgeom* clone(entity* new_owner) const = 0;
  // Caches the world-space form for the owner placed at p and sets transformed.
  virtual void transform(const po& p) { transformed = true; }
  // Scales the world-space size (the capsule's radius).
  virtual void set_scale(float factor) {}
  // Not used by the game; nothing in every kind.
  virtual void reserved_op(float, float, float, float, float) {}
  // A world-space form stretched over a motion from one placement to another (capsule only).
  virtual void sweep_transform(const po& from, const po& to, float ignored) {}
  // A radius about get_center that encloses the world-space shape; the queries cull with it.
  virtual float get_radius() const { return owner != nullptr ? owner->get_radius() : 0.0f; }
  // The capsule's tube radius; other kinds answer get_radius.
  virtual float get_core_radius() const { return get_radius(); }
  // The owner's position, not the middle of the shape (zero once a shared mesh lost its owner).
  virtual vector3d get_center() const { return owner != nullptr ? owner->get_abs_position() : zero_vector; }
  // The entity's mass from the shape (mesh only); the game does not call it.
  virtual void compute_mass_properties(entity* e, float density) {}
  // The point of the shape farthest against direction (the lowest point for an upward direction).
  virtual void support_point(vector3d& out, const vector3d& direction) = 0;
  // An axis-aligned box around the shape (capsule: world space; mesh: its own frame).
  virtual void get_bbox_min(vector3d& out) const { out = zero_vector; }
  virtual void get_bbox_max(vector3d& out) const { out = zero_vector; }
  virtual vector3d get_offset() const { return zero_vector; }
  virtual int get_type() const = 0;
  virtual bool reserved_query() const { return false; }
  virtual bool collides_with_entities() const { return true; }
  virtual bool collides_with_cameras() const { return false; }
  virtual bool collides_with_characters() const { return true; }
  virtual bool collides_with_terrain() const { return true; }
  // The collision_data: keys of the entity file (a capsule keeps them; a mesh ignores them).
  virtual void set_character_collide(bool on) {}
  virtual void set_terrain_collide(bool on) {}

  entity* owner;             // not owned
  bool transformed = false;  // the world-space form matches the owner's last placement
};

}  // namespace zv
