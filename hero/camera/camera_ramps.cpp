/*
 * Moves a float or an angle toward a goal at a constant rate over a given time. set_target fixes
 * the rate and the time left; update spends that time and lands exactly on the target. An angle's
 * value goes through the wrap functions whenever it is stored.
 */
#include "hero/camera/camera_ramps.h"

#include <cmath>
#include <numbers>

#include "core/base/error_report.h"

namespace zv {

namespace {

constexpr float two_pi = 2.0f * std::numbers::pi_v<float>;
constexpr float pi = std::numbers::pi_v<float>;

bool refused_angle(float a) {
  if (std::isfinite(a)) return false;
  static bool warned = false;
  if (!warned) {
    warned = true;
    warning_cstr("camera angle is not a finite number; the last angle is kept");
  }
  return true;
}

}  // namespace

float wrap_angle_2pi(float a, float fallback) {
  if (!std::isfinite(a)) return fallback;
  float w = std::fmod(a, two_pi);
  // fmod keeps the sign of a, so -1 is still -1 at this point and becomes about 5.28.
  if (w < 0.0f) w += two_pi;
  return w >= two_pi ? 0.0f : w;  // -tiny + 2pi rounds up to 2pi
}

float wrap_angle_pi(float a) {
  float w = wrap_angle_2pi(a);
  return w > pi ? w - two_pi : w;
}

void value_ramp::set_target(float new_target, float time) {
  if (time <= 0.0f) {
    value = target = new_target;
    time_left = 0.0f;
    return;
  }
  rate = (new_target - value) / time;
  target = new_target;
  time_left = time;
}

void value_ramp::update(float dt) {
  if (time_left <= 0.0f) return;
  time_left -= dt;
  if (time_left > 0.0f) {
    value += dt * rate;
  } else {
    // The last step assigns the target, so rounding from the summed steps does not remain.
    time_left = 0.0f;
    value = target;
  }
}

void angle_ramp::set_at_rest(float a) {
  if (refused_angle(a)) return;
  value = target = wrap_angle_2pi(a);
  rate = 0.0f;
  time_left = 0.0f;
}

void angle_ramp::set_target(float new_target, float time) {
  if (refused_angle(new_target)) return;
  if (time <= 0.0f) {
    value = target = wrap_angle_2pi(new_target);
    time_left = 0.0f;
    return;
  }
  target = new_target;
  const float d = new_target - value;
  // Going up by more than half a circle is longer than going down through 0. From 0.5 to 6.0, d is
  // 5.5, so the rate covers 5.5 - 2pi, about -0.78, and update wraps the value once it drops below
  // 0.
  if (new_target > value && d > pi) {
    rate = (d - two_pi) / time;
  } else if (new_target < value && value - new_target > pi) {
    rate = (new_target + two_pi - value) / time;
  } else {
    rate = d / time;
  }
  if (new_target == value) {
    rate = 0.0f;
    time_left = 0.0f;
    return;
  }
  time_left = time;
}

void angle_ramp::update(float dt) {
  if (time_left <= 0.0f) return;
  time_left -= dt;
  if (time_left < 0.0f) time_left = 0.0f;
  float next = time_left > 0.0f ? value + dt * rate : target;
  if (time_left <= 0.0f) time_left = 0.0f;
  if (refused_angle(next)) return;
  value = wrap_angle_2pi(next);
}

}  // namespace zv
