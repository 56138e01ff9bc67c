// The ramps of the camera records: a value or an angle moving to a target over a time.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>

#include "core/testing/report_capture.h"
#include "hero/locomotion/ramps.h"

namespace zv {
namespace {

constexpr float pi = std::numbers::pi_v<float>;

TEST(ValueRamp, moves_linearly_and_lands_on_the_target_or_jumps_without_time) {
  struct row {
    float start, target, time, dt;
    int steps;
    float value, time_left;
  };
  const row rows[] = {
      {1.0f, 3.0f, 1.0f, 0.25f, 1, 1.5f, 0.75f},
      {1.0f, 3.0f, 1.0f, 0.25f, 3, 2.5f, 0.25f},
      {1.0f, 3.0f, 1.0f, 0.25f, 4, 3.0f, 0.0f},   // the last step lands exactly
      {1.0f, 3.0f, 1.0f, 0.4f, 3, 3.0f, 0.0f},    // overshooting steps stop at the target
      {1.0f, -2.0f, 0.0f, 0.25f, 0, -2.0f, 0.0f}, // no time: at once
      {1.0f, -2.0f, -1.0f, 0.25f, 0, -2.0f, 0.0f},
  };
  for (const row& r : rows) {
    value_ramp v;
    v.set_target(r.start, 0.0f);
    v.set_target(r.target, r.time);
    for (int i = 0; i < r.steps; ++i) v.update(r.dt);
    EXPECT_FLOAT_EQ(v.value, r.value) << r.target << " " << r.steps;
    EXPECT_FLOAT_EQ(v.time_left, r.time_left) << r.target << " " << r.steps;
  }
}

TEST(AngleRamp, takes_the_shorter_way_round_and_wraps_into_the_circle) {
  struct row {
    float start, target, time;
    float rate;       // per second
    float after_half; // value after half the time
  };
  const row rows[] = {
      {0.5f, 1.5f, 1.0f, 1.0f, 1.0f},
      {0.25f, 2.0f * pi - 0.75f, 1.0f, -1.0f, 2.0f * pi - 0.25f},  // through 0 the short way
      {2.0f * pi - 0.25f, 0.75f, 1.0f, 1.0f, 0.25f},               // the other way round
      {1.0f, 1.0f, 1.0f, 0.0f, 1.0f},                                 // equal: at rest
  };
  for (const row& r : rows) {
    angle_ramp a;
    a.set_at_rest(r.start);
    a.set_target(r.target, r.time);
    EXPECT_NEAR(a.rate, r.rate, 1e-5f) << r.start << " -> " << r.target;
    a.update(r.time / 2.0f);
    EXPECT_NEAR(a.value, r.after_half, 1e-5f) << r.start << " -> " << r.target;
    EXPECT_GE(a.value, 0.0f);
    EXPECT_LT(a.value, 2.0f * pi);
    a.update(r.time);
    EXPECT_NEAR(a.value, r.target, 1e-5f);
    EXPECT_EQ(a.time_left, 0.0f);
  }
}

TEST(AngleRamp, refuses_angles_that_are_not_finite_and_keeps_the_last) {
  test_support::report_capture capture;
  angle_ramp a;
  a.set_at_rest(1.0f);
  a.set_target(std::numeric_limits<float>::quiet_NaN(), 1.0f);
  a.set_at_rest(std::numeric_limits<float>::infinity());
  a.update(0.5f);
  EXPECT_EQ(a.value, 1.0f);
  a.set_target(3.0f, 1.0f);
  a.rate = std::numeric_limits<float>::infinity();  // a step that would end off the circle
  a.update(0.5f);
  EXPECT_EQ(a.value, 1.0f);
  EXPECT_NE(capture.debug_output.find("refused"), std::string::npos);
}

TEST(AngleRamp, wraps_huge_angles_without_walking_round_the_circle) {
  EXPECT_NEAR(wrap_angle_2pi(-0.5f), 2.0f * pi - 0.5f, 1e-6f);
  EXPECT_NEAR(wrap_angle_2pi(4.0f * pi + 1.0f), 1.0f, 1e-5f);
  const float huge = wrap_angle_2pi(3.0e38f);
  EXPECT_GE(huge, 0.0f);
  EXPECT_LT(huge, 2.0f * pi);
  EXPECT_EQ(wrap_angle_2pi(-1e-9f), 0.0f) << "rounding up to 2pi wraps to 0";
  EXPECT_NEAR(wrap_angle_pi(1.5f * pi), -0.5f * pi, 1e-6f);
}

}  // namespace
}  // namespace zv
