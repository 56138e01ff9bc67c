/*
 * Converts between unit quaternions and rotation elements, and lets a po be read or written as
 * position, quaternion and uniform scale. Scale is divided out before elements become a quaternion
 * and multiplied in after the way back.
 */
#include "core/math/quaternion.h"

#include <cmath>

namespace zv {

quaternion& quaternion::from_rotation_elements(const float* m) {
  const float trace = m[0] + m[5] + m[10];
  // Here s is 2w: the identity has trace 3, so s = 2, w = 1 and h = 0.25.
  if (trace > 0.0f) {
    const float s = std::sqrt(trace + 1.0f);
    const float h = 0.5f / s;
    w = s * 0.5f;
    x = h * (m[9] - m[6]);
    y = h * (m[2] - m[8]);
    z = h * (m[4] - m[1]);
    return *this;
  }
  // Starting from the largest diagonal element keeps the root well away from zero. A half turn
  // about x has diagonal 1, -1, -1, so i = 0, s = 2, x = 1 and w = 0.
  int i = m[5] > m[0] ? 1 : 0;
  if (m[10] > m[5 * i]) i = 2;
  const int j = (i + 1) % 3, k = (i + 2) % 3;
  auto e = [m](int r, int c) { return m[4 * r + c]; };
  const float s = std::sqrt(e(i, i) - e(j, j) - e(k, k) + 1.0f);
  const float h = s != 0.0f ? 0.5f / s : 0.0f;
  float v[3];
  v[i] = s * 0.5f;
  v[j] = h * (e(i, j) + e(j, i));
  v[k] = h * (e(i, k) + e(k, i));
  w = h * (e(k, j) - e(j, k));
  x = v[0], y = v[1], z = v[2];
  return *this;
}

po& quaternion::to_po(po& out) const {
  const float e[16] = {
      1 - 2 * y * y - 2 * z * z, 2 * x * y - 2 * w * z,     2 * x * z + 2 * w * y,     0,  //
      2 * x * y + 2 * w * z,     1 - 2 * x * x - 2 * z * z, 2 * y * z - 2 * w * x,     0,  //
      2 * x * z - 2 * w * y,     2 * y * z + 2 * w * x,     1 - 2 * x * x - 2 * y * y, 0,  //
      0,                         0,                         0,                         1,
  };
  std::memcpy(out.m, e, sizeof e);
  return out;
}

// The po operations that take or give a quaternion.

quaternion& po::get_quaternion(quaternion& out) const {
  const float k = 1.0f / get_x_facing().length();
  po unscaled = *this;
  unscaled.scale_rotation(k);
  return out.from_matrix(unscaled);
}

void po::set_position_orientation_scale(const vector3d& position, const quaternion& q, float s) {
  q.to_po(*this);
  // post_scale also multiplies the position row, so the position must be set after it.
  post_scale(s);
  set_position(position);
}

po& po::from_position_quaternion_scale(const vector3d& position, const quaternion& q, float s) {
  set_position_orientation_scale(position, q, s);
  return *this;
}

}  // namespace zv
