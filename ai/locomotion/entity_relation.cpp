/*
 * Measures signed angles of directions in a node's frame and caches the distances, angles and
 * sight between two entities. The angle functions project unit vectors onto a plane of the frame,
 * take the arccos of the dot product and read the sign from a cross product. In entity_relation
 * each cached getter works out its value when its flag bit is clear or the caller forces it, then
 * sets the bit, and some getters build on others.
 */
#include "ai/locomotion/entity_relation.h"

#include <algorithm>
#include <cmath>

#include "core/math/po.h"
#include "entity/base/entity.h"
#include "world/collision/line_query.h"

namespace zv {

namespace {

constexpr float pi = 3.14159265f;

// A near-zero vector comes back unscaled, which avoids a division by zero and lets a missing
// direction flow through the later dot products as zero.
vector3d unit(const vector3d& v) {
  const float l2 = v.length2();
  return l2 > 1e-10f ? v * (1.0f / std::sqrt(l2)) : v;
}

// The angle from pa to pb (both unit or zero), signed by (pb x pa) . axis.
float signed_between(const vector3d& pa, const vector3d& pb, const vector3d& axis) {
  const float c = vector3d_dot(pa, pb);
  // Near-opposite vectors have almost no cross product to take a sign from, so they give +pi and
  // never -pi.
  if (c < -0.9999f) return pi;
  if (c > 0.9999f) return 0.0f;
  const float t = safe_acos(c);
  return vector3d_dot(vector3d_cross(pb, pa), axis) < 0.0f ? -t : t;
}

// Expects u and w to be perpendicular unit vectors. The part of v along the third axis is dropped,
// so a v along that axis projects to about zero.
vector3d project(const vector3d& v, const vector3d& u, const vector3d& w) {
  return unit(u * vector3d_dot(v, u) + w * vector3d_dot(v, w));
}

}  // namespace

node_frame frame_of(entity* node) {
  if (node == nullptr) return {};
  const po& m = *node->get_abs_po();
  const vector3d x = m.get_x_facing(), y(m.m[4], m.m[5], m.m[6]), z = m.get_z_facing();
  if (node->bone_index >= 0) return {-y, -x, -z};
  return {x, y, z};
}

// The cutoffs keep a cosine slightly past 1 away from acos. They also snap small angles: 0.9999 is
// the cosine of about 0.8 degrees, so anything closer than that reads as 0.
float safe_acos(float x) {
  if (x > 0.9999f) return 0.0f;
  if (x < -0.9999f) return pi;
  if (x == 0.0f) return pi * 0.5f;
  return std::acos(x);
}

// In a level frame a direction along right gives -pi/2, because right x forward points down.
// angle_to_target and angle_from_target negate the result.
float signed_xz_angle(entity* node, const vector3d& d) {
  const node_frame f = frame_of(node);
  const vector3d p = project(unit(d), f.forward, f.right);
  const float c = vector3d_dot(p, f.forward);
  if (c < -0.9999f) return pi;
  if (c > 0.9999f) return 0.0f;
  const float a = safe_acos(c);
  return vector3d_dot(vector3d_cross(p, f.forward), f.up) < 0.0f ? -a : a;
}

// Signed about the right axis: a direction along up gives +pi/2, because up x forward equals
// right.
float signed_y_angle(entity* node, const vector3d& d) {
  const node_frame f = frame_of(node);
  const vector3d p = project(unit(d), f.forward, f.up);
  const float c = vector3d_dot(p, f.forward);
  if (c < -0.9999f) return pi;
  if (c > 0.9999f) return 0.0f;
  const float a = safe_acos(c);
  return vector3d_dot(vector3d_cross(p, f.forward), f.right) < 0.0f ? -a : a;
}

float signed_xz_angle_between(entity* node, const vector3d& a, const vector3d& b) {
  const node_frame f = frame_of(node);
  return signed_between(project(unit(a), f.forward, f.right), project(unit(b), f.forward, f.right), f.up);
}

float signed_y_angle_between(entity* node, const vector3d& a, const vector3d& b) {
  const node_frame f = frame_of(node);
  return signed_between(project(unit(a), f.forward, f.up), project(unit(b), f.forward, f.up), f.right);
}

float signed_angle_in_plane(const po& frame, const vector3d& a, const vector3d& b) {
  const vector3d x = frame.get_x_facing(), y(frame.m[4], frame.m[5], frame.m[6]), z = frame.get_z_facing();
  return signed_between(project(unit(a), z, x), project(unit(b), z, x), y);
}

// ---- entity_relation ----

// An other that has gone stands where self does: no distance, no angle, no sight of it.
entity* entity_relation::far_end() const {
  entity* o = other.get();
  return o != nullptr ? o : self;
}

vector3d entity_relation::offset() const { return far_end()->get_abs_position() - self->get_abs_position(); }

float entity_relation::height_diff() const { return far_end()->get_abs_position().y - self->get_abs_position().y; }

// Forcing recomputes and stores this value but leaves the other cached values as they are.
float entity_relation::dist_sq(bool force) {
  if (!valid(HAS_DIST_SQ, force)) {
    cached_dist_sq = offset().length2();
    flags |= HAS_DIST_SQ;
  }
  return cached_dist_sq;
}

float entity_relation::dist(bool force) {
  if (!valid(HAS_DIST, force)) {
    cached_dist = std::sqrt(dist_sq(force));
    flags |= HAS_DIST;
  }
  return cached_dist;
}

float entity_relation::horizontal_dist(bool force) {
  if (!valid(HAS_HORIZONTAL_DIST, force)) {
    float dx, dz;
    // A cached direction comes with its cached distance, so the offset can be rebuilt: distance 10
    // along (0.6, 0.8, 0) gives dx 6, dz 0 and a horizontal distance of 6.
    if (valid(HAS_DIRECTION, force)) {
      dx = cached_dist * cached_direction.x;
      dz = cached_dist * cached_direction.z;
    } else {
      const vector3d d = offset();
      dx = d.x;
      dz = d.z;
    }
    cached_horizontal_dist = std::sqrt(dx * dx + dz * dz);
    flags |= HAS_HORIZONTAL_DIST;
  }
  return cached_horizontal_dist;
}

vector3d entity_relation::direction(bool force) {
  if (!valid(HAS_DIRECTION, force)) {
    const float d2 = dist_sq(force);
    const float d = dist(force);
    cached_direction = offset();
    // When both entities share a position the direction stays the zero vector instead of dividing
    // by zero.
    if (d2 != 0.0f) cached_direction = cached_direction * (1.0f / d);
    flags |= HAS_DIST_SQ | HAS_DIST | HAS_DIRECTION;
  }
  return cached_direction;
}

float entity_relation::facing_dot(bool force) {
  if (!valid(HAS_FACING_DOT, force)) {
    cached_facing_dot = vector3d_dot(self->get_abs_po()->get_z_facing(), far_end()->get_abs_po()->get_z_facing());
    flags |= HAS_FACING_DOT;
  }
  return cached_facing_dot;
}

float entity_relation::facing_angle(bool force) {
  if (!valid(HAS_FACING_ANGLE, force)) {
    // The rows may be a rounding off unit length: the cosine is held to [-1, 1].
    cached_facing_angle = std::acos(std::clamp(facing_dot(force), -1.0f, 1.0f));
    flags |= HAS_FACING_DOT | HAS_FACING_ANGLE;
  }
  return cached_facing_angle;
}

float entity_relation::angle_to_target(bool force) {
  if (!valid(HAS_ANGLE_TO, force)) {
    // Negated so that a target on the right reads positive. A zero offset, as when other has gone,
    // has cosine 0 and gives -pi/2, so test other before trusting the angle.
    cached_angle_to = -signed_xz_angle(self, offset());
    flags |= HAS_ANGLE_TO;
  }
  return cached_angle_to;
}

float entity_relation::angle_from_target(bool force) {
  if (!valid(HAS_ANGLE_FROM, force)) {
    // The same measure from the other end: the direction back to self, in the far entity's frame.
    cached_angle_from = -signed_xz_angle(far_end(), -offset());
    flags |= HAS_ANGLE_FROM;
  }
  return cached_angle_from;
}

// The cache does not record query_flags, so a second call with a different filter returns the
// first answer unless it is forced. A missing other counts as not seen and costs no probe.
bool entity_relation::line_of_sight(bool force, uint32_t query_flags) {
  if (!valid(HAS_LINE_OF_SIGHT, force)) {
    entity* o = other.get();
    if (o == nullptr) {
      cached_line_of_sight = false;
    } else {
      line_query q;
      q.start = self->get_abs_position();
      q.end = o->get_abs_position();
      ++probes;
      cached_line_of_sight = !q.check(query_flags, false);
    }
    flags |= HAS_LINE_OF_SIGHT;
  }
  return cached_line_of_sight;
}

}  // namespace zv
