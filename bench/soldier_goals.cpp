// The commando's goal choice and think beside the IDLE goal's.
//
// N commandos (16, 64), each with the goals COMMANDO and IDLE and carrying a pistol (0-15, close)
// and an automatic rifle (5-60, far), fight one scripted target in sight that circles them, its
// distance swinging between 3 and 40 so the hands choose, draw, aim, fire bursts and put away, and
// the soldiers strafe, keep their distance, run for cover and take sniping spots; beside them, in
// the same world and run, N AIs with IDLE alone. The level is an empty box world (every segment
// query runs and meets nothing) and the items are the real ones, so the guns fire and trace their
// shots. The world frame runs at 60 frames a second with the AI pass replaced by the goal choice of
// every AI (ai_component::choose_goal: every goal's compute_priority, the switch, the current
// goal's think with its actions; no locomotion, no aimer turning: the soldiers carry no aimers and
// fire unaimed), the commandos' and the idlers' passes timed apart: per_ai_ns (mean), p99_ai_ns
// (the 99th percentile frame, per AI), idle_per_ai_ns, commando_over_idle; per think the world
// segment queries of every kind (queries_per_think), of them the 3 m wall probes
// (wall_probes_per_think) and the line-of-fire traces of the friendly-fire watch and of the check
// before a burst (fire_traces_per_think); heap_per_frame counts the heap blocks the two passes take
// per frame after 2400 frames of warm-up (goal: 0).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "ai/component/ai_component.h"
#include "bench/ai_bench.h"
#include "core/base/memory.h"
#include "core/base/random.h"
#include "enemies/soldiers/commando_goal.h"
#include "enemies/soldiers/install_soldier_goals.h"
#include "entity/anim/anim_interface.h"
#include "entity/base/entity.h"
#include "entity/base/entity_id.h"
#include "entity/damage/damage_interface.h"
#include "entity/physics/physical_interface.h"
#include "items/guns/gun.h"
#include "items/item/install_items.h"
#include "world/dynamics/world_dynamics_system.h"
#include "world/testing/box_world.h"

namespace {

using namespace zv;
using clock_type = std::chrono::steady_clock;

constexpr float frame_dt = 1.0f / 60.0f;
// Three swings of the target's distance: every gun has been drawn once (its hand entity made) and
// the action pools have grown to what the fight needs.
constexpr int warm_up_frames = 2400;

struct pass_times {
  std::vector<ai_component*> commandos;
  std::vector<ai_component*> idlers;
  std::vector<double> commando_seconds;
  std::vector<double> idle_seconds;
};
pass_times& passes() {
  static pass_times p;
  return p;
}

void choose_all_goals(float dt) {
  pass_times& p = passes();
  const auto t0 = clock_type::now();
  for (ai_component* ai : p.commandos) ai->choose_goal(dt);
  const auto t1 = clock_type::now();
  for (ai_component* ai : p.idlers) ai->choose_goal(dt);
  const auto t2 = clock_type::now();
  p.commando_seconds.push_back(std::chrono::duration<double>(t1 - t0).count());
  p.idle_seconds.push_back(std::chrono::duration<double>(t2 - t1).count());
}

class soldier_level : public bench::ai_box_stage<> {
public:
  explicit soldier_level(int count) : ai_box_stage("soldiers", {install_soldier_goals, install_items}, choose_all_goals) {
    target = std::make_unique<entity>(entity_id("TARGET"), entity_flavor::ENTITY, uint32_t{0});
    create_damage_interface(*target);
    target->damage.base()->hit_points.set(1000000);
    for (int i = 0; i < count; ++i) passes().commandos.push_back(add_ai("C_" + std::to_string(i), true));
    for (int i = 0; i < count; ++i) passes().idlers.push_back(add_ai("I_" + std::to_string(i), false));
  }
  ~soldier_level() {
    entities.clear();
    target.reset();
    running.reset();
    world.reset();
    passes() = pass_times{};
  }

  void frame() {
    ++frames;
    const float t = static_cast<float>(frames) * frame_dt;
    const float distance = 21.5f + 18.5f * std::sin(t * 0.5f);
    po at;
    at.set_position(vector3d(distance * std::cos(t * 0.3f), 0.0f, distance * std::sin(t * 0.3f)));
    target->set_rel_po(at);
    for (ai_component* ai : passes().commandos) {
      ai->threat.target = entity_handle(target.get());
      ai->last_target_pos = at.get_position();
      ai->flags |= ai_component::SEES_TARGET;
    }
    world->frame_advance(frame_dt);
    queries += box.segment_queries;
    box.segment_queries = 0;
    box.queries.clear();
  }

  int64_t queries = 0;

private:
  ai_component* add_ai(const std::string& name, bool commando) {
    entities.push_back(std::make_unique<entity>(entity_id(name.c_str()), entity_flavor::ENTITY, uint32_t{0}));
    entity& e = *entities.back();
    e.flag_word1 |= F1_VISIBLE;
    make_ai_body(e, {.hit_points = 100});
    if (commando) {
      struct band {
        float lo, hi;
        uint32_t flags;
      };
      int n = 0;
      for (const band b : {band{0.0f, 15.0f, handheld_item::AI_PISTOL | handheld_item::AI_NEAR},
                           band{5.0f, 60.0f, handheld_item::AI_RIFLE | handheld_item::AI_FAR | handheld_item::AI_AUTOMATIC}}) {
        auto* g = new gun(entity_id::make_unique(), 0u);
        g->min_range = b.lo;
        g->max_range = b.hi;
        g->ai_flags = b.flags;
        g->item_name = pooled_string((name + "_W" + std::to_string(n++)).c_str());
        g->item_flags |= carried_item::BRAIN_WEAPON;
        e.add_item(g);
      }
    }
    read_ai(*e.ai.base(), name + ".txt", commando ? "goals: commando: chunkend idle: chunkend chunkend" : "goals: idle: chunkend chunkend");
    return static_cast<ai_component*>(e.ai.base());
  }

  std::unique_ptr<entity> target;
  int frames = 0;
};

void BM_commando_choice(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  soldier_level level(count);
  for (int i = 0; i < warm_up_frames; ++i) level.frame();
  passes().commando_seconds.clear();
  passes().idle_seconds.clear();
  level.queries = 0;
  const uint64_t traces = commando_goal::line_of_fire_traces;
  const uint64_t probes = commando_goal::wall_probes;
  const uint64_t heap = mem_heap_calls();
  for (auto _ : state) {
    level.frame();
    state.SetIterationTime(passes().commando_seconds.back());
  }
  const double frames = static_cast<double>(passes().commando_seconds.size());
  state.counters["heap_per_frame"] = static_cast<double>(mem_heap_calls() - heap) / frames;
  const double thinks = frames * count;
  state.counters["queries_per_think"] = static_cast<double>(level.queries) / thinks;
  state.counters["wall_probes_per_think"] = static_cast<double>(commando_goal::wall_probes - probes) / thinks;
  state.counters["fire_traces_per_think"] = static_cast<double>(commando_goal::line_of_fire_traces - traces) / thinks;
  const auto [sum, p99] = bench::summarize(passes().commando_seconds, frames);
  double idle = 0.0;
  for (double s : passes().idle_seconds) idle += s;
  state.counters["per_ai_ns"] = sum / frames / count * 1e9;
  state.counters["p99_ai_ns"] = p99 / count * 1e9;
  state.counters["idle_per_ai_ns"] = idle / frames / count * 1e9;
  state.counters["commando_over_idle"] = sum / idle;
  state.SetComplexityN(count);
}
BENCHMARK(BM_commando_choice)->Arg(16)->Arg(64)->UseManualTime()->Unit(benchmark::kMicrosecond)->Complexity(benchmark::oN);

}  // namespace
