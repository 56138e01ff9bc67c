// The flying kinds' frame: N fliers (16, 64) of a kind (winged, helicopter) in a hall the size of
// the sample level's (40 by 40, 12 high, walls all round, a pillar in the middle), each ordered
// round a ring of points that crosses the pillar, so that avoidance and slides both work. Every
// frame steps each flier's locomotion at 60 frames a second; the time of the whole step of the N
// is measured. Reported: the mean per frame, p99_us its 99th percentile, per_flier_ns the mean
// over N, queries_per_flier the world segment queries per flier per frame (avoidance and slide
// probes), heap_per_frame the heap blocks taken while stepping. No peer steers this way: the
// figures stand alone. 300 frames of warm-up come first.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "ai/component/ai_component.h"
#include "ai/component/install_ai_core.h"
#include "ai/locomotion/flying_locomotion.h"
#include "bench/ai_bench.h"
#include "core/base/context_stack.h"
#include "core/base/memory.h"
#include "core/base/random.h"
#include "core/files/chunk_file.h"
#include "core/files/file_manager.h"
#include "core/testing/scoped_install.h"
#include "entity/base/body_part_table.h"
#include "entity/base/entity.h"
#include "entity/base/entity_id.h"
#include "entity/base/frame_services.h"
#include "hwl/graphics/testing/gfx_recorder.h"
#include "visual/anim/anim_services.h"
#include "world/dynamics/world_dynamics_system.h"
#include "world/testing/box_world.h"

namespace {

using namespace zv;
using clock_type = std::chrono::steady_clock;

constexpr float frame_dt = 1.0f / 60.0f;

class flier_hall : public bench::ai_bench_world {
public:
  flier_hall(int count, const char* type) : ai_bench_world("fliers", {}, nullptr, bench::anim_removal::unhooked) {
    // The hall is the running level (after the world, which installs itself).
    running = std::make_unique<testing_support::box_level::installed>(hall);
    // Floor, ceiling, four walls and a pillar.
    hall.add_box(vector3d(-20, -2, -20), vector3d(20, 0, 20));
    hall.add_box(vector3d(-20, 12, -20), vector3d(20, 14, 20));
    hall.add_box(vector3d(-22, 0, -20), vector3d(-20, 12, 20));
    hall.add_box(vector3d(20, 0, -20), vector3d(22, 12, 20));
    hall.add_box(vector3d(-20, 0, -22), vector3d(20, 12, -20));
    hall.add_box(vector3d(-20, 0, 20), vector3d(20, 12, 22));
    hall.add_box(vector3d(-2, 0, -2), vector3d(2, 12, 2));
    folder.write("flier.txt", std::string("locomotion: type ") + type +
                                  " run_speed 6 walk_speed 3 avoidance_radius 2 chunkend chunkend");
    for (int i = 0; i < count; ++i) add_flier(i, count);
  }
  ~flier_hall() {
    fliers.clear();
    running.reset();
    world.reset();
  }

  // Steps every flier once; ones that arrived take the next point of their ring.
  void frame() {
    for (size_t i = 0; i < fliers.size(); ++i) {
      locomotion* l = loco(i);
      if (!l->moving) order(i);
      l->frame_advance(frame_dt);
    }
  }
  void clear_query_log() { hall.line_queries = 0; }
  int queries() const { return static_cast<int>(hall.line_queries); }

private:
  locomotion* loco(size_t i) const { return static_cast<ai_component*>(fliers[i]->ai.base())->loco; }
  void order(size_t i) {
    const float a = static_cast<float>(targets[i]++) * 1.2566371f + static_cast<float>(i);  // five points a ring
    loco(i)->goto_point(vector3d(12 * std::cos(a), 6, 12 * std::sin(a)), 1.5f, true, false, false);
  }
  void add_flier(int i, int count) {
    fliers.push_back(std::make_unique<entity>(entity_id(("FLIER_" + std::to_string(i)).c_str()), entity_flavor::ENTITY,
                                              uint32_t{0}));
    entity& e = *fliers.back();
    e.flag_word1 |= F1_VISIBLE;
    const float a = 6.2831855f * static_cast<float>(i) / static_cast<float>(count);
    e.set_abs_position(vector3d(15 * std::cos(a), 4 + static_cast<float>(i % 4), 15 * std::sin(a)));
    e.create_ai_interface();
    e.ai->set_flags(ai_interface::ACTIVE, true);
    read_ai(*e.ai.get(), "flier.txt");
    targets.push_back(0);
  }

  // Counting what the probes ask of its geometry.
  bench::counted_box_world hall;
  std::unique_ptr<testing_support::box_level::installed> running;
  std::vector<std::unique_ptr<entity>> fliers;
  std::vector<int> targets;
};

void run_fliers(benchmark::State& state, const char* type) {
  const int count = static_cast<int>(state.range(0));
  flier_hall level(count, type);
  for (int i = 0; i < 300; ++i) level.frame();
  level.clear_query_log();
  std::vector<double> seconds;
  uint64_t heap_calls = 0;
  for (auto _ : state) {
    level.clear_query_log();
    const uint64_t heap_before = mem_heap_calls();
    const auto t0 = clock_type::now();
    level.frame();
    const auto t1 = clock_type::now();
    heap_calls += mem_heap_calls() - heap_before;
    const double s = std::chrono::duration<double>(t1 - t0).count();
    seconds.push_back(s);
    state.SetIterationTime(s);
    state.counters["queries_per_flier"] += static_cast<double>(level.queries()) / count;
  }
  const double frames = static_cast<double>(seconds.size());
  const auto [sum, p99] = bench::summarize(std::move(seconds), frames);
  state.counters["queries_per_flier"] /= frames;
  state.counters["p99_us"] = p99 * 1e6;
  state.counters["per_flier_ns"] = sum / frames / count * 1e9;
  state.counters["heap_per_frame"] = static_cast<double>(heap_calls) / frames;
  state.SetLabel(type);
  state.SetComplexityN(count);
}

void BM_winged_fliers(benchmark::State& state) { run_fliers(state, "winged"); }
void BM_helicopter_fliers(benchmark::State& state) { run_fliers(state, "heli"); }

BENCHMARK(BM_winged_fliers)->Arg(16)->Arg(64)->UseManualTime()->Unit(benchmark::kMicrosecond)->Complexity(benchmark::oN);
BENCHMARK(BM_helicopter_fliers)
    ->Arg(16)
    ->Arg(64)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Complexity(benchmark::oN);

}  // namespace
