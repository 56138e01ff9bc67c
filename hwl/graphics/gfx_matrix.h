#pragma once
// gfx_matrix: the renderer's matrix helpers, in the row-vector, left-handed convention of its
// cameras (p' = p*M; a view looks down +z; depth 0 at the near plane and 1 at the far plane).
// Pure arithmetic on matrix4x4 and plain floats: no device, no state, usable anywhere.

#include <cmath>
#include <utility>

#include "core/math/matrix4x4.h"
#include "core/math/vector3d.h"

namespace zv {

inline void gfxIdentityMatrix(matrix4x4* out) { *out = matrix4x4(); }

// out = a * b (a applied first); out may be a or b.
inline void gfxMatrixMultiply(matrix4x4* out, const matrix4x4& a, const matrix4x4& b) {
  matrix4x4 r{matrix4x4::uninitialized_tag{}};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      r.m[4 * i + j] = a.m[4 * i] * b.m[j] + a.m[4 * i + 1] * b.m[4 + j] + a.m[4 * i + 2] * b.m[8 + j] +
                       a.m[4 * i + 3] * b.m[12 + j];
  *out = r;
}

// Rotations about one axis by an angle in radians, left-handed.
inline matrix4x4 gfx_rotation_x(float a) {
  matrix4x4 r;
  const float c = std::cos(a), s = std::sin(a);
  r.m[5] = c, r.m[6] = s, r.m[9] = -s, r.m[10] = c;
  return r;
}
inline matrix4x4 gfx_rotation_y(float a) {
  matrix4x4 r;
  const float c = std::cos(a), s = std::sin(a);
  r.m[0] = c, r.m[2] = -s, r.m[8] = s, r.m[10] = c;
  return r;
}
inline matrix4x4 gfx_rotation_z(float a) {
  matrix4x4 r;
  const float c = std::cos(a), s = std::sin(a);
  r.m[0] = c, r.m[1] = s, r.m[4] = -s, r.m[5] = c;
  return r;
}

// out = m * Rz * Ry * Rx.
inline void gfxMatrixRotateZYX(matrix4x4* out, const matrix4x4& m, float ax, float ay, float az) {
  matrix4x4 r = m;
  gfxMatrixMultiply(&r, r, gfx_rotation_z(az));
  gfxMatrixMultiply(&r, r, gfx_rotation_y(ay));
  gfxMatrixMultiply(&r, r, gfx_rotation_x(ax));
  *out = r;
}

// out = m * translation(v).
inline void gfxMatrixTranslate(matrix4x4* out, const matrix4x4& m, const vector3d& v) {
  matrix4x4 t;
  t.m[12] = v.x, t.m[13] = v.y, t.m[14] = v.z;
  gfxMatrixMultiply(out, m, t);
}

// The left-handed look-at view: eye at the origin looking down +z with up along +y.
inline void gfxMatrixLookAt(matrix4x4* out, const vector3d& eye, const vector3d& at, const vector3d& up) {
  auto unit = [](vector3d v) {
    const float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return l > 0.0f ? vector3d(v.x / l, v.y / l, v.z / l) : v;
  };
  auto cross = [](const vector3d& a, const vector3d& b) {
    return vector3d(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
  };
  const vector3d z = unit(vector3d(at.x - eye.x, at.y - eye.y, at.z - eye.z));
  const vector3d x = unit(cross(up, z));
  const vector3d y = cross(z, x);
  matrix4x4& r = *out;
  r.m[0] = x.x, r.m[1] = y.x, r.m[2] = z.x, r.m[3] = 0;
  r.m[4] = x.y, r.m[5] = y.y, r.m[6] = z.y, r.m[7] = 0;
  r.m[8] = x.z, r.m[9] = y.z, r.m[10] = z.z, r.m[11] = 0;
  r.m[12] = -(x.x * eye.x + x.y * eye.y + x.z * eye.z);
  r.m[13] = -(y.x * eye.x + y.y * eye.y + y.z * eye.z);
  r.m[14] = -(z.x * eye.x + z.y * eye.y + z.z * eye.z);
  r.m[15] = 1;
}

// Left-handed perspective from a vertical field of view in radians.
inline matrix4x4 gfx_perspective_fov(float fov_y, float aspect, float near_z, float far_z) {
  matrix4x4 r;
  const float ys = 1.0f / std::tan(fov_y * 0.5f);
  r.m[0] = ys / aspect;
  r.m[5] = ys;
  r.m[10] = far_z / (far_z - near_z);
  r.m[11] = 1.0f;
  r.m[14] = -near_z * far_z / (far_z - near_z);
  r.m[15] = 0.0f;
  return r;
}

// Left-handed off-centre orthographic projection.
inline matrix4x4 gfx_ortho_off_center(float l, float r, float b, float t, float near_z, float far_z) {
  matrix4x4 m;
  m.m[0] = 2.0f / (r - l);
  m.m[5] = 2.0f / (t - b);
  m.m[10] = 1.0f / (far_z - near_z);
  m.m[12] = (l + r) / (l - r);
  m.m[13] = (t + b) / (b - t);
  m.m[14] = near_z / (near_z - far_z);
  return m;
}

// Inverse by Gauss-Jordan elimination with partial pivoting (the row of the largest absolute value
// per column). A zero pivot ends the elimination: out then holds the unfinished inverse.
inline void gfx_invert_gauss_jordan(matrix4x4* out, const matrix4x4& in) {
  float a[4][8];
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) a[i][j] = in.m[4 * i + j], a[i][4 + j] = (i == j) ? 1.0f : 0.0f;
  for (int col = 0; col < 4; ++col) {
    int pivot = col;
    for (int r = col + 1; r < 4; ++r)
      if (std::fabs(a[r][col]) > std::fabs(a[pivot][col])) pivot = r;
    if (a[pivot][col] == 0.0f) break;
    if (pivot != col)
      for (int j = 0; j < 8; ++j) std::swap(a[pivot][j], a[col][j]);
    const float k = 1.0f / a[col][col];
    for (int j = 0; j < 8; ++j) a[col][j] *= k;
    for (int r = 0; r < 4; ++r) {
      if (r == col) continue;
      const float f = a[r][col];
      if (f != 0.0f)
        for (int j = 0; j < 8; ++j) a[r][j] -= f * a[col][j];
    }
  }
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) out->m[4 * i + j] = a[i][4 + j];
}

// The inverse through the cofactors and the determinant. A matrix whose determinant is 0 has no
// inverse: out is left as it was and the answer is false.
inline bool gfxMatrixInverse(matrix4x4* out, const matrix4x4& in) {
  const float* m = in.m;
  float inv[16];
  inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
           m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
  inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
           m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
  inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
           m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
  inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
            m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
  inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
           m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
  inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
           m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
  inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
           m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
  inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
            m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
  inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
           m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
  inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
           m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
  inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
            m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
  inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
            m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
  inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
           m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
  inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
           m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
  inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
            m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
  inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
            m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
  const float det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
  if (det == 0.0f || !std::isfinite(det)) return false;
  const float k = 1.0f / det;
  for (int i = 0; i < 16; ++i) out->m[i] = inv[i] * k;
  return true;
}

// The six face planes {nx, ny, nz, d} (unit outward normals, d = -n.p) of the solid that m makes of
// the unit cube, in the order -x, +x, -y, +y, -z, +z of the cube's faces.
inline void gfxBoxPlanes(float out[6][4], const matrix4x4& m) {
  auto point = [&](float x, float y, float z) {
    return vector3d(x * m.m[0] + y * m.m[4] + z * m.m[8] + m.m[12], x * m.m[1] + y * m.m[5] + z * m.m[9] + m.m[13],
                    x * m.m[2] + y * m.m[6] + z * m.m[10] + m.m[14]);
  };
  const vector3d centre = point(0.5f, 0.5f, 0.5f);
  // Each face by three of its corners.
  const float faces[6][3][3] = {{{0, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{1, 0, 0}, {1, 1, 0}, {1, 0, 1}},
                                {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {{0, 1, 0}, {1, 1, 0}, {0, 1, 1}},
                                {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 0, 1}, {1, 0, 1}, {0, 1, 1}}};
  for (int f = 0; f < 6; ++f) {
    const vector3d p0 = point(faces[f][0][0], faces[f][0][1], faces[f][0][2]);
    const vector3d p1 = point(faces[f][1][0], faces[f][1][1], faces[f][1][2]);
    const vector3d p2 = point(faces[f][2][0], faces[f][2][1], faces[f][2][2]);
    const vector3d e1(p1.x - p0.x, p1.y - p0.y, p1.z - p0.z), e2(p2.x - p0.x, p2.y - p0.y, p2.z - p0.z);
    vector3d n(e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x);
    const float l = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    if (l > 0.0f) n = vector3d(n.x / l, n.y / l, n.z / l);
    float d = -(n.x * p0.x + n.y * p0.y + n.z * p0.z);
    // Outward: the centre lies behind the plane.
    if (n.x * centre.x + n.y * centre.y + n.z * centre.z + d > 0.0f) n = vector3d(-n.x, -n.y, -n.z), d = -d;
    out[f][0] = n.x, out[f][1] = n.y, out[f][2] = n.z, out[f][3] = d;
  }
}

}  // namespace zv
