#pragma once
// colgeom: the collision shape an entity may carry (a vertical capsule for characters, a triangle
// mesh for props and level pieces), as the entity system drives it. The world's collision code
// builds the kinds and their tests; entities only place, scale, ask and delete them.
//
// Rules of the room:
// - The shape is defined in its owner's frame; transform caches its world-space form for one
//   placement and sets `transformed`, which the owner clears when it moves, so the next
//   preparation transforms again.
// - An entity owns its geometry and deletes it with itself, except a mesh shared through the
//   entity's collision cache (flag word 1 bit 29), which the cache counts and deletes.
// - Main thread only.

#include <cstdint>

#include "core/math/po.h"
#include "core/math/vector3d.h"

namespace zv {

class entity;

class colgeom {
public:
  enum : int { CAPSULE = 1, MESH = 2 };

  explicit colgeom(entity* geometry_owner) : owner(geometry_owner) {}
  colgeom(const colgeom&) = delete;
  colgeom& operator=(const colgeom&) = delete;
  virtual ~colgeom() = default;

  // 1 capsule, 2 mesh; callers treat any other code as a shape they cannot test.
  virtual int get_type() const = 0;
  // Caches the world-space form for the owner placed at p and sets transformed.
  virtual void transform(const po& p) = 0;
  // Scales the world-space size (the capsule's radius).
  virtual void set_scale(float factor) = 0;
  // The point of the shape farthest against direction (the lowest point for an upward direction).
  virtual void support_point(vector3d& out, const vector3d& direction) = 0;
  virtual bool collides_with_entities() const = 0;
  virtual bool collides_with_cameras() const = 0;
  virtual bool collides_with_characters() const = 0;
  virtual bool collides_with_terrain() const = 0;

  entity* owner;             // not owned
  bool transformed = false;  // the world-space form matches the owner's last placement
};

class capsule_colgeom : public colgeom {
public:
  using colgeom::colgeom;
  // The capsule in its owner's frame: the centres of its two end spheres and its radius.
  vector3d base_point{0.0f, 0.0f, 0.0f};
  vector3d end_point{0.0f, 0.0f, 0.0f};
  float radius = 0.0f;
};

class mesh_colgeom : public colgeom {
public:
  using colgeom::colgeom;
  enum : uint32_t { COLLIDES_WITH_ENTITIES = 0x4, COLLIDES_WITH_CAMERA = 0x8 };
  uint32_t flags = 0;
};

}  // namespace zv
