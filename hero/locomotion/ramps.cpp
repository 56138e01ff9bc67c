/*
 * Steps an angle towards its target along the shorter arc. set_target fixes the rate, update
 * spends the time left, and both pass their numbers through accept.
 */
#include "hero/locomotion/ramps.h"

#include "core/base/error_report.h"

namespace zv {

bool angle_ramp::accept(float a) {
  if (std::isfinite(a)) return true;
  static bool warned = false;
  if (!warned) {
    warned = true;
    warning_cstr("angle_ramp: an angle that is not a number was refused");
  }
  return false;
}

void angle_ramp::set_target(float new_target, float time) {
  if (!accept(new_target) || !accept(time)) return;
  new_target = wrap_angle_2pi(new_target);
  if (time <= 0.0f) {
    value = new_target;
    target = new_target;
    time_left = 0.0f;
    return;
  }
  target = new_target;
  const float d = new_target - value;
  if (d == 0.0f) {
    rate = 0.0f;
    time_left = 0.0f;
    return;
  }
  if (new_target > value && d > pi_f) {
    // From 0.5 to 6.0 the difference of 5.5 exceeds pi, so the value runs back through zero by
    // about 0.78.
    rate = (d - two_pi) / time;
  } else if (new_target < value && value - new_target > pi_f) {
    rate = (new_target + two_pi - value) / time;
  } else {
    rate = d / time;
  }
  time_left = time;
}

void angle_ramp::update(float dt) {
  if (time_left <= 0.0f) return;
  time_left -= dt;
  if (time_left < 0.0f) time_left = 0.0f;
  // The last step takes the target itself, so rounding cannot leave the value beside it.
  float next = time_left > 0.0f ? value + dt * rate : target;
  if (time_left <= 0.0f) time_left = 0.0f;
  if (!accept(next)) {
    time_left = 0.0f;
    return;
  }
  value = wrap_angle_2pi(next);
}

}  // namespace zv
