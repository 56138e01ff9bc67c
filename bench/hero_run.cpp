// The hero's frame in RUN.
//
// The hero yard (bench/hero_yard.h) with N idle AIs (0, 50, 200) run by the world frame at 60
// frames a second, and its hero running forward with the stick held (RUN loop on slot 2). Beside him,
// in the same world, a walker (the walk kind, sent to a point far ahead) is the peer: the
// engine's plain ground locomotion as the other AIs use it. Both are left out of the world's AI
// pass and their locomotion frames are called and timed one after the other each frame;
// hero_over_walker is the ratio of the two means (above 1: the hero's frame costs more).
// heap_per_frame counts the heap blocks the hero's frame takes (goal: 0).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>

#include "ai/component/ai_component.h"
#include "ai/locomotion/walk_locomotion.h"
#include "bench/hero_yard.h"
#include "core/base/memory.h"
#include "entity/physics/physical_interface.h"
#include "hero/locomotion/zelvan_locomotion.h"

namespace {

using namespace zv;
using clock_type = std::chrono::steady_clock;

constexpr float frame_dt = bench_support::hero_yard::frame_dt;

class run_level {
public:
  explicit run_level(int count) : yard(count, {}) {
    yard.write("walker.txt", "locomotion: type walk chunkend chunkend");
    entity& w_e = yard.add("WALKER", vector3d(-20, 0, 0));
    yard.read(w_e, "walker.txt");
    walker = static_cast<walk_locomotion*>(static_cast<ai_component*>(w_e.ai.base())->loco);
    walker->goto_point(vector3d(-20, 0, 100000), 1.0f, true, false, true);
    hero = yard.hero;
  }

  // One frame: the world (with the idlers), then the two timed locomotion frames.
  void frame(double& hero_seconds, double& walker_seconds, uint64_t& hero_heap) {
    yard.world_frame();
    hero->stick_y = hero->prev_stick_y = -1.0f;
    hero->stick_magnitude = 1.0f;
    hero->running = hero->was_running = 1;
    const uint64_t heap = mem_heap_calls();
    const auto t0 = clock_type::now();
    hero->frame_advance(frame_dt);
    const auto t1 = clock_type::now();
    hero_heap += mem_heap_calls() - heap;
    walker->frame_advance(frame_dt);
    const auto t2 = clock_type::now();
    hero_seconds += std::chrono::duration<double>(t1 - t0).count();
    walker_seconds += std::chrono::duration<double>(t2 - t1).count();
    // The hero's runs stay on the floor.
    yard.hero_entity->set_abs_position(vector3d(0, 1, 0));
    yard.hero_entity->physical.get()->on_floor = true;
  }

  bench_support::hero_yard yard;
  zelvan_locomotion* hero = nullptr;
  walk_locomotion* walker = nullptr;
};

void BM_hero_frame_in_run(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  run_level level(count);
  double hero_s = 0, walker_s = 0;
  uint64_t heap = 0;
  for (int i = 0; i < 120; ++i) level.frame(hero_s, walker_s, heap);
  hero_s = walker_s = 0;
  heap = 0;
  int64_t frames = 0;
  for (auto _ : state) {
    const double before = hero_s;
    level.frame(hero_s, walker_s, heap);
    state.SetIterationTime(hero_s - before);
    ++frames;
  }
  state.counters["walker_ns"] = walker_s / static_cast<double>(frames) * 1e9;
  state.counters["hero_over_walker"] = walker_s > 0 ? hero_s / walker_s : 0.0;
  state.counters["heap_per_frame"] = static_cast<double>(heap) / static_cast<double>(frames);
  state.SetLabel(level.hero->current_mode == zelvan_mode::RUN ? "RUN" : "not running");
}
BENCHMARK(BM_hero_frame_in_run)->Arg(0)->Arg(50)->Arg(200)->UseManualTime()->Unit(benchmark::kNanosecond);

}  // namespace
