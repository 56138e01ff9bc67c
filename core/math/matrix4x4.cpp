/*
 * Builds rotation, projection and mirror matrices, inverts them through cofactors, and splits a
 * rotation into angles about three axes. Elements lie row by row and points multiply from the left
 * as rows, so a translation sits in m[12] to m[14]. The inverse runs from minors to cofactors to
 * the transposed cofactor matrix, which is then divided by the determinant.
 */
#include "core/math/matrix4x4.h"

#include <cmath>

namespace zv {

namespace {

// The determinant of the 3x3 minor of m without the given row and column.
float minor_determinant(const float* m, int row, int column) {
  float e[9];
  int n = 0;
  for (int r = 0; r < 4; ++r) {
    if (r == row) continue;
    for (int c = 0; c < 4; ++c)
      if (c != column) e[n++] = m[4 * r + c];
  }
  return matrix3x3_determinant(e);
}

// The angle of a rotation about a coordinate axis, in the po::make_rotate_x/y/z convention.
float rotation_angle(const matrix4x4& r, int axis) {
  switch (axis) {
    case 0:
      // With both entries zero, atan2 would go by the signs of the zeros (atan2(0, -0) is pi), so
      // the angle is fixed at zero here.
      if (r.at(1, 2) == 0.0f && r.at(1, 1) == 0.0f) return -0.0f;
      return -std::atan2(r.at(1, 2), r.at(1, 1));
    case 1:
      if (r.at(0, 2) == 0.0f && r.at(0, 0) == 0.0f) return 0.0f;
      return std::atan2(r.at(0, 2), r.at(0, 0));
    default:
      if (r.at(1, 0) == 0.0f && r.at(1, 1) == 0.0f) return 0.0f;
      return std::atan2(r.at(1, 0), r.at(1, 1));
  }
}

float component(const vector3d& v, int k) { return k == 0 ? v.x : k == 1 ? v.y : v.z; }

}  // namespace

// The axis must have length 1; nothing here normalizes it, and another length would scale the
// result.
matrix4x4& matrix4x4::make_rotate_axis(const vector3d& axis, float angle) {
  const float x = axis.x, y = axis.y, z = axis.z;
  const float c = std::cos(angle), s = std::sin(angle), k = 1.0f - c;
  const float e[16] = {
      x * x + c * (1.0f - x * x), k * x * y + s * z,          k * x * z - s * y,          0.0f,  //
      k * x * y - s * z,          y * y + c * (1.0f - y * y), k * y * z + s * x,          0.0f,  //
      k * x * z + s * y,          k * y * z - s * x,          z * z + c * (1.0f - z * z), 0.0f,  //
      0.0f,                       0.0f,                       0.0f,                       1.0f,
  };
  std::memcpy(m, e, sizeof e);
  return *this;
}

matrix4x4& matrix4x4::make_perspective(float fov, float aspect, float near_z, float far_z, float z_offset) {
  const float g = 1.0f / std::tan(fov * 0.5f);
  // Depth comes out as q * (z - near_z + z_offset) and w as z. With near_z 1, far_z 5 and no
  // offset, q is 1.25: z = 1 gives 0, and z = 5 gives 5 / 5 = 1.
  const float q = far_z / (far_z - near_z);
  std::memset(m, 0, sizeof m);
  m[0] = g;
  m[5] = g / aspect;
  m[10] = q;
  m[11] = 1.0f;
  m[14] = (z_offset - near_z) * q;
  return *this;
}

matrix4x4& matrix4x4::make_perspective_off_center(float left, float bottom, float right, float top, float near_z,
                                                  float far_z, float z_offset) {
  const float q = far_z / (far_z - near_z);
  std::memset(m, 0, sizeof m);
  m[0] = 2.0f * near_z / (right - left);
  m[5] = 2.0f * near_z / (top - bottom);
  m[8] = (right + left) / (right - left);
  m[9] = (top + bottom) / (top - bottom);
  m[10] = q;
  m[11] = 1.0f;
  m[14] = (z_offset - near_z) * q;
  return *this;
}

// Mirrors in the plane n.p + d = 0 for a unit n; d has the opposite sign to the normal.p <= d form
// of clip_polygon. For n = (0, 1, 0) and d = -3, y = 5 goes to -5 + 6 = 1.
matrix4x4& matrix4x4::make_reflect(const vector3d& n, float d) {
  const float xx = n.x * n.x, yy = n.y * n.y, zz = n.z * n.z;
  const float e[16] = {
      yy + zz - xx,       -2.0f * n.x * n.y,  -2.0f * n.x * n.z,  0.0f,  //
      -2.0f * n.x * n.y,  xx - yy + zz,       -2.0f * n.y * n.z,  0.0f,  //
      -2.0f * n.x * n.z,  -2.0f * n.y * n.z,  xx + yy - zz,       0.0f,  //
      -2.0f * d * n.x,    -2.0f * d * n.y,    -2.0f * d * n.z,    1.0f,
  };
  std::memcpy(m, e, sizeof e);
  return *this;
}

matrix4x4& matrix4x4::rotate(const vector3d& axis, float angle) {
  matrix4x4 r{uninitialized_tag{}};
  r.make_rotate_axis(axis, angle);
  return matrix4x4_multiply(*this, *this, r);
}

// Row 2 keeps its direction, row 1 loses its part along row 2, and row 0 is replaced by their
// cross product, so a mirrored input comes out unmirrored. Rows 1 and 2 must not be parallel, or
// nothing is left of row 1 to normalize.
matrix4x4& matrix4x4::orthonormalize_rows() {
  vector3d r2(m[8], m[9], m[10]);
  r2.normalize();
  vector3d r1(m[4], m[5], m[6]);
  r1 -= r2 * vector3d_dot(r1, r2);
  r1.normalize();
  const vector3d r0 = vector3d_cross(r1, r2);
  m[0] = r0.x, m[1] = r0.y, m[2] = r0.z;
  m[4] = r1.x, m[5] = r1.y, m[6] = r1.z;
  m[8] = r2.x, m[9] = r2.y, m[10] = r2.z;
  return *this;
}

float matrix4x4::cofactor(int row, int column) const {
  const float d = minor_determinant(m, row, column);
  return (row + column) % 2 == 0 ? d : -d;
}

matrix4x4 matrix4x4::cofactor_matrix() const {
  matrix4x4 r{uninitialized_tag{}};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) r.m[4 * i + j] = cofactor(i, j);
  return r;
}

matrix4x4 matrix4x4::adjugate() const { return cofactor_matrix().transpose(); }

float matrix4x4::determinant() const {
  float det = 0.0f;
  for (int j = 0; j < 4; ++j) det += m[j] * cofactor(0, j);
  return det;
}

matrix4x4& matrix4x4::inverse(matrix4x4& out) const {
  const float det = determinant();
  // A singular matrix yields the identity with no other sign to the caller. Only an exact zero
  // counts.
  if (det == 0.0f) return out.make_identity();
  const float k = 1.0f / det;
  matrix4x4 r = adjugate();
  for (float& e : r.m) e *= k;
  return out = r;
}

void matrix4x4::decompose_axis_angles(const vector3d& A, const vector3d& B, const vector3d& C, float& a, float& b,
                                      float& c) const {
  const vector3d* args[3] = {&A, &B, &C};
  float* outs[3] = {&a, &b, &c};
  bool named[3] = {false, false, false};
  bool zero[3];
  for (int i = 0; i < 3; ++i) {
    const vector3d& v = *args[i];
    zero[i] = v.x == 0.0f && v.y == 0.0f && v.z == 0.0f;
    // The output of a zero argument is never written, so the caller's value stays.
    if (!zero[i]) *outs[i] = 0.0f;
    // An axis is recognized only by a component of exactly 1; (0, -1, 0) names none and its angle
    // stays 0.
    for (int k = 0; k < 3; ++k)
      if (component(v, k) == 1.0f) named[k] = true;
  }
  // A zero argument takes the first axis that nobody names yet.
  vector3d axes[3];
  for (int i = 0; i < 3; ++i) {
    axes[i] = *args[i];
    if (!zero[i]) continue;
    for (int k = 0; k < 3; ++k) {
      if (named[k]) continue;
      named[k] = true;
      axes[i] = vector3d(k == 0, k == 1, k == 2);
      break;
    }
  }

  // N maps the axes' own basis to this one.
  matrix4x4 n;
  for (int r = 0; r < 3; ++r)
    for (int col = 0; col < 3; ++col) n.m[4 * r + col] = component(axes[col], r);
  const matrix4x4 nt = n.transpose();
  matrix4x4 s = nt * *this * n;

  matrix4x4 r1;
  // l is the cosine of the second angle. Below 0.1, within about 6 degrees of a quarter turn, the
  // first and third axes nearly coincide, so r1 is left as constructed and r3 takes up the
  // remaining turn.
  const float l2 = s.at(1, 2) * s.at(1, 2) + s.at(2, 2) * s.at(2, 2);
  if (l2 >= 0.01f) {
    const float l = std::sqrt(l2);
    const float cs = s.at(2, 2) / l, sn = s.at(1, 2) / l;
    r1.at(1, 1) = cs, r1.at(1, 2) = sn;
    r1.at(2, 1) = -sn, r1.at(2, 2) = cs;
  }
  // Taking r1 off clears s(1, 2): entries 0.6 and 0.8 give sn = 0.6 and cs = 0.8, so it becomes
  // 0.8 * 0.6 - 0.6 * 0.8 = 0 and s(2, 2) becomes 1.
  s = r1.transpose() * s;

  matrix4x4 r2;
  r2.at(0, 0) = s.at(2, 2), r2.at(0, 2) = s.at(0, 2);
  r2.at(1, 2) = s.at(1, 2);
  r2.at(2, 0) = -s.at(0, 2), r2.at(2, 2) = s.at(2, 2);
  const matrix4x4 r3 = r2.transpose() * s;

  // Each factor goes back to the matrix's own basis before its angle is read. An axis order such
  // as y, x, z makes n a mirror, in which turns run the other way.
  const matrix4x4 own[3] = {n * r1 * nt, n * r2 * nt, n * r3 * nt};
  for (int k = 0; k < 3; ++k) {
    for (int i = 0; i < 3; ++i) {
      if (component(*args[i], k) != 1.0f) continue;
      *outs[i] = rotation_angle(own[i], k);
      break;
    }
  }
}

}  // namespace zv
