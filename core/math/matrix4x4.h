#pragma once
// matrix4x4: the general 4x4 float matrix of the renderer side, the cameras and the front end.
//
// Rules of the room:
// - The layout of po: sixteen floats m0..m15, row-major, points as row vectors multiplied from the
//   left (p' = p*M), so a translation sits in m12, m13, m14. Unlike po the fourth column is free and
//   every product uses it. Element (r, c) is m[4r + c].
// - The matrices go to the renderer in this row-major, row-vector form unchanged.
// - Constructions overwrite all sixteen elements. Products and transposes read all their inputs
//   before writing, so an output may be an input; results are values, never shared buffers.

#include <type_traits>

#include "core/math/matrix3x3.h"
#include "core/math/po.h"
#include "core/math/vector3d.h"

namespace zv {

struct matrix4x4 {
  float m[16];

  // The identity.
  constexpr matrix4x4() : m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1} {}
  struct uninitialized_tag {};
  explicit matrix4x4(uninitialized_tag) {}
  explicit matrix4x4(const po& p) { std::memcpy(m, p.m, sizeof m); }

  float& at(int row, int column) { return m[4 * row + column]; }
  float at(int row, int column) const { return m[4 * row + column]; }

  matrix4x4& make_identity() { return *this = matrix4x4(); }
  matrix4x4& make_translate(const vector3d& t) {
    *this = matrix4x4();
    m[12] = t.x, m[13] = t.y, m[14] = t.z;
    return *this;
  }
  matrix4x4& make_scale(const vector3d& s) {
    *this = matrix4x4();
    m[0] = s.x, m[5] = s.y, m[10] = s.z;
    return *this;
  }
  // The transpose of po::make_rotate_axis; the axis must already be unit length.
  matrix4x4& make_rotate_axis(const vector3d& axis, float angle);
  // Left-handed projection, depth 0 at near and 1 at far; the z offset shifts the near plane's
  // depth origin (0 gives the usual m14 = -near*far/(far - near)).
  matrix4x4& make_perspective(float fov, float aspect, float near_z, float far_z, float z_offset);
  matrix4x4& make_perspective_off_center(float left, float bottom, float right, float top, float near_z,
                                         float far_z, float z_offset);
  // Reflection in the plane n.p + d = 0 (n unit length).
  matrix4x4& make_reflect(const vector3d& n, float d);

  // m12..m14 += t.
  matrix4x4& translate(const vector3d& t) {
    m[12] += t.x, m[13] += t.y, m[14] += t.z;
    return *this;
  }
  // this = this*R(axis, angle).
  matrix4x4& rotate(const vector3d& axis, float angle);
  // this = this*S: columns 0, 1, 2 times s.x, s.y, s.z.
  matrix4x4& scale(const vector3d& s) {
    for (int r = 0; r < 4; ++r) m[4 * r] *= s.x, m[4 * r + 1] *= s.y, m[4 * r + 2] *= s.z;
    return *this;
  }

  matrix4x4 transpose() const {
    matrix4x4 t{uninitialized_tag{}};
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) t.m[4 * c + r] = m[4 * r + c];
    return t;
  }
  matrix4x4& transpose(matrix4x4& out) const { return out = transpose(); }

  // Row 2 normalised, row 1 made perpendicular to it and normalised, row 0 = row 1 x row 2; the
  // fourth column stays.
  matrix4x4& orthonormalize_rows();

  // (-1)^(row+column) times the determinant of the minor without that row and column.
  float cofactor(int row, int column) const;
  matrix4x4 cofactor_matrix() const;
  // The transposed cofactor matrix.
  matrix4x4 adjugate() const;
  float determinant() const;
  // The general inverse: the adjugate over the determinant; the identity when the determinant is
  // exactly 0. Handles scaled and projective matrices.
  matrix4x4& inverse(matrix4x4& out) const;

  // The angles a, b, c of rotations about the axes A, B, C (coordinate axes in any order, or zero
  // for "the first axis nobody names") whose product R_A(a)*R_B(b)*R_C(c) is this matrix's rotation,
  // in the element convention of po::make_rotate_x/y/z. The output of a zero axis is not written.
  void decompose_axis_angles(const vector3d& A, const vector3d& B, const vector3d& C, float& a, float& b,
                             float& c) const;
};

static_assert(sizeof(matrix4x4) == 64 && std::is_trivially_copyable_v<matrix4x4>);

inline constexpr matrix4x4 identity_matrix4x4{};

// out = a*b over all sixteen elements; out may be a or b.
inline matrix4x4& matrix4x4_multiply(matrix4x4& out, const matrix4x4& a, const matrix4x4& b) {
  float r[16];
  for (int i = 0; i < 4; ++i) {
    const float a0 = a.m[4 * i], a1 = a.m[4 * i + 1], a2 = a.m[4 * i + 2], a3 = a.m[4 * i + 3];
    for (int j = 0; j < 4; ++j) r[4 * i + j] = a0 * b.m[j] + a1 * b.m[4 + j] + a2 * b.m[8 + j] + a3 * b.m[12 + j];
  }
  std::memcpy(out.m, r, sizeof r);
  return out;
}

inline matrix4x4 operator*(const matrix4x4& a, const matrix4x4& b) {
  matrix4x4 out{matrix4x4::uninitialized_tag{}};
  return matrix4x4_multiply(out, a, b);
}

}  // namespace zv
