#pragma once
// contact_constraint: the one-shot constraint a body is held by for one step against a surface it
// touches (world/contact_constraint.h gives the parameters and the table the entity system calls).
//
// Rules of the room:
// - Only the contact mode (2) acts: the owner is pushed out along the plane's normal until its
//   collision shape's support point is on the plane, and the part of its velocity into the plane is
//   removed; the sliding part is slowed by friction in proportion to the pressing speed and to how
//   flat the plane is (|n.y|), and becomes 0 when friction would turn it back.
// - One-sided: an owner already leaving the plane keeps its velocity (the constraint reports that it
//   is separating).
// - The owner is moved through its relative po (its parent's frame under a parent); its collision
//   shape follows, and its physical interface (when it has one) takes the new velocity.
// - Main thread only.

#include "world/contact_constraint.h"

namespace zv {

class contact_constraint {
public:
  explicit contact_constraint(const contact_constraint_params& params) : p_(params) {}
  contact_constraint(const contact_constraint&) = delete;
  contact_constraint& operator=(const contact_constraint&) = delete;
  virtual ~contact_constraint() = default;

  virtual void apply(float dt);

  bool is_separating() const { return separating_; }

private:
  contact_constraint_params p_;
  bool separating_ = false;
};

// Fills world/contact_constraint.h's table with the constraint above (made, applied once and
// deleted per call).
void install_contact_constraint();

}  // namespace zv
