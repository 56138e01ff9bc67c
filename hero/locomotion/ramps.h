#pragma once
// value_ramp and angle_ramp: a float, or an angle kept in [0, 2pi), moving linearly to a target
// over a time. The chase camera's records and the hero's camera distance and height use them.
//
// Rules of the room:
// - A time of 0 or less jumps to the target at once; otherwise the rate is fixed when the target
//   is set and the value arrives exactly on the target when the time runs out.
// - An angle ramp takes the shorter way round the circle and wraps with fmod, so a huge angle
//   costs no loop. A target or a value that is not a finite number is refused: the ramp keeps the
//   value it had (at rest) and warns once for the program.
// - Plain records; main thread only.

#include <cmath>

#include "core/math/vector3d.h"

namespace zv {

inline constexpr float pi_f = 3.14159265358979323846f;

// a wrapped into [0, 2pi) with fmod; a value that is not finite comes back unchanged.
inline float wrap_angle_2pi(float a) {
  if (!std::isfinite(a)) return a;
  if (a >= 0.0f && a < two_pi) return a;
  float r = std::fmod(a, two_pi);
  if (r < 0.0f) r += two_pi;
  if (r >= two_pi) r = 0.0f;  // a tiny negative remainder rounded up to 2pi
  return r;
}

// a wrapped into (-pi, pi].
inline float wrap_angle_pi(float a) {
  if (!std::isfinite(a) || (a > -pi_f && a <= pi_f)) return a;
  float r = wrap_angle_2pi(a);
  if (r > pi_f) r -= two_pi;
  return r;
}

struct value_ramp {
  float value = 0.0f;
  float rate = 0.0f;
  float target = 0.0f;
  float time_left = 0.0f;

  void set_target(float new_target, float time) {
    if (time <= 0.0f) {
      value = new_target;
      target = new_target;
      time_left = 0.0f;
      return;
    }
    rate = (new_target - value) / time;
    target = new_target;
    time_left = time;
  }
  void update(float dt) {
    if (time_left <= 0.0f) return;
    time_left -= dt;
    if (time_left > 0.0f) {
      value += dt * rate;
    } else {
      time_left = 0.0f;
      value = target;
    }
  }
};

struct angle_ramp {
  float value = 0.0f;
  float time_left = 0.0f;
  float rate = 0.0f;
  float target = 0.0f;

  void set_target(float new_target, float time);
  void update(float dt);
  // The ramp stops where it is with value a (wrapped).
  void set_at_rest(float a) {
    if (!accept(a)) return;
    value = wrap_angle_2pi(a);
    target = value;
    time_left = 0.0f;
    rate = 0.0f;
  }

  // False (and the warning, once) for a value that is not a finite number.
  static bool accept(float a);
};

}  // namespace zv
