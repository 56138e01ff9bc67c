#pragma once
// capsule_colgeom: the collision shape of characters: the points within a radius of the segment
// from a base point to an end point, kind 1 of colgeom.
//
// Rules of the room:
// - The definition (base, end, radius: the seven floats the entity file's collision_data: section
//   and the capsule alteration write as one block) is in the owner's frame; transform caches the
//   world form, set_scale scales only the world radius.
// - A new capsule is sized from its owner's radius r: base r/8 above the owner's origin, end r/2
//   above the base, radius r/4, upright along the world y axis whatever the owner's orientation.
// - Copies for another entity get that entity's default capsule; only the two collide flags carry.

#include <algorithm>

#include "world/collision/colgeom.h"

namespace zv {

// A capsule in its owner's frame.
struct capsule_definition {
  vector3d base;
  vector3d end;
  float radius;
};

class capsule_colgeom : public colgeom {
public:
  // The default capsule of the owner's radius (zero without an owner). The offset is taken from
  // the owner's origin, not its world position, so an owner placed away from the origin does not
  // get its position counted twice when the capsule is transformed. Until its first transform the
  // world form stands upright on the owner's position, so queries find it where the owner is.
  explicit capsule_colgeom(entity* geometry_owner) : colgeom(geometry_owner) {
    const float r = geometry_owner != nullptr ? geometry_owner->get_radius() : 0.0f;
    base_point = vector3d(0.0f, r / 8.0f, 0.0f);
    end_point = base_point + vector3d(0.0f, r / 2.0f, 0.0f);
    radius = r / 4.0f;
    const vector3d at = geometry_owner != nullptr ? geometry_owner->get_abs_position() : zero_vector;
    world_base = at + base_point;
    world_end = at + end_point;
    world_radius = radius;
  }

  colgeom* clone(entity* new_owner) const override {
    auto* c = new capsule_colgeom(new_owner);
    c->character_collide = character_collide;
    c->terrain_collide = terrain_collide;
    return c;
  }
  void transform(const po& p) override {
    transformed = true;
    world_base = p.xform_point(base_point);
    world_end = p.xform_point(end_point);
    world_radius = radius;
    trailing_point = zero_vector;
  }
  void set_scale(float s) override { world_radius = s * radius; }
  // Places both ends by `to`, then takes the end that leads the owner's motion back to `from`: the
  // world form covers the whole move, and the trailing point is the end left behind.
  void sweep_transform(const po& from, const po& to, float) override {
    transformed = true;
    world_base = to.xform_point(base_point);
    world_end = to.xform_point(end_point);
    world_radius = radius;
    vector3d v = zero_vector;
    if (owner != nullptr) owner->get_velocity(v);
    if (vector3d_dot(world_end - world_base, v) > 0.0f) {
      world_end = from.xform_point(end_point);
      trailing_point = world_base;
    } else {
      world_base = from.xform_point(base_point);
      trailing_point = world_end;
    }
  }
  float get_radius() const override { return (world_base - world_end).length() + world_radius; }
  float get_core_radius() const override { return world_radius; }
  void compute_mass_properties(entity*, float) override {}
  // The definition's radius, not the scaled world radius, so a scale leaves the point alone.
  void support_point(vector3d& out, const vector3d& direction) override {
    vector3d u = direction;
    if (u.length2() > 1e-10f) u = u * (1.0f / u.length());
    const float eb = vector3d_dot(world_base, direction);
    const float ee = vector3d_dot(world_end, direction);
    if (eb < ee) {
      out = world_base - u * radius;
    } else if (eb > ee) {
      out = world_end - u * radius;
    } else {
      out = (world_base + world_end) * 0.5f - u * radius;
    }
  }
  void get_bbox_min(vector3d& out) const override {
    out = vector3d(std::min(world_base.x, world_end.x) - world_radius, std::min(world_base.y, world_end.y) - world_radius,
                   std::min(world_base.z, world_end.z) - world_radius);
  }
  void get_bbox_max(vector3d& out) const override {
    out = vector3d(std::max(world_base.x, world_end.x) + world_radius, std::max(world_base.y, world_end.y) + world_radius,
                   std::max(world_base.z, world_end.z) + world_radius);
  }
  int get_type() const override { return CAPSULE; }
  bool collides_with_characters() const override { return character_collide; }
  bool collides_with_terrain() const override { return terrain_collide; }
  void set_character_collide(bool on) override { character_collide = on; }
  void set_terrain_collide(bool on) override { terrain_collide = on; }
  // The capsule's own last operation; nothing.
  virtual void capsule_reserved() {}

  capsule_definition get_definition() const { return {base_point, end_point, radius}; }
  void set_definition(const capsule_definition& d) {
    base_point = d.base;
    end_point = d.end;
    radius = d.radius;
  }

  vector3d base_point;
  vector3d end_point;
  float radius;
  vector3d world_base;
  vector3d world_end;
  float world_radius;
  vector3d trailing_point{0.0f, 0.0f, 0.0f};
  bool character_collide = true;
  bool terrain_collide = true;
};

}  // namespace zv
