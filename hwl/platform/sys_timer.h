#pragma once
// sys_timer: every duration of the program is measured on one millisecond clock.
//
// Rules of the room:
// - The clock is a 32-bit count of milliseconds (the monotonic clock of the system); differences are
//   taken modulo 2^32, so a duration stays right across the counter's wrap (every 49.7 days) as long
//   as it is shorter than that. Durations have whole-millisecond steps: a wait for 1/120 s ends at
//   the first reading of 9 ms.
// - A sys_timer is a plain value (one reading); no allocation, no virtual operations.
// - The game clock counts whole ten-thousandths of a second, from 0 at start, never reset; readers
//   take differences modulo 2^32.
// - Waits that must end at an exact reading (the frame pacing) sleep until about spin_margin_ms
//   before it and then read the clock until it gets there: the wait ends at the same reading as a
//   pure spin would, but the thread sleeps for most of it.
// - Tests replace the clock with set_ms_clock; main thread only.

#include <cstdint>

namespace zv {

// The clock source: milliseconds as an unsigned 32-bit count. Null restores the system clock. A
// test clock may come with its own sleep, asked to pass the time until margin_ms before a reading
// (without one, waits on a test clock only read it).
void set_ms_clock(uint32_t (*clock)(), void (*sleep_until)(uint32_t reading, float margin_ms) = nullptr);
uint32_t ms_clock_now();
// Whether the clock is the system's (no test clock is set).
bool ms_clock_is_system();

// How long before the end of a paced wait the thread stops sleeping and reads the clock instead.
inline constexpr float spin_margin_ms = 1.5f;

// Waits until clock() - from reaches ms (unsigned difference). When clock is ms_clock_now the thread
// sleeps until about spin_margin_ms before that reading; then, and for any other clock, it reads
// the clock until the reading is there.
void wait_for_ms(uint32_t (*clock)(), uint32_t from, uint32_t ms);

class sys_timer {
public:
  // On the first start in the process, requests the 1 ms timer resolution; then takes a reading.
  sys_timer& start();
  // Takes a reading and returns it.
  uint32_t restart();
  // Seconds since the reading (the unsigned difference times 0.001f), then takes a new reading.
  float lap();
  // Seconds since the reading; the reading stays.
  float elapsed() const;
  // Waits until elapsed() reaches seconds, sleeping most of the way (wait_for_ms).
  void wait_until(float seconds) const;

  uint32_t stamp = 0;  // the clock reading of the last start, restart or lap
};

// Whether the 1 ms resolution was requested (it lasts until the process ends).
bool timer_resolution_requested();

// Suspends the thread for the whole milliseconds of ms (truncated toward zero).
void sys_sleep(float ms);

// The game clock in 1/10000 s.
extern uint32_t game_clock_ticks;
// Adds trunc(step * 10000) ticks.
void game_clock_advance(float step);

// Explorer's CD autorun switch has no counterpart here: both answer 0 (success) and change nothing.
// Nothing in the program calls them.
int32_t autorun_disable();
int32_t autorun_restore();

}  // namespace zv
