// The hero goal's target picking, per call, and the web dome's burst.
//
// A box world with a floor and the hero (the real goal, type ZELVANX, his eye seeing all round to
// 50) among N enemies (10, 50, 200) spread on a ring 2 to 40 units away; one call of pick_target
// per iteration for each kind whose candidates are AIs. heap_per_call counts the heap blocks a
// call takes after the warm-up (goal: 0). No peer library picks targets this way: the figures
// stand alone. The kinds whose candidates are objects or friends (8 switches, 9 objects to pick
// up, 11 civilians; 1 and 2 webbable crates with no enemy about) get N of those instead, near
// enough for their searches (0.5 to 2.4 away for 8, 9 and 11, 2 to 40 for the crates).
//
// The dome's burst: N enemies (50, 200) within the dome's range of 6 (0.5 to 5.5 away); one
// iteration starts a dome that is due at once, runs its frame (the burst hurts every enemy) and
// stops it; the enemies' hit points are set back between iterations, outside the timing.
//
// The zip attack: N enemies (50, 200) within its reach of 2.0 (0.5 to 1.9 away); one iteration
// is one flight frame's strike pass of a running attack. "first" strikes all N (the struck list
// and hit points set back outside the timing); "struck" finds all N already struck, the cost of
// every later frame of the flight.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/hero_goal_stage.h"
#include "core/base/memory.h"
#include "entity/base/entity.h"
#include "entity/damage/damage_interface.h"
#include "entity/kinds/manip_obj.h"
#include "entity/kinds/switch_obj.h"
#include "hero/abilities/web_dome_action.h"
#include "hero/goal/zelvan_ai_goal.h"
#include "hero/locomotion/zelvan_locomotion.h"

namespace {

using namespace zv;

// What the level's N candidates are.
enum class candidates { enemies, switches, objects, civilians, crates };

class target_level {
public:
  explicit target_level(int count, float max_distance = 40.0f, candidates what = candidates::enemies) {
    stage.write("civilian.txt", "teams: team GOOD_1 chunkend chunkend");
    stage.see_all_round();
    for (int i = 0; i < count; ++i) {
      const float r = max_distance < 40.0f ? 0.5f + (max_distance - 0.5f) * static_cast<float>(i % 11) / 10.0f
                                           : 2.0f + 38.0f * static_cast<float>(i % 17) / 16.0f;
      const vector3d at = bench::ring_point(i, r, what == candidates::enemies ? 1.0f + (i % 3) : 1.0f);
      const std::string name = "CANDIDATE_" + std::to_string(i);
      entity* made = nullptr;
      if (what == candidates::switches) made = new switch_obj(entity_id(name.c_str()), 0);
      if (what == candidates::objects) made = new manip_obj(entity_id(name.c_str()), 0);
      entity& e = stage.add(name, at, made);
      if (what == candidates::enemies || what == candidates::civilians) {
        stage.read(e, what == candidates::enemies ? "enemy.txt" : "civilian.txt");
      } else {
        e.delete_ai_interface();
      }
      if (what != candidates::switches) e.flag_word2 |= F2_SPECIAL_TARGET;
      if (what != candidates::switches && what != candidates::objects) create_damage_interface(e);
      enemies.push_back(&e);
    }
    for (const char* name : {"DOME", "ADV_DOME"}) {
      entity& shell = stage.add(name, vector3d(0, 1, 0));
      shell.delete_ai_interface();
      (std::string(name) == "DOME" ? goal->dome_entity : goal->adv_dome_entity) = entity_handle(&shell);
    }
  }

  bench::hero_goal_stage stage{"targets", {.queries_ask_level = true}};
  zelvan_ai_goal* goal = stage.goal;
  std::vector<entity*>& enemies = stage.enemies;
};

// pick_target of KIND per iteration, after a warm-up of 20 calls.
void time_picks(benchmark::State& state, target_level& level, int kind) {
  entity* picked = nullptr;
  for (int i = 0; i < 20; ++i) picked = level.goal->pick_target(kind, true);
  const uint64_t heap = mem_heap_calls();
  int64_t calls = 0;
  for (auto _ : state) {
    picked = level.goal->pick_target(kind, true);
    benchmark::DoNotOptimize(picked);
    ++calls;
  }
  state.counters["heap_per_call"] = static_cast<double>(mem_heap_calls() - heap) / static_cast<double>(calls);
  state.SetLabel(picked != nullptr ? "picked" : "none");
}

void BM_pick_target(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(0));
  const int count = static_cast<int>(state.range(1));
  target_level level(count);
  time_picks(state, level, kind);
}
BENCHMARK(BM_pick_target)
    ->ArgsProduct({{1, 2, 3, 5, 6, 7, 10, 12, 14}, {10, 50, 200}})
    ->Unit(benchmark::kNanosecond);

void BM_pick_object_target(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(0));
  const int count = static_cast<int>(state.range(1));
  const candidates what = kind == 8 ? candidates::switches
                          : kind == 9 ? candidates::objects
                          : kind == 11 ? candidates::civilians
                                       : candidates::crates;
  target_level level(count, kind == 1 || kind == 2 ? 40.0f : 2.4f, what);
  time_picks(state, level, kind);
}
BENCHMARK(BM_pick_object_target)->ArgsProduct({{1, 2, 8, 9, 11}, {10, 50, 200}})->Unit(benchmark::kNanosecond);

void BM_web_dome_burst(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  target_level level(count, 5.5f);
  zelvan_ai_goal& g = *level.goal;
  int hurt = 0;
  for (auto _ : state) {
    state.PauseTiming();
    level.stage.heal();
    g.set_webbing(100.0f);
    state.ResumeTiming();
    auto* dome = static_cast<web_dome_action*>(g.start_web_dome());
    dome->time_left = 0.0f;
    dome->update(1.0f / 60.0f);
    g.release_all_actions();
    state.PauseTiming();
    hurt = level.stage.enemies_hurt();
    state.ResumeTiming();
  }
  state.counters["enemies_hurt"] = hurt;
}
BENCHMARK(BM_web_dome_burst)->Arg(50)->Arg(200)->Unit(benchmark::kMicrosecond);

void BM_zip_attack(benchmark::State& state) {
  const bool first = state.range(0) == 0;
  const int count = static_cast<int>(state.range(1));
  target_level level(count, 1.9f);
  zelvan_locomotion& l = *level.goal->hero_locomotion();
  l.zip_attack_active = 1;
  l.zip_attack();  // warm-up: the lists take their sizes
  int struck = 0;
  for (auto _ : state) {
    if (first) {
      state.PauseTiming();
      level.stage.heal();
      l.zip_attack_victims.clear();
      state.ResumeTiming();
    }
    l.zip_attack();
    struck = static_cast<int>(l.zip_attack_victims.size());
  }
  state.counters["struck"] = struck;
  state.SetLabel(first ? "first" : "struck");
}
BENCHMARK(BM_zip_attack)->ArgsProduct({{0, 1}, {50, 200}})->Unit(benchmark::kMicrosecond);

}  // namespace
