// Frame pacing on the millisecond clock: each iteration is one frame of the main loop (work of the
// given microseconds, then the wait until 1/120 s has passed), timed on the steady clock. Three
// ways to wait side by side: the spin on the clock the loop had, an absolute sleep to the deadline
// as a plain program paces itself, and the engine's wait (sleep to 1.5 ms before, then read the
// clock). Counters: the frame interval's mean and spread (standard deviation, and the widest minus
// the narrowest frame), and the cores the thread kept busy (its CPU time over the wall time).
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "hwl/platform/main_loop.h"
#include "hwl/platform/sys_timer.h"

namespace {

uint64_t now_ns(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<uint64_t>(t.tv_sec) * 1000000000u + static_cast<uint64_t>(t.tv_nsec);
}

void work(int64_t us) {
  const uint64_t until = now_ns(CLOCK_MONOTONIC) + static_cast<uint64_t>(us) * 1000u;
  while (now_ns(CLOCK_MONOTONIC) < until) benchmark::ClobberMemory();
}

// The wait the main loop had: reading the clock until the period has passed.
void spin_wait(const zv::sys_timer& t) {
  while (t.elapsed() < zv::frame_period) {
  }
}

// A plain program's pacing: one absolute sleep to the deadline of the same millisecond reading.
void sleep_wait(const zv::sys_timer& t) {
  const uint64_t start_ms = now_ns(CLOCK_MONOTONIC) / 1000000u - (zv::ms_clock_now() - t.stamp);
  const uint64_t due = (start_ms + 9) * 1000000u;
  timespec wake{static_cast<time_t>(due / 1000000000u), static_cast<long>(due % 1000000000u)};
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &wake, nullptr) != 0) {
  }
}

void engine_wait(const zv::sys_timer& t) { t.wait_until(zv::frame_period); }

template <void (*wait)(const zv::sys_timer&)>
void BM_paced_frame(benchmark::State& state) {
  const int64_t work_us = state.range(0);
  zv::sys_timer timer;
  timer.start();
  std::vector<double> intervals;
  intervals.reserve(4096);
  uint64_t last = now_ns(CLOCK_MONOTONIC);
  const uint64_t cpu0 = now_ns(CLOCK_THREAD_CPUTIME_ID), wall0 = last;
  for (auto _ : state) {
    timer.restart();
    work(work_us);
    wait(timer);
    const uint64_t t = now_ns(CLOCK_MONOTONIC);
    intervals.push_back(static_cast<double>(t - last) / 1e6);
    last = t;
  }
  const double cpu = static_cast<double>(now_ns(CLOCK_THREAD_CPUTIME_ID) - cpu0);
  const double wall = static_cast<double>(last - wall0);
  intervals.erase(intervals.begin());  // the first frame starts off the grid
  double sum = 0, sq = 0;
  for (double v : intervals) sum += v;
  const double mean = sum / static_cast<double>(intervals.size());
  for (double v : intervals) sq += (v - mean) * (v - mean);
  const auto [lo, hi] = std::minmax_element(intervals.begin(), intervals.end());
  state.counters["interval_ms"] = mean;
  state.counters["stddev_ms"] = std::sqrt(sq / static_cast<double>(intervals.size()));
  state.counters["range_ms"] = *hi - *lo;
  state.counters["cores"] = cpu / wall;
}

// 300 frames (2.7 s) each: empty frames and frames of 2 ms and 6 ms of work.
BENCHMARK_TEMPLATE(BM_paced_frame, spin_wait)->Arg(0)->Arg(2000)->Arg(6000)->Iterations(300)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_paced_frame, sleep_wait)->Arg(0)->Arg(2000)->Arg(6000)->Iterations(300)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_paced_frame, engine_wait)->Arg(0)->Arg(2000)->Arg(6000)->Iterations(300)->Unit(benchmark::kMillisecond);

}  // namespace
