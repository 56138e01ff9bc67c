#pragma once
// contact_constraint: the one-shot constraint that holds a body against a surface for one step:
// pushed out of the contact plane, its velocity into the plane removed and its sliding slowed by
// friction. Bodies without a physical interface of their own (and plain entities meeting a fixed
// mesh) are kept out of what they touch this way.
//
// The world owns the constraint class (it makes it, applies it once and deletes it); the entity
// system reaches it through this table, which the world fills. Main thread only.

#include <cstdint>

#include "core/math/vector3d.h"

namespace zv {

class entity;

// The constructor's arguments, in its order.
struct contact_constraint_params {
  entity* owner = nullptr;    // the entity held
  entity* second = nullptr;   // not read by the contact mode
  uint32_t word = 0;          // not read by the contact mode
  vector3d normal{0.0f, 0.0f, 1.0f};   // of the contact plane, pointing out of the surface
  vector3d second_normal{0.0f, 0.0f, 1.0f};  // not read by the contact mode
  vector3d point{0.0f, 0.0f, 0.0f};    // on the contact plane
  vector3d second_point{0.0f, 0.0f, 0.0f};   // not read by the contact mode
  int32_t mode = 2;           // only mode 2 (contact) acts
  float friction = 0.0f;      // share of the pressing speed taken off the sliding velocity
  bool one_sided = true;      // an owner already leaving the plane keeps its velocity
};

struct contact_constraint_hooks {
  // Makes the constraint of p, applies it once with the step dt and deletes it.
  void (*apply_once)(const contact_constraint_params& p, float dt) = nullptr;
};

// The installed table; its entry is null until the world installs it.
inline contact_constraint_hooks& installed_contact_constraint_hooks() {
  static contact_constraint_hooks table;
  return table;
}

}  // namespace zv
