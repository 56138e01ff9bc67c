// The AI pass and the action pools.
//
// The AI pass: N idle AIs (16, 64, 128), each a visible entity with a real AI component whose
// IDLE plays a real idle clip and fidgets with a real fidget clip from its animation table, run
// through the world frame at 60 frames a second. Only advance_all_ais is timed (the world's AI
// service is wrapped): the reported time is its mean per frame, p99_us its 99th percentile over the
// run, per_ai_ns the mean over N (flat when the pass grows linearly), heap_per_frame the heap
// blocks taken during the timed frames (goal: 0). Each size runs with the timers as the load left
// them and after stagger_ai_timers; 600 frames of warm-up come first, so every AI has fidgeted.
//
// The pools: cycles of acquiring and releasing anim_action instances from their class cache (the
// level's pre-filled pool) beside boost::object_pool<T> of a type of the same size and alignment,
// in the same run; H instances are held at once (1, 16), a cycle takes and gives back all H, the
// last taken first. The same service to the caller, not quite the same work: Boost constructs and
// destroys its object each time (a virtual object with an owner, flags and an id), the cache hands
// out an instance it keeps constructed, gives it its owner and keeps the used list a release
// checks. ours_ns and boost_ns are per instance taken and given back; boost_over_ours is Boost's
// time over the cache's, so above 1 the cache is the faster. ours_heap_per_cycle counts the
// cache's heap blocks after one warm-up cycle (goal: 0).

#include <benchmark/benchmark.h>

#include <boost/pool/object_pool.hpp>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "ai/actions/pooled_actions.h"
#include "ai/ai_services.h"
#include "ai/component/ai_component.h"
#include "ai/component/install_ai_core.h"
#include "bench/ai_bench.h"
#include "core/base/context_stack.h"
#include "core/base/memory.h"
#include "core/base/random.h"
#include "core/files/chunk_file.h"
#include "core/files/file_manager.h"
#include "core/testing/scoped_install.h"
#include "entity/anim/anim_interface.h"
#include "entity/base/body_part_table.h"
#include "entity/base/entity.h"
#include "entity/base/entity_id.h"
#include "entity/base/frame_services.h"
#include "entity/entity_services.h"
#include "hwl/graphics/testing/gfx_recorder.h"
#include "tools/anmx/anmx_writer.h"
#include "visual/anim/anim_services.h"
#include "world/dynamics/world_dynamics_system.h"
#include "world/world_hooks.h"

namespace {

using namespace zv;
using clock_type = std::chrono::steady_clock;

constexpr float frame_dt = 1.0f / 60.0f;

// The time of every AI pass the wrapped service ran since the last clear.
std::vector<double>& pass_seconds() {
  static std::vector<double> seconds;
  return seconds;
}
void (*real_advance_all_ais)(float) = nullptr;
uint64_t pass_heap_calls = 0;  // heap blocks the AI passes took

void timed_advance_all_ais(float dt) {
  const uint64_t heap_before = mem_heap_calls();
  const auto t0 = clock_type::now();
  real_advance_all_ais(dt);
  const auto t1 = clock_type::now();
  pass_heap_calls += mem_heap_calls() - heap_before;
  pass_seconds().push_back(std::chrono::duration<double>(t1 - t0).count());
}

// A world of N idlers with the AI core, the animation services and a scratch data folder of the
// two clips.
class idle_level : public bench::ai_bench_world {
public:
  explicit idle_level(int count) : ai_bench_world("ai", {}, timed_advance_all_ais) {
    real_advance_all_ais = replaced_ai_pass;
    write_clip("IDLE", 2.0f);
    write_clip("FIDGET", 1.2f);
    folder.write("idler.txt", "goals: idle: chunkend chunkend");
    for (int i = 0; i < count; ++i) add_idler(i);
  }
  ~idle_level() {
    idlers.clear();
    world.reset();
    pass_seconds().clear();
  }

  void frame() { world->frame_advance(frame_dt); }

private:
  void add_idler(int i) {
    idlers.push_back(std::make_unique<entity>(entity_id(("IDLER_" + std::to_string(i)).c_str()), entity_flavor::ENTITY,
                                              uint32_t{0}));
    entity& e = *idlers.back();
    e.flag_word1 |= F1_VISIBLE;
    create_anim_interface(e);
    load_clip(e, "IDLE");
    load_clip(e, "FIDGET");
    e.create_ai_interface();
    e.ai->set_flags(ai_interface::ACTIVE, true);
    read_ai(*e.ai.get(), "idler.txt");
  }

  std::vector<std::unique_ptr<entity>> idlers;
};

void BM_advance_all_ais(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const bool staggered = state.range(1) != 0;
  idle_level level(count);
  for (int i = 0; i < 600; ++i) level.frame();
  if (staggered) stagger_ai_timers();
  pass_seconds().clear();
  pass_heap_calls = 0;
  for (auto _ : state) {
    level.frame();
    state.SetIterationTime(pass_seconds().back());
  }
  const uint64_t heap_calls = pass_heap_calls;
  const double frames = static_cast<double>(pass_seconds().size());
  const auto [sum, p99] = bench::summarize(pass_seconds(), frames);
  state.counters["p99_us"] = p99 * 1e6;
  state.counters["per_ai_ns"] = sum / frames / count * 1e9;
  state.counters["heap_per_frame"] = static_cast<double>(heap_calls) / frames;
  state.SetLabel(staggered ? "staggered" : "as loaded");
  state.SetComplexityN(count);
}
BENCHMARK(BM_advance_all_ais)
    ->ArgsProduct({{16, 64, 128}, {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Complexity(benchmark::oN);

// An object of anim_action's size and alignment that does what an action's construction and
// destruction do: a virtual object with an owner, flags and an id.
struct alignas(alignof(anim_action)) same_size_action {
  same_size_action() : id(++counter) {}
  virtual ~same_size_action() = default;
  virtual bool update(float) { return true; }
  void* owner = nullptr;
  uint32_t flags = 0;
  int32_t id;
  char pad[sizeof(anim_action) > sizeof(void*) * 2 + 8 ? sizeof(anim_action) - sizeof(void*) * 2 - 8 : 1] = {};
  static inline int32_t counter = 0;
};

void BM_action_pool_beside_boost(benchmark::State& state) {
  const int held = static_cast<int>(state.range(0));
  constexpr int cycles = 10000;
  // An AI keeps the level's pools filled, as in a level.
  idle_level level(1);
  boost::object_pool<same_size_action> boost_pool;
  std::vector<anim_action*> ours_held(static_cast<size_t>(held));
  std::vector<same_size_action*> boost_held(static_cast<size_t>(held));
  clock_type::duration ours{}, theirs{};
  uint64_t heap_calls = 0;
  // One untimed cycle first: the used list grows to H once.
  for (anim_action*& a : ours_held) a = anim_action::cache::acquire(nullptr);
  for (auto it = ours_held.rbegin(); it != ours_held.rend(); ++it) (*it)->release();
  for (auto _ : state) {
    const uint64_t heap_before = mem_heap_calls();
    const auto t0 = clock_type::now();
    for (int c = 0; c < cycles; ++c) {
      for (anim_action*& a : ours_held) a = anim_action::cache::acquire(nullptr);
      for (auto it = ours_held.rbegin(); it != ours_held.rend(); ++it) (*it)->release();
    }
    const auto t1 = clock_type::now();
    heap_calls += mem_heap_calls() - heap_before;
    for (int c = 0; c < cycles; ++c) {
      for (same_size_action*& a : boost_held) a = boost_pool.construct();
      for (auto it = boost_held.rbegin(); it != boost_held.rend(); ++it) boost_pool.destroy(*it);
    }
    const auto t2 = clock_type::now();
    benchmark::DoNotOptimize(ours_held.data());
    benchmark::DoNotOptimize(boost_held.data());
    ours += t1 - t0;
    theirs += t2 - t1;
  }
  const double n = static_cast<double>(state.iterations()) * cycles * held;
  state.counters["ours_ns"] = std::chrono::duration<double, std::nano>(ours).count() / n;
  state.counters["boost_ns"] = std::chrono::duration<double, std::nano>(theirs).count() / n;
  state.counters["boost_over_ours"] = std::chrono::duration<double>(theirs).count() / std::chrono::duration<double>(ours).count();
  state.counters["ours_heap_per_cycle"] = static_cast<double>(heap_calls) / (static_cast<double>(state.iterations()) * cycles);
  state.counters["bytes"] = static_cast<double>(sizeof(same_size_action));
  state.SetLabel("held " + std::to_string(held));
}
BENCHMARK(BM_action_pool_beside_boost)->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond);

}  // namespace
