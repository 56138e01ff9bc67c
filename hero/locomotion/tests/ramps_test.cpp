/*
 * Checks the two ramps that carry a value or an angle to a target over a given time. Both get a
 * rate from set_target, move by it in update and come to rest with time_left at 0. The angle ramp
 * also keeps its value in [0, two_pi), turns the shorter way and rejects input that is not finite.
 */
#include "hero/locomotion/ramps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "core/testing/report_capture.h"

namespace zv {
namespace {

// The rate is (3 - 1) / 1 = 2. After 0.75 s the value is 2.5 with 0.25 s left, so a full step of
// 0.5 s would overshoot to 3.5; the ramp takes the target itself, free of rounding error.
TEST(ValueRamp, moves_linearly_and_lands_on_the_target) {
  value_ramp r{1.0f, 0.0f, 1.0f, 0.0f};
  r.set_target(3.0f, 1.0f);
  EXPECT_FLOAT_EQ(r.rate, 2.0f);
  r.update(0.25f);
  EXPECT_FLOAT_EQ(r.value, 1.5f);
  r.update(0.5f);
  EXPECT_FLOAT_EQ(r.value, 2.5f);
  r.update(0.5f);  // past the end: exactly the target, at rest
  EXPECT_EQ(r.value, 3.0f);
  EXPECT_EQ(r.time_left, 0.0f);
  r.update(1.0f);
  EXPECT_EQ(r.value, 3.0f);
}

// No rate can be derived from such a time, so the value is set at once and any ramp in progress is
// dropped.
TEST(ValueRamp, a_time_of_zero_or_less_jumps) {
  for (float time : {0.0f, -1.0f}) {
    value_ramp r{1.0f, 5.0f, 9.0f, 2.0f};
    r.set_target(4.0f, time);
    EXPECT_EQ(r.value, 4.0f);
    EXPECT_EQ(r.time_left, 0.0f);
  }
}

// From 0.1 to 6.0 the plain difference of 5.9 is more than half a turn, so a full turn is taken
// off and the rate is about -0.383.
TEST(AngleRamp, takes_the_shorter_way_round) {
  const struct {
    float from, to, time;
    float rate;
  } rows[] = {{0.1f, 6.0f, 1.0f, 6.0f - 0.1f - two_pi},  // backwards over 0
              {6.0f, 0.1f, 1.0f, 0.1f + two_pi - 6.0f},  // forwards over 0
              {1.0f, 2.0f, 0.5f, 2.0f},
              {3.0f, 1.0f, 2.0f, -1.0f}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.from);
    angle_ramp a;
    a.set_at_rest(r.from);
    a.set_target(r.to, r.time);
    EXPECT_NEAR(a.rate, r.rate, 1e-5f);
    // Halfway from 0.1 to 6.0 the sum is about -0.09, which must be stored wrapped, near 6.19.
    a.update(r.time * 0.5f);
    EXPECT_GE(a.value, 0.0f);
    EXPECT_LT(a.value, two_pi);
    a.update(r.time);
    EXPECT_FLOAT_EQ(a.value, r.to);
    EXPECT_EQ(a.time_left, 0.0f);
  }
  angle_ramp same;
  same.set_at_rest(2.0f);
  same.set_target(2.0f, 1.0f);
  EXPECT_EQ(same.rate, 0.0f);
  EXPECT_EQ(same.time_left, 0.0f);
}

TEST(AngleRamp, wraps_any_finite_angle_without_looping) {
  const struct {
    float in, out;
  } rows[] = {{-0.5f, two_pi - 0.5f}, {two_pi, 0.0f}, {7.0f, 7.0f - two_pi}, {-13.0f, -13.0f + 3 * two_pi}};
  for (const auto& r : rows) {
    angle_ramp a;
    a.set_target(r.in, 0.0f);
    EXPECT_NEAR(a.value, r.out, 1e-5f);
  }
  // At this size neighbouring floats lie much further apart than a turn, so subtracting two_pi
  // repeatedly would never change the value. Only the range can be checked, not a particular
  // angle.
  angle_ramp huge;
  huge.set_target(3.0e30f, 0.0f);
  EXPECT_GE(huge.value, 0.0f);
  EXPECT_LT(huge.value, two_pi);
}

TEST(AngleRamp, refuses_angles_that_are_not_numbers_and_warns_once) {
  test_support::report_capture reports;
  // The debug output is shared by the whole program, so only the text added from here on is
  // searched.
  const size_t before = test_support::report_capture::debug_output.size();
  angle_ramp a;
  a.set_at_rest(1.0f);
  a.set_target(std::numeric_limits<float>::quiet_NaN(), 1.0f);
  EXPECT_EQ(a.value, 1.0f);
  EXPECT_EQ(a.time_left, 0.0f);
  // Even a jump with no time refuses infinity and keeps the old value.
  a.set_target(std::numeric_limits<float>::infinity(), 0.0f);
  EXPECT_EQ(a.value, 1.0f);
  a.set_target(2.0f, 1.0f);
  a.rate = std::numeric_limits<float>::infinity();  // a rate gone wrong stops the ramp where it is
  a.update(0.1f);
  EXPECT_EQ(a.value, 1.0f);
  EXPECT_EQ(a.time_left, 0.0f);
  const std::string said = test_support::report_capture::debug_output.substr(before);
  const size_t first = said.find("angle_ramp");
  // Once for the program: an earlier test may already have had it.
  EXPECT_TRUE(first == std::string::npos || said.find("angle_ramp", first + 1) == std::string::npos);
}

// The ranges are (-pi, pi] and [0, two_pi), so -pi comes back as pi.
TEST(AngleRamp, wrap_into_the_half_open_ranges) {
  EXPECT_EQ(wrap_angle_pi(pi_f), pi_f);
  EXPECT_NEAR(wrap_angle_pi(-pi_f), pi_f, 1e-6f);
  EXPECT_NEAR(wrap_angle_pi(4.0f), 4.0f - two_pi, 1e-6f);
  EXPECT_EQ(wrap_angle_2pi(0.0f), 0.0f);
  // Adding two_pi to -1e-8 rounds to two_pi itself in float, which lies outside the range, so the
  // result has to be 0.
  EXPECT_NEAR(wrap_angle_2pi(-1e-8f), 0.0f, 1e-6f);
}

}  // namespace
}  // namespace zv
