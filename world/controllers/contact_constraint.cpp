/*
 * Corrects one body against one contact plane in a single call, working out position and then
 * velocity before writing either back. The push-out applies even to a separating body, which only
 * skips the velocity change. The hook runs this on a local constraint, so the separating state
 * ends with the call.
 */
#include "world/controllers/contact_constraint.h"

#include <cmath>

#include "entity/base/entity.h"
#include "entity/base/link_interface.h"
#include "entity/physics/physical_interface.h"
#include "world/collision/colgeom.h"

namespace zv {

namespace {

constexpr int contact_mode = 2;
constexpr float pressing_bias = 0.1f;

}  // namespace

void contact_constraint::apply(float) {
  separating_ = false;
  if (p_.mode != contact_mode || p_.owner == nullptr) return;
  entity& owner = *p_.owner;
  const vector3d& n = p_.normal;

  vector3d v;
  owner.get_velocity(v);
  vector3d position = owner.get_abs_position();
  vector3d support = position;
  // Without a collision shape, support stays at the entity's own position.
  if (colgeom* g = owner.prepare_colgeom(nullptr, 1.0f)) g->support_point(support, n);
  const float depth = vector3d_dot(p_.point - support, n);
  if (depth > 0.0f) position += n * depth;

  // Positive when moving into the plane: v (0,-2,0) against n (0,1,0) gives 2.
  const float vn = -vector3d_dot(v, n);
  if (p_.one_sided && vn < 0.0f) {
    separating_ = true;
  } else {
    // The sliding velocity keeps its speed; friction takes (|vn| + 0.1) x factor x |n.y| off it.
    const vector3d sliding = v + n * vn;
    vector3d along = sliding;
    along.normalize();
    vector3d friction = along * -((std::fabs(vn) + pressing_bias) * p_.friction * std::fabs(n.y));
    // Sliding downhill would give friction an upward part; dropping it leaves only the horizontal
    // braking.
    if (friction.y > 0.0f) friction.y = 0.0f;
    v = sliding + friction;
    // With vn 2, factor 0.5 and n.y 1, friction takes 1.05, so level sliding at 1 stops.
    if (vector3d_dot(v, along) <= 0.0f) v = vector3d(0.0f, 0.0f, 0.0f);
  }

  entity* parent = owner.link != nullptr ? owner.link->parent : nullptr;
  if (parent != nullptr) {
    po moved = *owner.get_abs_po();
    moved.set_position(position);
    po relative;
    moved.multiply(parent->get_abs_po()->inverse(), relative);
    owner.set_rel_po(relative);
  } else {
    owner.set_rel_position(position);
  }
  owner.update_colgeom_po(nullptr);
  if (physical_interface* body = owner.physical.get()) body->velocity = v;
}

void install_contact_constraint() {
  installed_contact_constraint_hooks().apply_once = [](const contact_constraint_params& p, float dt) {
    contact_constraint c(p);
    c.apply(dt);
  };
}

}  // namespace zv
