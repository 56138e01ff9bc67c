// The AI pass per walking AI as the crowd grows: N walkers (10, 100, 1 000, 2 000) of one team on a
// box floor, each with its real eye, ear, threat scan, IDLE goal and walk locomotion, walking to
// and fro between two points 8 units apart (the next order given outside the timed pass when it
// arrives), on a grid 3 units apart around one hero of the other team (an AI standing at the
// centre, whom the walkers within their eyes' reach see). The world frame runs at 60 frames a
// second with the timers spread as after a level load; only advance_all_ais is timed (the world's
// AI service is wrapped). per_ai_ns is the pass's mean over N: the goal is a flat line (the eye's
// scan walks every AI, but a friend costs it only its team word). heap_per_frame counts the heap
// blocks of the timed passes (goal: 0). No packaged library runs game AIs, so the figures stand
// alone: how the cost per AI grows with the crowd.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ai/ai_services.h"
#include "ai/component/ai_component.h"
#include "ai/locomotion/locomotion.h"
#include "bench/ai_bench.h"
#include "core/base/memory.h"
#include "entity/base/entity.h"
#include "entity/base/entity_id.h"

namespace {

using namespace zv;
using clock_type = std::chrono::steady_clock;

constexpr float frame_dt = 1.0f / 60.0f;
constexpr uint32_t walker_team = 0x01000000u;  // EVIL_1
constexpr uint32_t hero_team = 0x00000100u;    // GOOD_1
constexpr const char* clips[] = {"IDLE", "FIDGET", "WALK", "RUN"};

std::vector<double> pass_seconds;
uint64_t pass_heap = 0;
void (*real_pass)(float) = nullptr;

void timed_pass(float dt) {
  const uint64_t heap = mem_heap_calls();
  const auto t0 = clock_type::now();
  real_pass(dt);
  pass_seconds.push_back(bench::seconds_since(t0));
  pass_heap += mem_heap_calls() - heap;
}

struct walker {
  ai_component* ai;
  vector3d a, b;
  bool to_b = true;
};

class walk_yard : public bench::ai_box_stage<> {
public:
  explicit walk_yard(int count) : ai_box_stage("walkers", {}, timed_pass, 64) {
    real_pass = replaced_ai_pass;
    box.add_box(vector3d(-1000, -10, -1000), vector3d(1000, 0, 1000));
    for (const char* set : clips) write_clip(set, 1.0f);
    folder.write("walker.txt", "goals: idle: chunkend chunkend locomotion: type walk chunkend chunkend");
    folder.write("hero.txt", "goals: idle: chunkend chunkend");
    add_body("HERO", vector3d(0, 0.05f, 0), hero_team, walker_team, "hero.txt");
    const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(count))));
    for (int i = 0; i < count; ++i) {
      const float x = 3.0f * static_cast<float>(i % side - side / 2);
      const float z = 3.0f * static_cast<float>(i / side - side / 2) + 1.5f;
      ai_component* ai = add_body("WALKER_" + std::to_string(i), vector3d(x, 0.05f, z), walker_team, hero_team,
                                  "walker.txt");
      walkers.push_back({ai, vector3d(x - 4.0f, 0.05f, z), vector3d(x + 4.0f, 0.05f, z)});
    }
    for (walker& w : walkers) order(w);
  }
  ~walk_yard() { pass_seconds.clear(); }

  // The world frame, then the next order of every walker that arrived.
  void frame() {
    world->frame_advance(frame_dt);
    box.queries.clear();
    for (walker& w : walkers) {
      if ((w.ai->get_flags() & ai_interface::DESTINATION_REACHED) == 0) continue;
      w.to_b = !w.to_b;
      order(w);
    }
  }

  std::vector<walker> walkers;

private:
  ai_component* add_body(const std::string& name, const vector3d& at, uint32_t team, uint32_t enemies,
                         const char* file) {
    entity* e = add(std::make_unique<entity>(entity_id(name.c_str()), entity_flavor::ENTITY, uint32_t{0}), at,
                    F1_VISIBLE | F1_COLLISIONS);
    ai_component& ai = make_ai_body(*e, {.clips = clips});
    ai.team = team;
    ai.enemy_teams = enemies;
    read_ai(ai, file);
    return &ai;
  }
  static void order(walker& w) {
    if (w.ai->loco != nullptr) w.ai->loco->goto_point(w.to_b ? w.b : w.a, 0.5f, false, false, true);
  }
};

void BM_walkers_ai_pass(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  walk_yard yard(count);
  for (int i = 0; i < 300; ++i) yard.frame();
  stagger_ai_timers();
  for (int i = 0; i < 60; ++i) yard.frame();
  pass_seconds.clear();
  pass_heap = 0;
  for (auto _ : state) {
    yard.frame();
    state.SetIterationTime(pass_seconds.back());
  }
  const double frames = static_cast<double>(pass_seconds.size());
  const auto [sum, p99] = bench::summarize(pass_seconds, frames);
  int moving = 0;
  for (const walker& w : yard.walkers) moving += (w.ai->get_flags() & ai_interface::DESTINATION_REACHED) == 0;
  state.counters["per_ai_ns"] = sum / frames / (count + 1) * 1e9;
  state.counters["p99_us"] = p99 * 1e6;
  state.counters["heap_per_frame"] = static_cast<double>(pass_heap) / frames;
  state.counters["walking_share"] = static_cast<double>(moving) / count;
  state.SetComplexityN(count);
}
BENCHMARK(BM_walkers_ai_pass)
    ->Arg(10)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(2000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Complexity(benchmark::oN);

}  // namespace
