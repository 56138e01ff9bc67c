#include "hwl/platform/sys_timer.h"

#include <time.h>

#include "core/base/ftol.h"

namespace zv {
namespace {

uint32_t system_ms() {
  struct timespec ts {};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u);
}

uint32_t (*clock_source)() = system_ms;
bool resolution_requested = false;

float seconds_between(uint32_t from, uint32_t to) { return static_cast<float>(to - from) * 0.001f; }

}  // namespace

uint32_t game_clock_ticks = 0;

void set_ms_clock(uint32_t (*clock)()) { clock_source = clock != nullptr ? clock : system_ms; }
uint32_t ms_clock_now() { return clock_source(); }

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
  stamp = now;
  return s;
}

float sys_timer::elapsed() const { return seconds_between(stamp, ms_clock_now()); }

bool timer_resolution_requested() { return resolution_requested; }

void sys_sleep(float ms) {
  if (!(ms >= 1.0f)) return;
  const auto whole = static_cast<uint64_t>(ms);
  struct timespec ts {};
  ts.tv_sec = static_cast<time_t>(whole / 1000);
  ts.tv_nsec = static_cast<long>((whole % 1000) * 1000000);
  while (::nanosleep(&ts, &ts) != 0) {
  }
}

void game_clock_advance(float step) { game_clock_ticks += static_cast<uint32_t>(ftol_truncate(step * 10000.0f)); }

int32_t autorun_disable() { return 0; }
int32_t autorun_restore() { return 0; }

}  // namespace zv
