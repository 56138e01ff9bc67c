#pragma once
// Small vector and angle helpers the locomotion kinds share.
//
// Rules of the room:
// - Angles are radians; a yaw is wrapped once into [-pi, pi].
// - A vector is made unit only when its squared length exceeds 1e-10; shorter ones stay as they are.

#include <cmath>

#include "core/math/vector3d.h"

namespace zv::loco_math {

inline constexpr float pi = 3.1415927f;
inline constexpr float two_pi = 6.2831855f;

inline float wrap(float a) {
  if (a > pi) a -= two_pi;
  if (a < -pi) a += two_pi;
  return a;
}

inline vector3d unit(const vector3d& v) {
  const float l2 = v.length2();
  return l2 > 1e-10f ? v * (1.0f / std::sqrt(l2)) : v;
}

// The horizontal part of v, made unit.
inline vector3d flat_unit(const vector3d& v) { return unit(vector3d(v.x, 0.0f, v.z)); }

inline float clamp_abs(float v, float limit) { return std::fmax(-limit, std::fmin(limit, v)); }

}  // namespace zv::loco_math
