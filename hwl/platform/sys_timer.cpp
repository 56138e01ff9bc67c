/*
 * Measures time on a replaceable 32-bit millisecond clock and waits on it. The timers read it
 * through ms_clock_now, which calls clock_source; a wait on that clock first sleeps, by the system
 * or by the test's own sleep, and then reads the clock until the difference is reached. The game
 * clock is a separate tick count that game_clock_advance moves by the step it is given.
 */
#include "hwl/platform/sys_timer.h"

#include <time.h>

#include "core/base/ftol.h"

namespace zv {
namespace {

uint32_t system_ms() {
  struct timespec ts {};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  // 2 s and 345,678,901 ns give 2345. The sum is made in 64 bits and cut to its low 32, so the
  // count wraps at 2^32.
  return static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u);
}

uint32_t (*clock_source)() = system_ms;
void (*test_sleep)(uint32_t reading, float margin_ms) = nullptr;

// Sleeps until margin_ms before the system clock shows reading (nothing when that has passed).
void sleep_until_system_reading(uint32_t reading, float margin_ms) {
  struct timespec now {};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  const uint64_t now_ns = static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec);
  const uint64_t now_ms = now_ns / 1000000u;
  // The signed difference works across the wrap: reading 5 awaited at 4294967290 leaves 11 ms.
  const auto left = static_cast<int32_t>(reading - static_cast<uint32_t>(now_ms));
  if (left <= 0) return;
  // The reading turns at the start of its millisecond.
  const uint64_t margin_ns = static_cast<uint64_t>(margin_ms * 1000000.0f);
  // At 100.4 ms with reading 109 and margin 1.5, left is 9, the reading is due at 109.0 and the
  // thread wakes at 107.5.
  const uint64_t due_ns = (now_ms + static_cast<uint64_t>(left)) * 1000000u;
  if (due_ns <= now_ns + margin_ns) return;
  const uint64_t wake_ns = due_ns - margin_ns;
  struct timespec wake {};
  wake.tv_sec = static_cast<time_t>(wake_ns / 1000000000u);
  wake.tv_nsec = static_cast<long>(wake_ns % 1000000000u);
  // The wake time is absolute, so a sleep cut short by a signal resumes without growing longer.
  while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &wake, nullptr) != 0) {
  }
}
bool resolution_requested = false;

float seconds_between(uint32_t from, uint32_t to) { return static_cast<float>(to - from) * 0.001f; }

}  // namespace

uint32_t game_clock_ticks = 0;

void set_ms_clock(uint32_t (*clock)(), void (*sleep_until)(uint32_t reading, float margin_ms)) {
  clock_source = clock != nullptr ? clock : system_ms;
  test_sleep = clock != nullptr ? sleep_until : nullptr;
}

void wait_for_ms(uint32_t (*clock)(), uint32_t from, uint32_t ms) {
  // Another clock need not follow the system's time, so a wait on it skips the sleep and just
  // reads it.
  if (clock == ms_clock_now) {
    if (clock_source == system_ms) {
      sleep_until_system_reading(from + ms, spin_margin_ms);
    } else if (test_sleep != nullptr && clock() - from < ms) {
      test_sleep(from + ms, spin_margin_ms);
    }
  }
  while (clock() - from < ms) {
  }
}
uint32_t ms_clock_now() { return clock_source(); }
bool ms_clock_is_system() { return clock_source == system_ms; }

sys_timer& sys_timer::start() {
  // The monotonic clock already has millisecond resolution; the request is only remembered.
  resolution_requested = true;
  stamp = ms_clock_now();
  return *this;
}

uint32_t sys_timer::restart() { return stamp = ms_clock_now(); }

float sys_timer::lap() {
  const uint32_t now = ms_clock_now();
  const float s = seconds_between(stamp, now);
  // The same reading ends this lap and begins the next, so no time falls between them.
  stamp = now;
  return s;
}

float sys_timer::elapsed() const { return seconds_between(stamp, ms_clock_now()); }

void sys_timer::wait_until(float seconds) const {
  if (!(seconds > 0.0f)) return;
  // The first whole count of milliseconds that elapsed() reads as at least seconds.
  const float capped = seconds < 4.0e6f ? seconds : 4.0e6f;
  // For 1/120 s the cast gives 8, and the steps below raise it to 9 because 0.008 is too short.
  // The cap of 4.0e6 s keeps the product, 4.0e9 ms, within 32 bits.
  auto ms = static_cast<uint32_t>(capped * 1000.0f);
  while (ms > 0 && static_cast<float>(ms - 1) * 0.001f >= seconds) --ms;
  while (static_cast<float>(ms) * 0.001f < capped) ++ms;
  wait_for_ms(ms_clock_now, stamp, ms);
}

bool timer_resolution_requested() { return resolution_requested; }

void sys_sleep(float ms) {
  if (!(ms >= 1.0f)) return;
  const auto whole = static_cast<uint64_t>(ms);
  struct timespec ts {};
  ts.tv_sec = static_cast<time_t>(whole / 1000);
  ts.tv_nsec = static_cast<long>((whole % 1000) * 1000000);
  // An interrupted sleep writes the time left into ts, and the loop sleeps for that.
  while (::nanosleep(&ts, &ts) != 0) {
  }
}

// The fraction of a tick is dropped at each call, not carried over: a step of 0.00125 s adds 12.
void game_clock_advance(float step) { game_clock_ticks += static_cast<uint32_t>(ftol_truncate(step * 10000.0f)); }

int32_t autorun_disable() { return 0; }
int32_t autorun_restore() { return 0; }

}  // namespace zv
