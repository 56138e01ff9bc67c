/*
 * Builds po rotations from angles, axes and directions, re-squares and tests axes, and blends two
 * transforms. Both free-axis constructions end in set_axis_rotation, which needs a unit axis, so
 * each settles the length first. The coordinate-axis versions start from the identity and write
 * only the four elements that differ.
 */
#include "core/math/po.h"

#include <cmath>

namespace zv {

namespace {

// The rotation about a unit axis (x, y, z) with the given cosine and sine, position zero. The
// diagonal takes k times the squared component: k * (x * x), not (k * x) * x.
void set_axis_rotation(po& r, float x, float y, float z, float c, float s) {
  const float k = 1.0f - c;
  const float e[16] = {
      c + k * (x * x),   k * x * y - s * z, k * x * z + s * y, 0.0f,  //
      k * x * y + s * z, c + k * (y * y),   k * y * z - s * x, 0.0f,  //
      k * x * z - s * y, k * y * z + s * x, c + k * (z * z),   0.0f,  //
      0.0f,              0.0f,              0.0f,              1.0f,
  };
  std::memcpy(r.m, e, sizeof e);
}

}  // namespace

po& po::make_rotate_x(float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  *this = po();
  m[5] = c;
  m[6] = -s;
  m[9] = s;
  m[10] = c;
  return *this;
}

po& po::make_rotate_y(float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  *this = po();
  m[0] = c;
  m[2] = s;
  m[8] = -s;
  m[10] = c;
  return *this;
}

po& po::make_rotate_z(float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  *this = po();
  m[0] = c;
  m[1] = -s;
  m[4] = s;
  m[5] = c;
  return *this;
}

po& po::make_rotate_axis(const vector3d& axis, float angle) {
  vector3d a = axis;
  a *= 1.0f / a.length();
  set_axis_rotation(*this, a.x, a.y, a.z, std::cos(angle), std::sin(angle));
  return *this;
}

po& po::make_rotate_vector(const vector3d& v) {
  const float angle = v.length();
  vector3d a = v;
  // A zero vector is left undivided: cosine 1 and sine 0 then give the identity instead of NaN.
  if (std::fabs(angle) > 1e-5f) a /= angle;
  set_axis_rotation(*this, a.x, a.y, a.z, std::cos(angle), std::sin(angle));
  return *this;
}

vector3d& po::inverse_xform_vector_scaled(const vector3d& v, vector3d& out) const {
  vector3d r = inverse_xform_vector(v);
  const float len = get_x_facing().length();
  // A scale of 2 turns local (1, 0, 0) into (2, 0, 0), whose dot with row 0 is 4; dividing by 2 *
  // 2 restores 1. Only row 0 is measured, so the scale must be uniform.
  if (len < 0.999f || len > 1.001f) r /= len * len;
  return out = r;
}

po& po::orthonormalize() {
  vector3d a(m[0], m[4], m[8]);
  const vector3d col1(m[1], m[5], m[9]);
  a.normalize();
  // Column 0 keeps its direction and column 1 only fixes the plane; b needs no normalising because
  // c and a are perpendicular unit vectors.
  vector3d c = vector3d_cross(a, col1);
  c.normalize();
  const vector3d b = vector3d_cross(c, a);
  m[0] = a.x, m[4] = a.y, m[8] = a.z;
  m[1] = b.x, m[5] = b.y, m[9] = b.z;
  m[2] = c.x, m[6] = c.y, m[10] = c.z;
  return *this;
}

po& po::look_at(const vector3d& target) {
  vector3d d = target - get_position();
  // Too close to tell a direction: three zero axes would break every later inverse.
  if (d.length2() <= normalize_epsilon2) return *this;
  d.normalize();
  vector3d x, y;
  // Near the vertical, world up x d shrinks towards zero and gives no usable x axis, so fixed axes
  // are used.
  if (d.y > 0.9999f && d.y < 1.0001f) {
    x = vector3d(1, 0, 0), y = vector3d(0, 0, -1), d = vector3d(0, 1, 0);
  } else if (d.y > -1.0001f && d.y < -0.9999f) {
    x = vector3d(1, 0, 0), y = vector3d(0, 0, 1), d = vector3d(0, -1, 0);
  } else {
    x = vector3d(d.z, 0.0f, -d.x);  // world up x d
    x.normalize();
    y = vector3d_cross(d, x);
    y.normalize();
  }
  m[0] = x.x, m[1] = x.y, m[2] = x.z;
  m[4] = y.x, m[5] = y.y, m[6] = y.z;
  m[8] = d.x, m[9] = d.y, m[10] = d.z;
  return *this;
}

bool po::is_nonuniform_scale() const {
  const float q0 = get_x_facing().length2(), q1 = get_y_facing().length2(), q2 = get_z_facing().length2();
  const float pairs[3][2] = {{q1, q0}, {q2, q1}, {q0, q2}};
  for (const auto& p : pairs) {
    // Squared lengths may differ by about 4 percent, lengths by about 2: axes 1 and 1.01 pass
    // (1.0201), 1 and 1.03 do not (1.0609).
    const float n = p[0], c = p[1];
    if (0.96f * n > c || 1.04f * n < c) return true;
  }
  return false;
}

po build_po(const vector3d& facing, const vector3d& up, const vector3d& position) {
  vector3d f = facing, u = up;
  f.normalize();
  u.normalize();
  vector3d x = vector3d_cross(u, f);
  x.normalize();
  po r{po::uninitialized_tag{}};
  // Up keeps its direction and facing gives way: z is recomputed square to up. Facing must not be
  // parallel to up.
  r.from_axes(x, u, vector3d_cross(x, u), position);
  return r;
}

po& po_lerp(const po& a, const po& b, po& out, float t) {
  if (t <= 0.0f) return out.po_copy(a);
  if (t >= 1.0f) return out.po_copy(b);
  po r{po::uninitialized_tag{}};
  for (int row = 0; row < 4; ++row) {
    for (int c = 0; c < 3; ++c) {
      const int i = 4 * row + c;
      // The blended axes are not made unit length again: halfway between (1, 0, 0) and (0, 1, 0)
      // lies (0.5, 0.5, 0).
      r.m[i] = a.m[i] + t * (b.m[i] - a.m[i]);
    }
    r.m[4 * row + 3] = row == 3 ? 1.0f : 0.0f;
  }
  return out = r;
}

}  // namespace zv
