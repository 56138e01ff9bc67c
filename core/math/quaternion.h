#pragma once
// quaternion: the rotation type of animation and camera blending.
//
// Four floats w, x, y, z in this order (w is the scalar part). Unit length is assumed and nothing
// normalises a quaternion, slerp results included. The conversions use the element convention of
// po: the quaternion (cos(a/2), sin(a/2)*axis) is po::make_rotate_axis(axis, a).

#include <cmath>
#include <type_traits>

#include "core/math/matrix4x4.h"
#include "core/math/po.h"

namespace zv {

struct quaternion {
  float w, x, y, z;

  quaternion() = default;
  constexpr quaternion(float aw, float ax, float ay, float az) : w(aw), x(ax), y(ay), z(az) {}

  // The rotation of the nine rotation elements (m0-m2, m4-m6, m8-m10) of a po or matrix4x4.
  quaternion& from_matrix(const po& p) { return from_rotation_elements(p.m); }
  quaternion& from_matrix(const matrix4x4& mat) { return from_rotation_elements(mat.m); }
  // The rotation as a po at the origin.
  po& to_po(po& out) const;

 private:
  quaternion& from_rotation_elements(const float* m);
};

static_assert(sizeof(quaternion) == 16 && std::is_trivially_copyable_v<quaternion>);

inline float quaternion_dot(const quaternion& a, const quaternion& b) {
  return a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z;
}

// Spherical interpolation from q1 (t = 0) to q2 (t = 1) along the shorter arc. Nearly equal
// quaternions give q1 itself.
inline quaternion& quaternion_slerp(quaternion& out, const quaternion& q1, const quaternion& q2, float t) {
  float d = quaternion_dot(q1, q2);
  if (d > 0.999999f) return out = q1;
  quaternion q = q2;
  if (d < 0.0f) {
    d = -d;
    if (d > 1.0f) d = 1.0f;
    q = quaternion(-q2.w, -q2.x, -q2.y, -q2.z);
  }
  const float a = std::acos(d);
  if (std::fabs(a) < 1e-7f) return out = q1;
  const float sa = std::sin(a);
  const float k1 = std::sin(a * (1.0f - t)) / sa;
  const float k2 = std::sin(a * t) / sa;
  out = quaternion(k1 * q1.w + k2 * q.w, k1 * q1.x + k2 * q.x, k1 * q1.y + k2 * q.y, k1 * q1.z + k2 * q.z);
  return out;
}

}  // namespace zv
