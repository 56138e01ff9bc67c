#include "hwl/platform/sys_timer.h"

#include <gtest/gtest.h>

namespace zv {
namespace {

uint32_t fake_now = 0;
uint32_t fake_clock() { return fake_now; }

class SysTimer : public ::testing::Test {
protected:
  SysTimer() { set_ms_clock(fake_clock); }
  ~SysTimer() override { set_ms_clock(nullptr); }
};

TEST_F(SysTimer, readings_are_whole_milliseconds_since_the_last_start_restart_or_lap) {
  fake_now = 1000;
  sys_timer t;
  t.start();
  EXPECT_TRUE(timer_resolution_requested());
  EXPECT_EQ(t.elapsed(), 0.0f);
  fake_now = 1008;
  EXPECT_FLOAT_EQ(t.elapsed(), 0.008f);
  EXPECT_LT(t.elapsed(), 0.008333334f);  // a 1/120 s wait is not over at 8 ms ...
  fake_now = 1009;
  EXPECT_GE(t.elapsed(), 0.008333334f);  // ... but at the first reading of 9 ms
  EXPECT_EQ(t.restart(), 1009u);
  EXPECT_EQ(t.elapsed(), 0.0f);
  fake_now = 1050;
  EXPECT_FLOAT_EQ(t.lap(), 0.041f);
  EXPECT_EQ(t.lap(), 0.0f);  // twice in the same millisecond
}

TEST_F(SysTimer, durations_stay_right_across_the_counter_wrap) {
  fake_now = 0xFFFFFFFFu - 15;  // 16 ms before the wrap (at 2^32)
  sys_timer t;
  t.start();
  fake_now = 16;  // 16 ms after it
  EXPECT_FLOAT_EQ(t.elapsed(), 0.032f);
}

TEST_F(SysTimer, the_game_clock_adds_whole_ticks_of_a_ten_thousandth) {
  struct row {
    float step;
    uint32_t ticks;
  };
  // A step too large for any integer adds nothing rather than stopping the program.
  const row rows[] = {{0.00005f, 0}, {0.0333f, 333}, {0.1f, 1000}, {0.0f, 0}, {1e30f, 0}};
  for (const row& r : rows) {
    const uint32_t before = game_clock_ticks;
    game_clock_advance(r.step);
    EXPECT_EQ(game_clock_ticks - before, r.ticks) << r.step;
  }
}

TEST_F(SysTimer, the_autorun_switch_answers_success_and_changes_nothing) {
  EXPECT_EQ(autorun_disable(), 0);
  EXPECT_EQ(autorun_restore(), 0);
}

}  // namespace
}  // namespace zv
