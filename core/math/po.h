#pragma once
// po: the rigid transform of a position and an orientation that every entity, bone, camera and
// effect works with.
//
// Rules of the room:
// - Sixteen floats m0..m15, row-major, four rows. Rows 0, 1 and 2 are the local x, y and z axes
//   (fourth element 0); row 3 is the position (fourth element 1).
// - Points and directions are row vectors multiplied from the left: a local point p becomes
//   p.x*row0 + p.y*row1 + p.z*row2 + position. The product a*b applies a first, then b.
// - A po is rigid (orthonormal axis rows) unless a scale went in through make_scale, post_scale,
//   scale_rotation or a scale factor other than 1. The inverse operations assume a rigid po.
// - Every operation that builds a po overwrites all sixteen elements. Out-parameter forms read all
//   their inputs before writing, so the output may be one of the inputs. inverse() returns a fresh
//   value, so two results can be combined.
// - The general 4x4 matrix is matrix4x4 (same layout); quaternions are in quaternion.h.

#include <cstring>
#include <type_traits>

#include "core/math/matrix3x3.h"
#include "core/math/vector3d.h"

namespace zv {

struct quaternion;

struct po {
  float m[16];

  // The identity.
  constexpr po() : m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1} {}
  // Elements left unset, for results that are about to be written whole.
  struct uninitialized_tag {};
  explicit po(uninitialized_tag) {}

  po& po_copy(const po& other) {
    if (this != &other) std::memcpy(m, other.m, sizeof m);
    return *this;
  }
  // All sixteen 32-bit words bitwise equal (so -0 differs from 0 and NaN can equal NaN).
  bool operator==(const po& other) const { return std::memcmp(m, other.m, sizeof m) == 0; }

  vector3d get_x_facing() const { return vector3d(m[0], m[1], m[2]); }
  vector3d get_y_facing() const { return vector3d(m[4], m[5], m[6]); }
  vector3d get_z_facing() const { return vector3d(m[8], m[9], m[10]); }
  vector3d get_position() const { return vector3d(m[12], m[13], m[14]); }
  vector4d get_row(int i) const { return vector4d(m[4 * i], m[4 * i + 1], m[4 * i + 2], m[4 * i + 3]); }
  void set_row(int i, const vector4d& r) {
    m[4 * i] = r.x;
    m[4 * i + 1] = r.y;
    m[4 * i + 2] = r.z;
    m[4 * i + 3] = r.w;
  }

  // m12, m13, m14; nothing else changes.
  po& set_position(const vector3d& p) {
    m[12] = p.x;
    m[13] = p.y;
    m[14] = p.z;
    return *this;
  }
  // Rows from the given axes as they are (no normalisation).
  po& from_axes(const vector3d& x, const vector3d& y, const vector3d& z, const vector3d& position);

  po& make_translate(const vector3d& t) {
    *this = po();
    return set_position(t);
  }
  po& make_scale(const vector3d& s) {
    *this = po();
    m[0] = s.x;
    m[5] = s.y;
    m[10] = s.z;
    return *this;
  }
  // Rotations about the coordinate axes (c = cos, s = sin): x puts c, -s, s, c in m5, m6, m9, m10;
  // y puts c, s, -s, c in m0, m2, m8, m10; z puts c, -s, s, c in m0, m1, m4, m5.
  po& make_rotate_x(float angle);
  po& make_rotate_y(float angle);
  po& make_rotate_z(float angle);
  // Rotation by angle about the axis, which is made unit length here (it must not be zero).
  po& make_rotate_axis(const vector3d& axis, float angle);
  // Rotation by |v| about v; a vector shorter than 1e-5 serves as its own axis.
  po& make_rotate_vector(const vector3d& v);

  // The nine rotation elements times s.
  po& scale_rotation(float s) {
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) m[4 * r + c] *= s;
    return *this;
  }
  // Columns 0-2 of all four rows (axes and position) times s.
  po& post_scale(float s) {
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 3; ++c) m[4 * r + c] *= s;
    return *this;
  }

  // out = this*rhs with column 3 forced to 0, 0, 0, 1; out may be this or rhs.
  po& multiply(const po& rhs, po& out) const;
  // this = this*other, then the position is the sum of the two positions before.
  po& add_transform(const po& other);

  vector3d xform_point(const vector3d& p) const {
    return vector3d(p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12], p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13],
                    p.x * m[2] + p.y * m[6] + p.z * m[10] + m[14]);
  }
  vector3d& xform_point(const vector3d& p, vector3d& out) const { return out = xform_point(p); }
  vector3d xform_vector(const vector3d& v) const {
    return vector3d(v.x * m[0] + v.y * m[4] + v.z * m[8], v.x * m[1] + v.y * m[5] + v.z * m[9],
                    v.x * m[2] + v.y * m[6] + v.z * m[10]);
  }
  vector3d& xform_vector(const vector3d& v, vector3d& out) const { return out = xform_vector(v); }
  // Exact for a rigid po.
  vector3d inverse_xform_point(const vector3d& p) const {
    return inverse_xform_vector(vector3d(p.x - m[12], p.y - m[13], p.z - m[14]));
  }
  vector3d& inverse_xform_point(const vector3d& p, vector3d& out) const { return out = inverse_xform_point(p); }
  vector3d inverse_xform_vector(const vector3d& v) const {
    return vector3d(v.x * m[0] + v.y * m[1] + v.z * m[2], v.x * m[4] + v.y * m[5] + v.z * m[6],
                    v.x * m[8] + v.y * m[9] + v.z * m[10]);
  }
  vector3d& inverse_xform_vector(const vector3d& v, vector3d& out) const { return out = inverse_xform_vector(v); }
  // As inverse_xform_vector, and undoes a uniform scale: when row 0's length is off 1 by more than
  // 0.001 the result is divided by its square.
  vector3d& inverse_xform_vector_scaled(const vector3d& v, vector3d& out) const;

  // The inverse of a rigid po: transposed rotation, position -(position * transposed rotation).
  po inverse() const;

  // Rebuilds orthonormal rotation columns from columns 0 and 1; column 3 and the position stay.
  po& orthonormalize();
  // Turns the z axis from the position toward target with world up; only the rotation changes. A
  // target at the position itself (too close to give a direction) keeps the current rotation.
  po& look_at(const vector3d& target);

  matrix3x3& get_rotation3x3(matrix3x3& out) const {
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) out.m[3 * r + c] = m[4 * r + c];
    return out;
  }
  // Writes the nine rotation elements; the fourth column and the position stay.
  po& set_rotation3x3(const matrix3x3& rot) {
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) m[4 * r + c] = rot.m[3 * r + c];
    return *this;
  }
  // True when the squared axis lengths differ by more than 4 percent from one another.
  bool is_nonuniform_scale() const;

  // The rotation as a quaternion, a uniform scale removed first.
  quaternion& get_quaternion(quaternion& out) const;
  // this = the rotation of q scaled by s, placed at position.
  void set_position_orientation_scale(const vector3d& position, const quaternion& q, float s);
  po& from_position_quaternion_scale(const vector3d& position, const quaternion& q, float s);
};

inline po& po::from_axes(const vector3d& x, const vector3d& y, const vector3d& z, const vector3d& position) {
  const float v[16] = {x.x, x.y, x.z, 0, y.x, y.y, y.z, 0, z.x, z.y, z.z, 0, position.x, position.y, position.z, 1};
  std::memcpy(m, v, sizeof m);
  return *this;
}

namespace po_detail {
// Four-lane rows for the product (GCC and clang vector extension; plain IEEE single products and
// sums in the same order as the scalar formula, so the numbers do not change).
using lanes = float __attribute__((vector_size(16)));
using lane_mask = int __attribute__((vector_size(16)));
inline lanes load_row(const float* p) {
  lanes r;
  std::memcpy(&r, p, sizeof r);
  return r;
}
}  // namespace po_detail

inline po& po::multiply(const po& rhs, po& out) const {
  using po_detail::lanes;
  using po_detail::lane_mask;
  const float* a = m;
  const lanes b0 = po_detail::load_row(rhs.m), b1 = po_detail::load_row(rhs.m + 4);
  const lanes b2 = po_detail::load_row(rhs.m + 8), b3 = po_detail::load_row(rhs.m + 12);
  const lane_mask xyz = {-1, -1, -1, 0};
  const lanes w_one = {0.0f, 0.0f, 0.0f, 1.0f};
  // All of a and b are read before out is written: out may be either.
  const lanes r0 = a[0] * b0 + a[1] * b1 + a[2] * b2;
  const lanes r1 = a[4] * b0 + a[5] * b1 + a[6] * b2;
  const lanes r2 = a[8] * b0 + a[9] * b1 + a[10] * b2;
  const lanes r3 = a[12] * b0 + a[13] * b1 + a[14] * b2 + a[15] * b3;
  // Column 3 forced to 0, 0, 0, 1.
  const lanes rows[4] = {(lanes)((lane_mask)r0 & xyz), (lanes)((lane_mask)r1 & xyz), (lanes)((lane_mask)r2 & xyz),
                         (lanes)(((lane_mask)r3 & xyz) | (lane_mask)w_one)};
  std::memcpy(out.m, rows, sizeof rows);
  return out;
}

inline po operator*(const po& a, const po& b) {
  po out{po::uninitialized_tag{}};
  a.multiply(b, out);
  return out;
}

inline po& po::add_transform(const po& other) {
  const float px = m[12] + other.m[12], py = m[13] + other.m[13], pz = m[14] + other.m[14];
  multiply(other, *this);
  m[12] = px;
  m[13] = py;
  m[14] = pz;
  return *this;
}

inline po po::inverse() const {
  using po_detail::lanes;
  using po_detail::lane_mask;
  const lanes r0 = po_detail::load_row(m), r1 = po_detail::load_row(m + 4);
  const lanes r2 = po_detail::load_row(m + 8), r3 = po_detail::load_row(m + 12);
  // Columns 0-2 of the source: (m0, m4, m8, m12), (m1, m5, m9, m13), (m2, m6, m10, m14).
  const lanes lo01 = __builtin_shufflevector(r0, r1, 0, 4, 1, 5);  // m0 m4 m1 m5
  const lanes lo23 = __builtin_shufflevector(r2, r3, 0, 4, 1, 5);  // m8 m12 m9 m13
  const lanes hi01 = __builtin_shufflevector(r0, r1, 2, 6, 3, 7);  // m2 m6 m3 m7
  const lanes hi23 = __builtin_shufflevector(r2, r3, 2, 6, 3, 7);  // m10 m14 m11 m15
  const lane_mask xyz = {-1, -1, -1, 0};
  const lanes t0 = (lanes)((lane_mask)__builtin_shufflevector(lo01, lo23, 0, 1, 4, 5) & xyz);
  const lanes t1 = (lanes)((lane_mask)__builtin_shufflevector(lo01, lo23, 2, 3, 6, 7) & xyz);
  const lanes t2 = (lanes)((lane_mask)__builtin_shufflevector(hi01, hi23, 0, 1, 4, 5) & xyz);
  // Position: -(p.row0, p.row1, p.row2), the position turned by the transposed rotation.
  const lanes p = -(m[12] * t0 + m[13] * t1 + m[14] * t2);
  const lanes w_one = {0.0f, 0.0f, 0.0f, 1.0f};
  const lanes rows[4] = {t0, t1, t2, (lanes)(((lane_mask)p & xyz) | (lane_mask)w_one)};
  po r{uninitialized_tag{}};
  std::memcpy(r.m, rows, sizeof rows);
  return r;
}

static_assert(sizeof(po) == 64 && std::is_trivially_copyable_v<po>);

// The identity, from which the constructions start.
inline constexpr po identity_po{};

// A po whose x axis is up x facing, y axis the normalised up, z axis x x up, at position.
po build_po(const vector3d& facing, const vector3d& up, const vector3d& position);

// a at t <= 0, b at t >= 1 (bitwise); otherwise columns 0-2 of every row interpolated, column 3
// set to 0, 0, 0, 1.
po& po_lerp(const po& a, const po& b, po& out, float t);

}  // namespace zv
