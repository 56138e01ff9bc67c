/*
 * Separates two touching entities and settles their velocities. resolve_contact_pair is the entry:
 * it clears PUSHED on both, sends the pair down the fixed-mesh path or the body-against-body path,
 * then finishes whichever bodies come back with PUSHED set. Both paths move a body through
 * physical_interface::collide and leave the direction in contact_normal, which is how their result
 * reaches that last step. A pair with no interface on either side, or a mesh's mover lacking a
 * capsule or an interface, goes to the world's one-shot constraint instead.
 */
#include "entity/physics/body_contacts.h"

#include <algorithm>
#include <cmath>

#include "core/base/error_report.h"
#include "entity/physics/physical_interface.h"
#include "entity/physics/physics_world.h"
#include "world/collision/capsule_colgeom.h"
#include "world/contact_constraint.h"

namespace zv {

namespace {

using namespace physics_detail;

constexpr float standing_floor = 0.75f;
constexpr float landing_floor = 0.95f;

physical_interface* body_of(entity& e) { return e.physical.get(); }

// The type is tested before the cast, so null means either no geometry or another shape. Callers
// also use it as the plain question whether an entity is a capsule.
const capsule_colgeom* capsule_of(const entity& e) {
  const colgeom* g = e.get_colgeom();
  return g != nullptr && g->get_type() == colgeom::CAPSULE ? static_cast<const capsule_colgeom*>(g) : nullptr;
}

// The capsule's radius; the bounding radius of another shape (the owner's), 0 without one.
float core_radius(const entity& e) {
  if (const capsule_colgeom* c = capsule_of(e)) return c->world_radius;
  return e.get_colgeom() != nullptr ? e.get_radius() : 0.0f;
}

float bounding_radius(const entity& e) {
  if (const capsule_colgeom* c = capsule_of(e)) return (c->world_end - c->world_base).length() + c->world_radius;
  return e.get_radius();
}

// The distance between segments p0-p1 and q0-q1 at their closest points.
float segment_distance(const vector3d& p0, const vector3d& p1, const vector3d& q0, const vector3d& q1) {
  // Solves for the closest parameters s and t along both segments, each kept in 0..1. Squared
  // lengths up to 1e-12 count as a point, which keeps a and e out of the divisions below.
  const vector3d d1 = p1 - p0, d2 = q1 - q0, r = p0 - q0;
  const float a = d1.length2(), e = d2.length2(), f = vector3d_dot(d2, r);
  float s = 0.0f, t = 0.0f;
  if (a <= 1e-12f && e <= 1e-12f) return r.length();
  if (a <= 1e-12f) {
    // With p a single point only t is open. For p0 = (2,1,0) and q from the origin to (4,0,0), f
    // is 8 and e is 16, so t is 0.5 and the distance 1.
    t = std::clamp(f / e, 0.0f, 1.0f);
  } else {
    const float c = vector3d_dot(d1, r);
    if (e <= 1e-12f) {
      s = std::clamp(-c / a, 0.0f, 1.0f);
    } else {
      const float b = vector3d_dot(d1, d2), denom = a * e - b * b;
      // Parallel segments give a denom of 0 and have no single closest pair, so s starts at 0 and
      // t is fitted to it. When that t leaves 0..1 it is clamped, and s must be worked out again
      // for the fixed end of q.
      s = denom > 0.0f ? std::clamp((b * f - c * e) / denom, 0.0f, 1.0f) : 0.0f;
      t = (b * s + f) / e;
      if (t < 0.0f) {
        t = 0.0f;
        s = std::clamp(-c / a, 0.0f, 1.0f);
      } else if (t > 1.0f) {
        t = 1.0f;
        s = std::clamp((b - c) / a, 0.0f, 1.0f);
      }
    }
  }
  return ((p0 + d1 * s) - (q0 + d2 * t)).length();
}

void hold_with_constraint(entity& e, const vector3d& normal, const vector3d& point, float friction, float dt) {
  // The constraint is reached through a hook, so it has to be installed before the first contact
  // that needs it; a missing one ends in a fatal error.
  auto apply = installed_contact_constraint_hooks().apply_once;
  if (apply == nullptr) fatal_errorf("body contacts: the world's contact constraint is not linked in");
  contact_constraint_params c;
  c.owner = &e;
  c.normal = normal;
  c.second_normal = normal;
  c.point = point;
  c.second_point = point;
  c.mode = 2;
  c.friction = friction;
  c.one_sided = true;
  apply(c, dt);
}

// A body on the floor is never pushed into it.
void floor_rule(entity& e, const physical_interface& body, vector3d& push) {
  if (!body.on_floor) return;
  // With SURFACE_FLOOR down is measured along the body's own up axis, otherwise along world y.
  // Only the part going into the floor is removed: with up = (0,1,0) a push of (1,-2,0) becomes
  // (1,0,0).
  if (body.flags & physical_interface::SURFACE_FLOOR) {
    vector3d up = e.get_abs_po()->get_y_facing();
    up.normalize();
    const float into = vector3d_dot(push, up);
    if (into < 0.0f) push -= up * into;
  } else if (push.y < 0.0f) {
    push.y = 0.0f;
  }
}

// push is taken by value because both floor_rule and collide change it. The normal is stored after
// collide, which writes contact_normal itself when it meets the level.
void push_body(entity& e, physical_interface& body, vector3d push, const vector3d& normal) {
  floor_rule(e, body, push);
  body.collide(push, false);
  body.contact_normal = normal;
  body.flags |= physical_interface::PUSHED;
}

// No interface counts as fixed. resolve_body_contact relies on this: a false result also
// guarantees that the body pointer is not null.
bool fixed_body(entity& e) {
  const physical_interface* body = body_of(e);
  return e.is_stationary() || body == nullptr || (body->flags & physical_interface::IMMOVABLE);
}

// Zero is a sign of its own, so a distance of exactly 0 does not match a positive or negative one.
float sign_of(float v) { return v > 0.0f ? 1.0f : v < 0.0f ? -1.0f : 0.0f; }

}  // namespace

float colgeom_distance(entity& a, entity& b, vector3d* difference) {
  if (a.get_colgeom() == nullptr || b.get_colgeom() == nullptr) return 9999.0f;
  const vector3d between = a.get_abs_position() - b.get_abs_position();
  if (difference != nullptr) *difference = between;
  float d = between.length();
  const capsule_colgeom* ca = capsule_of(a);
  const capsule_colgeom* cb = capsule_of(b);
  // The segment test runs only for capsules near enough to matter; farther pairs keep the distance
  // between positions.
  if (ca != nullptr && cb != nullptr && d < bounding_radius(a) + bounding_radius(b)) {
    d = segment_distance(ca->world_base, ca->world_end, cb->world_base, cb->world_end);
  }
  return d;
}

// A mesh that fails these tests, such as an active one that can move, is handled as an ordinary
// body by resolve_body_contact.
bool is_fixed_mesh(entity& e) {
  const colgeom* g = e.get_colgeom();
  if (g == nullptr || g->get_type() != colgeom::MESH) return false;
  const physical_interface* body = body_of(e);
  return !e.is_active() || e.flavor == entity_flavor::ENTITY || e.is_stationary() ||
         (body != nullptr && (body->flags & physical_interface::IMMOVABLE));
}

void resolve_body_contact(entity& a, entity& b, float dt, std::span<const body_contact> contacts) {
  const vector3d pa = a.get_abs_position(), pb = b.get_abs_position();
  if (pa.x == pb.x && pa.y == pb.y && pa.z == pb.z) return;
  physical_interface* body_a = body_of(a);
  physical_interface* body_b = body_of(b);
  for (const body_contact& contact : contacts) {
    // n runs from a to the contact, so b is pushed along n and a against it. A contact lying on
    // a's position gives no direction, and the z axis stands in.
    vector3d n = contact.point - a.get_abs_position();
    if (n.length2() > 0.00001f) {
      n *= 1.0f / n.length();
    } else {
      n = z_axis;
    }
    const float ma = body_a != nullptr ? body_a->mass : 1.0f;
    const float mb = body_b != nullptr ? body_b->mass : 1.0f;
    if (body_a == nullptr && body_b == nullptr) {
      hold_with_constraint(a, contact.normal, contact.point, 0.4f, dt);
      continue;
    }
    // The overlap depth plus a gap of 0.001, never negative: radii 0.4 and 0.5 at a distance of
    // 0.8 give 0.101.
    const float k = std::max(0.0f, core_radius(a) + core_radius(b) - colgeom_distance(a, b) + 0.001f);
    if (fixed_body(a)) {
      // A body without an interface of its own is not moved by a fixed one.
      if (body_b != nullptr) push_body(b, *body_b, n * k, -n);
    } else if (fixed_body(b)) {
      push_body(a, *body_a, n * -k, n);
    } else {
      // Two massless bodies share the depth evenly.
      const float total = ma + mb;
      // Each body takes the other's part of the total mass: with ma = 1 and mb = 3, a moves 0.75
      // of the depth and b 0.25.
      const float share_a = total != 0.0f ? mb / total : 0.5f;
      const float share_b = total != 0.0f ? ma / total : 0.5f;
      push_body(a, *body_a, n * (-k * share_a), n);
      push_body(b, *body_b, n * (k * share_b), -n);
    }
  }
}

bool resolve_mesh_contact(entity& mover, float dt, const po& m, const vector3d& capsule_base,
                          std::span<const body_contact> contacts) {
  // The contacts are in the mesh's frame, so the base is brought there once and only the chosen
  // contacts are turned into world space.
  const vector3d local_base = m.inverse_xform_point(capsule_base);
  int best = -1, second = -1;
  float best_value = 1.0f, second_value = 1.0f;
  bool behind = false;
  vector3d second_normal = zero_vector;
  for (int i = 0; i < static_cast<int>(contacts.size()); ++i) {
    const body_contact& c = contacts[static_cast<size_t>(i)];
    const float h = vector3d_dot(local_base - c.point, c.normal);
    // h is the base's height over the contact plane, and the greatest h wins: 0.2, -0.3 and 0.5
    // choose the third. Starting at 1 leaves out planes the base lies 1 or more behind.
    if (-h < best_value) {
      best = i;
      best_value = -h;
      behind = h < 0.0f;
    }
    // The second choice is kept for corners: the base must be in front of it and its world normal
    // must not be nearly vertical.
    if (h >= 0.0f && -h < second_value) {
      const vector3d w = m.xform_vector(c.normal);
      if (std::fabs(w.y) < 0.98f) {
        second = i;
        second_value = -h;
        second_normal = w;
      }
    }
  }
  if (best < 0) return false;
  const body_contact& chosen = contacts[static_cast<size_t>(best)];
  vector3d point = m.xform_point(chosen.point);
  vector3d k = m.xform_vector(chosen.normal);
  if (const capsule_colgeom* capsule = capsule_of(mover)) {
    if (behind) k = -k;
    // In a corner of floor and wall the body is pushed up and off the wall at once.
    if (k.y > 0.99f && second >= 0) {
      const vector3d wall = m.xform_point(contacts[static_cast<size_t>(second)].point);
      // The point combines the wall's x and z with the floor's height. Normals (0,1,0) and (1,0,0)
      // add up to a diagonal of about (0.71,0.71,0).
      point = vector3d(wall.x, point.y, wall.z);
      k += second_normal;
      k.normalize();
    }
    const vector3d base = capsule->world_base, end = capsule->world_end;
    const float r = capsule->world_radius;
    const float da = vector3d_dot(point - base, k), db = vector3d_dot(point - end, k);
    const bool same_sign = sign_of(da) == sign_of(db);
    // With both ends on one side the squares compare plain distances: -0.2 and -1.2 give 0.04 and
    // 1.44, so the base is picked unless behind reverses the test.
    const float va = same_sign ? da * da : da, vb = same_sign ? db * db : db;
    const bool base_picked = behind ? va > vb : va < vb;
    enum { none, base_sphere, end_sphere } which = base_picked ? base_sphere : end_sphere;
    float dist = base_picked ? std::fabs(da) : std::fabs(db);
    // A sphere centre lying on the plane names no end, which also keeps the landing nudge below
    // from running.
    if ((base_picked ? da * da : db * db) < 0.00001f) {
      dist = 0.0f;
      which = none;
    }
    // Makes the push 0.001 longer than the depth: r = 0.4 and a distance of 0.3 give 0.101.
    dist -= 0.001f;
    if (std::fabs(r - dist) < 0.001f) return false;  // already resting at the contact
    if (k.length2() < 0.00001f) return false;
    if (physical_interface* body = body_of(mover)) {
      vector3d push = k * (r - dist);
      const vector3d up = mover.get_abs_po()->get_y_facing();
      const bool follows = (body->flags & physical_interface::FLOOR_FOLLOWING) != 0;
      // Standing on the mesh: the floor update carries the body.
      if (follows && body->on_floor && vector3d_dot(up, k) > standing_floor) return true;
      if (k.y > landing_floor && follows && !body->on_floor && which != none) {
        vector3d axis = end - base;
        axis.normalize();
        // The nudge time serves directly as a length, so the shift grows with the frame step and
        // the entity's time scale.
        const float t = nudge_time(mover);
        if (std::fabs(vector3d_dot(axis, up)) < 0.5f) {
          push += which == base_sphere ? axis * t : axis * -t;
        } else if (!(body->flags & physical_interface::SURFACE_FLOOR)) {
          vector3d h = mover.get_abs_position() - (which == base_sphere ? base : end);
          h.y = 0.0f;
          const float h2 = h.length2();
          if (h2 > 0.001f) push += h * (t / std::sqrt(h2));
        }
      }
      body->collide(push, false);
      mover.update_colgeom_po(nullptr);
      // Written after collide, which may have stored the normal of a level surface it met on the
      // way.
      body->contact_normal = k;
      body->flags |= physical_interface::PUSHED;
      return true;
    }
  }
  if (k.length2() > 0.00001f) hold_with_constraint(mover, k, point, 0.0f, dt);
  return true;
}

bool resolve_contact_pair(entity& first, entity& second, float dt, std::span<body_contact> contacts,
                          const vector3d& capsule_base) {
  // PUSHED tells the loop at the end which bodies this pair moved, so a flag left from an earlier
  // pair must be cleared first.
  physical_interface* bodies[2] = {body_of(first), body_of(second)};
  for (physical_interface* b : bodies)
    if (b != nullptr) b->flags &= ~physical_interface::PUSHED;
  // A shared mesh is placed by its user's po; an own mesh is already in world space.
  const auto placement = [](entity& mesh) {
    return (mesh.flag_word1 & F1_SHARED_COLGEOM) ? *mesh.get_abs_po() : po();
  };
  bool touching = true;
  // The mesh resolution measures the mover against the mesh's own face, so it is handed the
  // normal that runs from the mesh towards the mover: the first-to-second one when the mesh is
  // first, the second-to-first one when it is second. Handed the other, a body standing on a mesh
  // is taken for one behind the face and pushed down into it.
  if (is_fixed_mesh(first)) {
    touching = resolve_mesh_contact(second, dt, placement(first), capsule_base, contacts);
  } else if (is_fixed_mesh(second)) {
    // The exchange happens in the caller's own array, and the contacts stay exchanged after the
    // return.
    for (body_contact& c : contacts) std::swap(c.normal, c.second_normal);
    touching = resolve_mesh_contact(first, dt, placement(second), capsule_base, contacts);
  } else {
    resolve_body_contact(first, second, dt, contacts);
  }
  entity* pair[2] = {&first, &second};
  for (int i = 0; i < 2; ++i) {
    physical_interface* b = bodies[i];
    if (b == nullptr || !(b->flags & physical_interface::PUSHED)) continue;
    b->flags |= physical_interface::TOUCHED | physical_interface::COLLIDED;
    const vector3d& n = b->contact_normal;
    // Takes out the whole component along the normal, in either direction: (3,-2,0) with normal
    // (0,1,0) becomes (3,0,0). This needs a normal of unit length.
    b->velocity -= n * vector3d_dot(b->velocity, n);
    entity& other = *pair[1 - i];
    // Another shape leaves touched_entity as it was.
    if (capsule_of(other) != nullptr) b->touched_entity = &other;
  }
  return touching;
}

}  // namespace zv
