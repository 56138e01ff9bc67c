// The thrummer's test cycle, its spinner's blasts and its rampage's choice of target.
//
// BM_thrummer_test_cycle: one thrummer with the goal THRUMMER_TEST, a clip for every set its
// actions play and its two real gauntlet guns, in a box world on a floor, with 8 enemy AIs of the
// boss (damageable) circling it at 2-7 m and one of them its target in sight. The world frame runs
// at 60 frames a second with the AI pass replaced by the boss's goal choice (ai_component::
// choose_goal: the cycle of strong ring, weak ring, spinner, volley and two empty turns with their
// pauses, the actions' blasts and gauntlet shots), which alone is timed: per_frame_ns (mean),
// p99_frame_ns. 2400 frames of warm-up (a whole cycle, every action pool grown) come first, then
// 10 000 frames are timed; heap_per_frame counts the heap blocks of the whole world frame after the
// warm-up (goal: 0). The level has no script, so the level's hooks find nothing to call.
//
// BM_spinner_beat: one beat of the spinner (its pulse's area blast and the beat's own, both 20
// damage within 4 m at push 9 from the boss) over N damageable enemy AIs (25, 100, 400) strewn
// evenly over a disc of 8 m around it (a quarter within reach), timed beside the same two passes
// written plainly: a loop over the same entities keeping those within the squared radius in a
// reserved std::vector. blast_over_plain is what the blast costs beyond its search (the region
// gather, the once-only stamps, the team test and the damage with its signals); hits_per_blast and
// heap_per_beat beside it.
//
// BM_rampage_choose_target: thrummer_rampage_goal::choose_target among N destructible objects (500,
// 1000, 2000) of hit points 1-1000 spread over 20 regions (a 5 x 4 grid of 50 m rooms joined by
// portals), searching every region within 1000 m of the boss (by_name 0) or only the region that
// REGION names (by_name 1, a twentieth of the objects); candidates counts the objects looked at.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "ai/actions/fight_actions.h"
#include "ai/component/ai_component.h"
#include "bench/ai_bench.h"
#include "bench/region_grid.h"
#include "bosses/thrummer/install_thrummer_goals.h"
#include "bosses/thrummer/thrummer_goals.h"
#include "core/base/memory.h"
#include "core/base/random.h"
#include "entity/anim/anim_interface.h"
#include "entity/base/entity.h"
#include "entity/base/entity_id.h"
#include "entity/damage/damage_interface.h"
#include "entity/physics/physical_interface.h"
#include "items/guns/gun.h"
#include "items/item/install_items.h"
#include "world/dynamics/world_dynamics_system.h"
#include "world/testing/box_world.h"
#include "world/testing/fake_level.h"

namespace {

using namespace zv;
using clock_type = std::chrono::steady_clock;

constexpr float frame_dt = 1.0f / 60.0f;
constexpr int warm_up_frames = 2400;
constexpr uint32_t boss_team = 0x01000000u, boss_enemies = 0x0000ff00u;
constexpr uint32_t hero_team = 0x00000100u;

std::vector<double>& pass_seconds() {
  static std::vector<double> s;
  return s;
}
ai_component*& timed_boss() {
  static ai_component* boss = nullptr;
  return boss;
}
uint64_t& pass_heap() {
  static uint64_t n = 0;
  return n;
}
void choose_boss_goal(float dt) {
  bench::time_pass(pass_seconds(), pass_heap(), [dt] {
    if (timed_boss() != nullptr) timed_boss()->choose_goal(dt);
  });
}

float unit_draw() { return static_cast<float>(zv_rand() % 10000) / 10000.0f; }

// What every part needs: the data folder with its file manager, the AI core with the thrummer's
// goals, the animation services and an empty world.
class thrummer_base : public bench::ai_bench_world {
public:
  explicit thrummer_base(const char* tag) : ai_bench_world(tag, {install_thrummer_goals, install_items}, choose_boss_goal) {
  }
  ~thrummer_base() {
    all.clear();
    world.reset();
    timed_boss() = nullptr;
    pass_seconds().clear();
  }

  entity* make(const std::string& name, level_terrain& terrain, const vector3d& p, int hp) {
    all.push_back(std::make_unique<entity>(entity_id(name.c_str()), entity_flavor::ENTITY, uint32_t{0}));
    entity* e = all.back().get();
    e->flag_word1 |= F1_VISIBLE | F1_COLLISIONS;
    e->set_radius(0.5f);
    e->set_rel_position(p);
    e->compute_sector(&terrain, false);
    create_damage_interface(*e);
    e->damage.base()->hit_points.set_max(hp);
    e->damage.base()->hit_points.set(hp);
    return e;
  }
  ai_component& give_ai(entity* e, uint32_t team, uint32_t enemies, const char* goals) {
    e->create_ai_interface();
    e->ai->set_flags(ai_interface::ACTIVE, true);
    auto& ai = *static_cast<ai_component*>(e->ai.base());
    ai.team = team;
    ai.enemy_teams = enemies;
    if (goals != nullptr) read_ai(ai, std::string(e->id.get_name().c_str()) + ".txt", goals);
    return ai;
  }

  std::vector<std::unique_ptr<entity>> all;
};

// ---- The test cycle ----

class cycle_level : public thrummer_base {
public:
  static constexpr int circlers = 8;

  cycle_level() : thrummer_base("thrummer_cycle") {
    box.add_box(vector3d(-50, -10, -50), vector3d(50, 0, 50));
    boss = make("THRUMMER", box.terrain(), vector3d(0.0f, 0.5f, 0.0f), 1000000);
    create_anim_interface(*boss);
    for (const char* set :
         {"WEAK_BLAST_RING", "BLAST_RING", "SPIN_BLAST_CHARGE", "SPIN_BLAST", "SPIN_BLAST_LAND", "SPIN_BLAST_DIZZY",
          "WEAK_BLAST_CHARGE", "BLAST_CHARGE", "WEAK_BLAST", "BLAST", "WEAK_BLAST_RELEASE", "BLAST_RELEASE",
          "R_ARM_BLAST", "L_ARM_BLAST"}) {
      add_clip(*boss, set, 0.5f);
    }
    physical_interface& p = create_physical_interface(*boss);
    p.mass = 1.0f;
    p.on_floor = true;
    for (const char* name : {"THRUMMER_GAUNTLETL", "THRUMMER_GAUNTLETR"}) {
      auto* g = new gun(entity_id::make_unique(), 0u);
      g->item_name = pooled_string(name);
      g->item_flags |= carried_item::BRAIN_WEAPON;
      boss->add_item(g);
    }
    boss_ai = &give_ai(boss, boss_team, boss_enemies, "goals: thrummer_test: chunkend chunkend");
    timed_boss() = boss_ai;
    for (int i = 0; i < circlers; ++i) {
      entity* c = make("HERO_" + std::to_string(i), box.terrain(), vector3d(3.0f, 0.5f, 0.0f), 1000000);
      give_ai(c, hero_team, boss_team, nullptr);
      heroes.push_back(c);
    }
  }
  ~cycle_level() { all.clear(); }

  void frame() {
    ++frames;
    const float t = static_cast<float>(frames) * frame_dt;
    for (size_t i = 0; i < heroes.size(); ++i) {
      const float phase = t * 0.7f + static_cast<float>(i) * 0.785f;
      const float r = 4.5f + 2.5f * std::sin(t * 0.4f + static_cast<float>(i));
      po at;
      at.set_position(vector3d(r * std::cos(phase), 0.5f, r * std::sin(phase)));
      heroes[i]->set_rel_po(at);
      damage_dealt += 1000000 - heroes[i]->damage.base()->hit_points.value;
      heroes[i]->damage.base()->hit_points.set(1000000);
    }
    boss_ai->threat.target = entity_handle(heroes[0]);
    boss_ai->last_target_pos = heroes[0]->get_abs_position();
    boss_ai->flags |= ai_component::SEES_TARGET;
    world->frame_advance(frame_dt);
    auto* g = static_cast<thrummer_test_goal*>(boss_ai->goals.back());
    if (g->step == 0 && last_step != 0) ++cycles;
    last_step = g->step;
  }

  testing_support::box_world box;
  testing_support::box_level::installed running{box};
  entity* boss = nullptr;
  ai_component* boss_ai = nullptr;
  int64_t damage_dealt = 0;
  int cycles = 0;
  int last_step = 0;
  std::vector<entity*> heroes;
  int frames = 0;
};

void BM_thrummer_test_cycle(benchmark::State& state) {
  cycle_level level;
  for (int i = 0; i < warm_up_frames; ++i) level.frame();
  // Every circler hit once: its signal list is made at its first hit.
  for (entity* h : level.heroes) ai_area_blast(level.boss, 1, h->get_abs_position(), 0.1f, 9.0f);
  pass_seconds().clear();
  pass_seconds().reserve(20000);
  level.damage_dealt = 0;
  level.cycles = 0;
  pass_heap() = 0;
  const uint64_t heap = mem_heap_calls();
  for (auto _ : state) {
    level.frame();
    state.SetIterationTime(pass_seconds().back());
  }
  const double frames = static_cast<double>(pass_seconds().size());
  state.counters["cycles"] = level.cycles;
  state.counters["ai_heap_per_frame"] = static_cast<double>(pass_heap()) / frames;
  state.counters["damage_per_frame"] = static_cast<double>(level.damage_dealt) / frames;
  state.counters["heap_per_frame"] = static_cast<double>(mem_heap_calls() - heap) / frames;
  const auto [sum, p99] = bench::summarize(pass_seconds(), frames);
  state.counters["per_frame_ns"] = sum / frames * 1e9;
  state.counters["p99_frame_ns"] = p99 * 1e9;
}
BENCHMARK(BM_thrummer_test_cycle)->Iterations(10000)->UseManualTime()->Unit(benchmark::kMicrosecond);

// ---- The spinner's beat ----

class beat_level : public thrummer_base {
public:
  explicit beat_level(int count) : thrummer_base("thrummer_beat") {
    box.add_box(vector3d(-50, -10, -50), vector3d(50, 0, 50));
    boss = make("THRUMMER", box.terrain(), vector3d(0.0f, 0.5f, 0.0f), 1000000);
    give_ai(boss, boss_team, boss_enemies, nullptr);
    for (int i = 0; i < count; ++i) {
      const float r = 8.0f * std::sqrt(unit_draw()), a = 6.2831853f * unit_draw();
      entity* v = make("V_" + std::to_string(i), box.terrain(), vector3d(r * std::cos(a), 0.5f, r * std::sin(a)), full_hp);
      give_ai(v, hero_team, boss_team, nullptr);
      victims.push_back(v);
    }
  }
  ~beat_level() { all.clear(); }

  void heal() {
    for (entity* v : victims) v->damage.base()->hit_points.set(full_hp);
  }

  static constexpr int full_hp = 1000000000;
  testing_support::box_world box;
  testing_support::box_level::installed running{box};
  entity* boss = nullptr;
  std::vector<entity*> victims;
};

void BM_spinner_beat(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  beat_level level(count);
  constexpr float radius = 4.0f;
  std::vector<entity*> near;
  near.reserve(static_cast<size_t>(count));
  double blast = 0.0, plain = 0.0;
  int64_t kept = 0, beats = 0;
  uint64_t heap = 0;
  // One beat first: each victim's signal list is made at its first hit.
  ai_area_blast(level.boss, 20, level.boss->get_abs_position(), radius, 9.0f);
  for (auto _ : state) {
    if ((beats & 1023) == 0) level.heal();
    const vector3d at = level.boss->get_abs_position();
    const uint64_t h0 = mem_heap_calls();
    const auto t0 = clock_type::now();
    ai_area_blast(level.boss, 20, at, radius, 9.0f);
    ai_area_blast(level.boss, 20, at, radius, 9.0f);
    const auto t1 = clock_type::now();
    heap += mem_heap_calls() - h0;
    for (int pass = 0; pass < 2; ++pass) {
      near.clear();
      for (entity* v : level.victims) {
        if ((v->get_abs_position() - at).length2() <= radius * radius) near.push_back(v);
      }
      benchmark::DoNotOptimize(near.data());
      kept += static_cast<int64_t>(near.size());
    }
    const auto t2 = clock_type::now();
    blast += std::chrono::duration<double>(t1 - t0).count();
    plain += std::chrono::duration<double>(t2 - t1).count();
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    ++beats;
  }
  state.counters["blast_ns"] = blast / static_cast<double>(beats) * 1e9;
  state.counters["plain_ns"] = plain / static_cast<double>(beats) * 1e9;
  state.counters["blast_over_plain"] = blast / plain;
  state.counters["hits_per_blast"] = static_cast<double>(kept) / (2.0 * static_cast<double>(beats));
  state.counters["heap_per_beat"] = static_cast<double>(heap) / static_cast<double>(beats);
  state.SetComplexityN(count);
}
BENCHMARK(BM_spinner_beat)->Arg(25)->Arg(100)->Arg(400)->UseManualTime()->Unit(benchmark::kMicrosecond)->Complexity(benchmark::oN);

// ---- The rampage's choice ----

class rampage_level : public thrummer_base {
public:
  static constexpr int columns = 5, rows = 4;
  static constexpr float cell = 50.0f;

  explicit rampage_level(int count) : thrummer_base("thrummer_rampage") {
    entries = bench_support::add_region_grid(level, columns, rows, cell,
                                             [](int i) { return "R" + std::to_string(i); });
    boss = make("THRUMMER", level, vector3d(cell / 2, 0.5f, cell / 2), 1000000);
    goal = dynamic_cast<thrummer_rampage_goal*>(
        give_ai(boss, boss_team, boss_enemies, "goals: thrummer_rampage: chunkend chunkend").goals.back());
    // Round robin over the rooms, so each holds a twentieth.
    for (int i = 0; i < count; ++i) {
      const int room = i % (columns * rows);
      const vector3d p((room % columns + 0.05f + 0.9f * unit_draw()) * cell, 0.5f,
                       (room / columns + 0.05f + 0.9f * unit_draw()) * cell);
      make("CRATE_" + std::to_string(i), level, p, 1 + static_cast<int>(zv_rand() % 1000));
    }
  }
  ~rampage_level() { all.clear(); }

  testing_support::fake_level level;
  testing_support::fake_level::installed running{level};
  std::vector<testing_support::fake_region_entry*> entries;
  entity* boss = nullptr;
  thrummer_rampage_goal* goal = nullptr;
};

void BM_rampage_choose_target(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const bool by_name = state.range(1) != 0;
  rampage_level level(count);
  if (level.goal == nullptr) {
    state.SkipWithError("no rampage goal");
    return;
  }
  if (by_name) level.goal->region_name = pooled_string("R7");
  int64_t found = 0;
  level.goal->choose_target();  // the candidate list grown once
  const uint64_t heap = mem_heap_calls();
  for (auto _ : state) {
    benchmark::DoNotOptimize(level.goal->choose_target());
    found += level.goal->target.get() != nullptr ? 1 : 0;
  }
  const double calls = static_cast<double>(state.iterations());
  state.counters["heap_per_call"] = static_cast<double>(mem_heap_calls() - heap) / calls;
  state.counters["chosen"] = static_cast<double>(found) / calls;
  state.counters["candidates"] = by_name ? count / 20.0 : count;
  state.SetComplexityN(count);
}
BENCHMARK(BM_rampage_choose_target)
    ->ArgNames({"objects", "by_name"})
    ->Args({500, 0})
    ->Args({1000, 0})
    ->Args({2000, 0})
    ->Args({2000, 1})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
