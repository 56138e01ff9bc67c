// The AI's senses and threats: eye scans, threat scans and the AI pass that runs them, for N AIs
// (16, 64, 128) in the sample level's three rooms.
//
// The level is its box form (as bench_cameras uses for the hall): the west room, the hall and the
// east room side by side (x -12..-4, -4..4, 4..12; z -6..6; 3 high), the walls between them with
// their door openings (z -1..1), on the box world of world/testing, whose segment query the eye's
// line of sight runs on. N AIs stand on a seeded scatter over the three rooms, facing any way,
// every other one of the other side (EVIL_1 against GOOD_1), each with its real eye, ear and
// threat scan; nothing else thinks (no goals but the DISABLE goal, no locomotion).
//
// eye_update: every eye scans once (its timer run out); the time is per eye update (ns), with
// sight_queries the world segment queries per update (the terrain query, then the blockers' one,
// for each enemy within range and arcs) and heap_per_update the heap blocks taken (goal: 0).
// threat_scan: every AI's threat scan, forced (build_threat_list through the eye, the sort, the
// attackers moved); per scan, with its queries, candidates and heap blocks.
// frames: 600 frames at 60 a second of advance_all_ais, timed per frame, with the timers aligned
// (all due at once, as after a level load that left them at 0), as the constructors draw them, and
// after stagger_ai_timers. spike_share is the share of frames whose time is over twice the median
// frame; query_spike_share the same by the frame's queries; p99_us the 99th percentile frame.
// No packaged library senses for game AIs, so the figures stand alone: how they grow with N (the
// scan is O(N) per eye and O(N^2) per level) and how the spread flattens the frames.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ai/component/ai_component.h"
#include "ai/component/install_ai_core.h"
#include "ai/senses/ai_scanner.h"
#include "core/base/context_stack.h"
#include "core/base/memory.h"
#include "core/base/random.h"
#include "core/math/po.h"
#include "core/testing/scoped_install.h"
#include "entity/base/body_part_table.h"
#include "entity/base/entity.h"
#include "entity/base/entity_id.h"
#include "world/testing/box_world.h"

namespace {

using namespace zv;
using testing_support::scoped_instance;
using clock_type = std::chrono::steady_clock;

constexpr float frame_dt = 1.0f / 60.0f;

struct box {
  vector3d lo, hi;
};
const box room_boxes[] = {
    {{-13, -1, -7}, {13, 0, 7}},        // floor
    {{-13, 3, -7}, {13, 4, 7}},         // ceiling
    {{-13, 0, -7}, {-12, 3, 7}},        // west and east ends
    {{12, 0, -7}, {13, 3, 7}},
    {{-13, 0, 6}, {13, 3, 7}},          // north and south walls
    {{-13, 0, -7}, {13, 3, -6}},
    {{-4.25f, 0, -6}, {-3.75f, 3, -1}},  // west wall of the hall, its door between z -1 and 1
    {{-4.25f, 0, 1}, {-3.75f, 3, 6}},
    {{3.75f, 0, -6}, {4.25f, 3, -1}},    // east wall
    {{3.75f, 0, 1}, {4.25f, 3, 6}},
};

float uniform(float lo, float hi) { return lo + (hi - lo) * zv_rand_unit(); }

po yawed(float yaw, const vector3d& at) {
  const float s = std::sin(yaw), c = std::cos(yaw);
  po m;
  m.set_row(0, vector4d(c, 0, -s, 0));
  m.set_row(1, vector4d(0, 1, 0, 0));
  m.set_row(2, vector4d(s, 0, c, 0));
  m.set_row(3, vector4d(at.x, at.y, at.z, 1));
  return m;
}

// The three rooms with N AIs in them.
class crowd_level {
public:
  explicit crowd_level(int count) {
    zv_srand(11);
    install_ai_core();
    for (const box& b : room_boxes) world.add_box(b.lo, b.hi);
    for (int i = 0; i < count; ++i) add(i);
  }
  ~crowd_level() { bodies.clear(); }

  ai_component& ai(size_t i) const { return *static_cast<ai_component*>(bodies[i]->ai.base()); }
  size_t size() const { return bodies.size(); }
  // The box world keeps a record of every query; emptied (its room kept) before each measured
  // pass, so that its growth is not counted against the scans.
  void forget_queries() { world.queries.clear(); }

private:
  void add(int i) {
    bodies.push_back(std::make_unique<entity>(entity_id(("AI_" + std::to_string(i)).c_str()), uint32_t{0}));
    entity& e = *bodies.back();
    float x = uniform(-11.5f, 11.5f);
    if (std::fabs(std::fabs(x) - 4.0f) < 0.5f) x += x > 0 ? 0.8f : -0.8f;  // not in a wall
    e.set_abs_po(yawed(uniform(-3.14159f, 3.14159f), vector3d(x, 1.0f, uniform(-5.5f, 5.5f))));
    e.flag_word1 |= F1_VISIBLE | F1_COLLISIONS;
    e.set_radius(0.5f);
    e.compute_sector(&world.terrain(), false);
    e.create_ai_interface();
    e.ai->set_flags(ai_interface::ACTIVE, true);
    auto& a = *static_cast<ai_component*>(e.ai.base());
    const bool evil = (i % 2) == 0;
    a.team = evil ? 0x01000000u : 0x00000100u;
    a.enemy_teams = evil ? 0x0000ff00u : 0xff000000u;
  }

  scoped_instance<context_stack> context;
  scoped_instance<entity_registry> registry;
  scoped_instance<body_part_table> body_parts;
  testing_support::box_world world;
  testing_support::box_level::installed running{world};
  std::vector<std::unique_ptr<entity>> bodies;
};

void BM_eye_update(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  crowd_level level(count);
  auto scan_all = [&] {
    for (size_t i = 0; i < level.size(); ++i) {
      eye_scanner& eye = *level.ai(i).eye;
      eye.update_timer = 0.0f;
      eye.held_cue.kill();
      benchmark::DoNotOptimize(eye.update(frame_dt));
    }
  };
  scan_all();  // warm-up
  const int64_t queries_before = eye_scanner::sight_queries;
  uint64_t heap = 0;
  for (auto _ : state) {
    level.forget_queries();
    const uint64_t heap_before = mem_heap_calls();
    scan_all();
    heap += mem_heap_calls() - heap_before;
  }
  const double updates = static_cast<double>(state.iterations()) * count;
  state.counters["sight_queries"] = static_cast<double>(eye_scanner::sight_queries - queries_before) / updates;
  state.counters["heap_per_update"] = static_cast<double>(heap) / updates;
  state.counters["ns_per_update"] =
      benchmark::Counter(updates, benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::kIs1000);
  state.SetComplexityN(count);
}
BENCHMARK(BM_eye_update)->Arg(16)->Arg(64)->Arg(128)->Unit(benchmark::kMicrosecond)->Complexity(benchmark::oNSquared);

void BM_threat_scan(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  crowd_level level(count);
  auto scan_all = [&] {
    for (size_t i = 0; i < level.size(); ++i) {
      ai_component& a = level.ai(i);
      a.scan_threats(a.threat_timer);
    }
  };
  scan_all();  // warm-up: the lists have their room
  const int64_t queries_before = eye_scanner::sight_queries;
  uint64_t heap = 0;
  double candidates = 0.0;
  for (auto _ : state) {
    level.forget_queries();
    const uint64_t heap_before = mem_heap_calls();
    scan_all();
    heap += mem_heap_calls() - heap_before;
    state.PauseTiming();
    for (size_t i = 0; i < level.size(); ++i) candidates += static_cast<double>(level.ai(i).threat_list.size());
    state.ResumeTiming();
  }
  const double scans = static_cast<double>(state.iterations()) * count;
  state.counters["sight_queries"] = static_cast<double>(eye_scanner::sight_queries - queries_before) / scans;
  state.counters["heap_per_scan"] = static_cast<double>(heap) / scans;
  state.counters["candidates"] = candidates / scans;
  state.counters["ns_per_scan"] =
      benchmark::Counter(scans, benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::kIs1000);
  state.SetComplexityN(count);
}
BENCHMARK(BM_threat_scan)->Arg(16)->Arg(64)->Arg(128)->Unit(benchmark::kMicrosecond)->Complexity(benchmark::oNSquared);

double share_over_twice_median(std::vector<double> values) {
  std::vector<double> sorted = values;
  std::sort(sorted.begin(), sorted.end());
  const double median = sorted[sorted.size() / 2];
  const auto spikes = std::count_if(values.begin(), values.end(), [&](double v) { return v > 2.0 * median; });
  return static_cast<double>(spikes) / static_cast<double>(values.size());
}

void BM_frames(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const int timers = static_cast<int>(state.range(1));  // 0 aligned, 1 as drawn, 2 staggered
  std::vector<double> seconds, queries;
  uint64_t heap = 0;
  for (auto _ : state) {
    state.PauseTiming();
    crowd_level level(count);
    for (int i = 0; i < 60; ++i) advance_all_ais(frame_dt);  // warm-up: the lists have their room
    if (timers == 0) {
      for (size_t i = 0; i < level.size(); ++i) {
        ai_component& a = level.ai(i);
        a.eye->update_timer = a.ear->update_timer = a.threat_timer = a.fear_timer = 0.0f;
      }
    } else if (timers == 2) {
      stagger_ai_timers();
    }
    seconds.clear();
    queries.clear();
    seconds.reserve(600);
    queries.reserve(600);
    for (int i = 0; i < 15; ++i) advance_all_ais(frame_dt);  // the query record's room for a frame
    heap = 0;
    state.ResumeTiming();
    for (int f = 0; f < 600; ++f) {
      level.forget_queries();
      const uint64_t heap_before = mem_heap_calls();
      const int64_t q0 = eye_scanner::sight_queries;
      const auto t0 = clock_type::now();
      advance_all_ais(frame_dt);
      heap += mem_heap_calls() - heap_before;
      seconds.push_back(std::chrono::duration<double>(clock_type::now() - t0).count());
      queries.push_back(static_cast<double>(eye_scanner::sight_queries - q0));
    }
  }
  std::vector<double> sorted = seconds;
  std::sort(sorted.begin(), sorted.end());
  double sum = 0.0, query_sum = 0.0;
  for (double s : seconds) sum += s;
  for (double q : queries) query_sum += q;
  const double frames = static_cast<double>(seconds.size());
  state.counters["mean_us"] = sum / frames * 1e6;
  state.counters["p99_us"] = sorted[static_cast<size_t>(0.99 * (frames - 1))] * 1e6;
  state.counters["spike_share"] = share_over_twice_median(seconds);
  state.counters["query_spike_share"] = share_over_twice_median(queries);
  state.counters["queries_per_frame"] = query_sum / frames;
  state.counters["heap_per_frame"] = static_cast<double>(heap) / frames;
  state.SetLabel(timers == 0 ? "aligned" : timers == 1 ? "as drawn" : "staggered");
}
BENCHMARK(BM_frames)->ArgsProduct({{16, 64, 128}, {0, 1, 2}})->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
