// The skornel's marker choice and a moltar fight.
//
// BM_skornel_choose_point: a box floor with M markers SKORNEL_LAND_nnn 3 units over it among 10 M
// entities in all (M = 50, 200, 800), every one filed in the level; the skornel flies a circle 20
// units up over them. Each frame the circle goal's choose_point(LAND) gathers the markers within
// 1000 (the regions in the sphere, every entity's name tested, each marker once by a stamp), sorts them by
// distance and probes the ground under them in order until one answers; beside it, in the same run
// and frame, the same choice over a marker list collected once (as the circle-2x goal keeps its
// lists from activation): per_choice_ns, cached_per_choice_ns, fresh_over_cached, the segment
// queries per choice and the choices that differ (goal: 0); heap_per_frame after warm-up.
//
// BM_moltar_fight: a moltar with the goal "moltar_melee:" (a real machete and throwing knives,
// direct locomotion) fights a target that circles it at a distance swinging between 1 and 21, so
// it strikes, spins, lunges, throws knives and drinks its potion; every 2 s a heavy hit of 10 makes
// it roll or flinch. 10 000 frames at 60 a second of the world frame with the AI pass replaced by
// the moltar's goal choice (every goal's compute_priority, the switch, the goal's think with its
// actions; half-second stand-in clips without marks, the strike and action marks raised every
// quarter second): per_frame_ns (mean), p99_frame_ns, damage_per_s dealt to the target,
// busy_share (frames with an action running), and
// heap_per_frame over the 10 000 frames after 3600 of warm-up (goal: 0).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ai/ai_services.h"
#include "ai/component/ai_component.h"
#include "bench/ai_bench.h"
#include "bosses/moltar/install_moltar_goals.h"
#include "bosses/moltar/moltar_actions.h"
#include "bosses/skornel/install_skornel_goals.h"
#include "bosses/skornel/skornel_goals.h"
#include "bosses/skornel/skornel_support.h"
#include "core/base/memory.h"
#include "core/base/random.h"
#include "entity/anim/anim_interface.h"
#include "entity/base/entity.h"
#include "entity/base/entity_id.h"
#include "entity/damage/damage_interface.h"
#include "entity/physics/physical_interface.h"
#include "items/item/install_items.h"
#include "items/level_objects/marker.h"
#include "items/melee/melee_item.h"
#include "items/thrown/thrown_item.h"
#include "world/dynamics/world_dynamics_system.h"
#include "world/level_space.h"
#include "world/testing/box_world.h"

namespace {

using namespace zv;
using clock_type = std::chrono::steady_clock;

constexpr float frame_dt = 1.0f / 60.0f;

// A box floor as the running level, the AI core and both bosses' goals installed.
class arena : public bench::ai_box_stage<> {
public:
  explicit arena(const char* tag) : ai_box_stage(tag, {install_skornel_goals, install_moltar_goals, install_items}) {
    box.add_box(vector3d(-200, -10, -200), vector3d(200, 0, 200));
  }

  ai_component* add_ai(const char* name, const vector3d& p) {
    entity* e = add(std::make_unique<entity>(entity_id(name), entity_flavor::ENTITY, uint32_t{0}), p);
    return &make_ai_body(*e, {.hit_points = 1000});
  }
  // A half-second clip of the set in e's animation table (no marks).
  void clip(entity* e, const char* set) { add_clip(*e, set, 0.5f); }
  void read(ai_component& ai, const std::string& file, const std::string& text) { read_ai(ai, file, text); }
};

// --- The skornel's marker choice -----------------------------------------------------------------------

// The circle goal's choice over a list kept from activation: the same sort and ground probes.
bool cached_choice(node_vector<entity*>& sorted, node_vector<std::pair<float, entity*>>& keyed,
                   const std::vector<entity*>& kept, const vector3d& p, vector3d& out) {
  sorted.assign(kept.begin(), kept.end());
  if (sorted.empty()) return false;
  skornel::sort_nearest_first(sorted, p, keyed);
  for (entity* m : sorted) {
    const vector3d from = m->get_abs_position();
    vector3d hit, normal;
    if (level_world::instance->world_segment_query(from, from - vector3d(0.0f, 10.0f, 0.0f), m->get_primary_region(),
                                                   0x2003, hit, normal, nullptr, nullptr)) {
      out = hit + normal * 2.055f;
      return true;
    }
  }
  return false;
}

void BM_skornel_choose_point(benchmark::State& state) {
  const int markers = static_cast<int>(state.range(0));
  const int total = 10 * markers;
  arena a("skornel");
  std::vector<entity*> kept;
  char name[48];
  for (int i = 0; i < total; ++i) {
    const vector3d p(180.0f * zv_rand_signed(), 3.0f, 180.0f * zv_rand_signed());
    if (i % 10 == 0) {
      std::snprintf(name, sizeof name, "SKORNEL_LAND_%03d", i / 10);
      kept.push_back(a.add(std::make_unique<marker>(entity_id(name)), p));
    } else {
      std::snprintf(name, sizeof name, "CRATE_%04d", i);
      a.add(std::make_unique<entity>(entity_id(name), entity_flavor::ENTITY, uint32_t{0}), p);
    }
  }
  ai_component* skornel_ai = a.add_ai("SKORNEL", vector3d(0.0f, 20.0f, 0.0f));
  entity* skornel = skornel_ai->owner;
  skornel_circle_goal goal(skornel_ai);
  node_vector<entity*> sorted;
  node_vector<std::pair<float, entity*>> keyed;
  sorted.reserve(kept.size());
  keyed.reserve(kept.size());
  int frames = 0;
  double fresh_s = 0.0, cached_s = 0.0;
  int64_t queries = 0, cached_queries = 0, mismatches = 0;
  auto frame = [&](bool timed) {
    ++frames;
    const float t = static_cast<float>(frames) * frame_dt;
    a.put(skornel, vector3d(120.0f * std::sin(t * 0.2f), 20.0f, 120.0f * std::cos(t * 0.2f)));
    a.box.segment_queries = 0;
    auto t0 = clock_type::now();
    const bool found = goal.choose_point(skornel_circle_goal::LAND);
    const double f = bench::seconds_since(t0);
    const int64_t q = a.box.segment_queries;
    a.box.segment_queries = 0;
    vector3d point(0.0f, 0.0f, 0.0f);
    t0 = clock_type::now();
    const bool found_cached = cached_choice(sorted, keyed, kept, skornel->get_abs_position(), point);
    const double c = bench::seconds_since(t0);
    const int64_t qc = a.box.segment_queries;
    a.box.segment_queries = 0;
    a.box.queries.clear();
    if (found != found_cached || (goal.chosen_point - point).length2() != 0.0f) ++mismatches;
    if (timed) {
      fresh_s += f;
      cached_s += c;
      queries += q;
      cached_queries += qc;
    }
    return f;
  };
  for (int i = 0; i < 120; ++i) frame(false);
  mismatches = 0;
  const double n = bench::time_frames(state, frame);
  state.counters["per_choice_ns"] = fresh_s / n * 1e9;
  state.counters["cached_per_choice_ns"] = cached_s / n * 1e9;
  state.counters["fresh_over_cached"] = fresh_s / cached_s;
  state.counters["queries_per_choice"] = static_cast<double>(queries) / n;
  state.counters["cached_queries_per_choice"] = static_cast<double>(cached_queries) / n;
  state.counters["mismatches"] = static_cast<double>(mismatches);
  state.SetComplexityN(markers);
}
BENCHMARK(BM_skornel_choose_point)
    ->Arg(50)
    ->Arg(200)
    ->Arg(800)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Complexity();

// --- The moltar's fight ------------------------------------------------------------------------------

struct moltar_pass {
  ai_component* moltar = nullptr;
  std::vector<double> seconds;
};
moltar_pass& pass() {
  static moltar_pass p;
  return p;
}

void moltar_choice(float dt) {
  moltar_pass& p = pass();
  const auto t0 = clock_type::now();
  p.moltar->choose_goal(dt);
  p.seconds.push_back(bench::seconds_since(t0));
}

void BM_moltar_fight(benchmark::State& state) {
  arena a("moltar");
  ai_services s = get_ai_services();
  s.advance_all_ais = moltar_choice;
  set_ai_services(s);
  ai_component* ai = a.add_ai("MOLTAR", vector3d(0.0f, 0.05f, 0.0f));
  entity* moltar = ai->owner;
  ai->team = 0x01000000u;
  ai->enemy_teams = 0x0000ff00u;
  auto* blade = new melee_item(entity_id::make_unique(), 0u);
  blade->item_name = pooled_string("MACHETE");
  blade->item_id = pooled_string(moltar::machete_id);
  moltar->add_item(blade);
  auto* knives = new thrown_item(entity_id::make_unique(), 0u);
  knives->item_name = pooled_string("KNIVES");
  knives->item_id = pooled_string(moltar::knife_id);
  moltar->add_item(knives);
  for (const char* set : {"360MACHETTE", "ATTACK_COMBO", "LUNGING_MACHETTE_LAUNCH", "LUNGING_MACHETTE_FLY",
                          "LUNGING_MACHETTE_LAUNCH_LAND", "LONG_JUMP_LAUNCH", "LONG_JUMP_FLY", "LONG_JUMP_LAND",
                          "DRINK_POTION", "ROLL_L", "ROLL_R", "PUNCH", "COMBAT_IDLE", "DRAW_MELEE", "DRAW", "THROW"}) {
    a.clip(moltar, set);
  }
  a.read(*ai, "moltar.txt", "locomotion: type direct chunkend goals: moltar_melee: chunkend chunkend");
  entity* target = a.add(std::make_unique<entity>(entity_id("TARGET"), entity_flavor::ENTITY, uint32_t{0}),
                         vector3d(0.0f, 0.05f, 10.0f));
  create_damage_interface(*target);
  target->damage.base()->hit_points.set(1000);
  pass().moltar = ai;
  pass().seconds.reserve(20000);
  int frames = 0;
  int64_t dealt = 0, busy = 0;
  auto frame = [&] {
    ++frames;
    const float t = static_cast<float>(frames) * frame_dt;
    const float distance = 11.0f + 10.0f * std::sin(t * 0.4f);
    const vector3d at(distance * std::cos(t * 0.3f), 0.05f, distance * std::sin(t * 0.3f));
    a.put(target, at);
    ai->threat.target = entity_handle(target);
    ai->last_target_pos = at;
    ai->flags |= ai_component::SEES_TARGET;
    // The clips carry no marks: the strike and action marks are raised a quarter-second apart.
    if (frames % 15 == 0) {
      moltar->raise_signal(entity::ANIM_ACTION);
      moltar->raise_signal(entity::ATTACK);
    }
    if (frames % 120 == 0) {
      auto* d = static_cast<damage_interface*>(moltar->damage.base());
      d->apply_damage(target, 10, 6, moltar->get_abs_position(), vector3d(0.0f, 0.0f, 1.0f), 0, packed_name(),
                      vector3d(0.0f, 0.0f, 1.0f));
    }
    a.world->frame_advance(frame_dt);
    // Both stay standing: the fight, not the deaths, is measured.
    dealt += 1000 - target->damage.base()->hit_points.value;
    if (ai->current_goal != nullptr && !ai->current_goal->actions.empty()) ++busy;
    target->damage.base()->hit_points.set(1000);
    moltar->damage.base()->hit_points.set(1000);
    a.box.segment_queries = 0;
    a.box.queries.clear();
  };
  for (int i = 0; i < 3600; ++i) frame();
  pass().seconds.clear();
  dealt = busy = 0;
  const uint64_t heap = mem_heap_calls();
  for (auto _ : state) {
    frame();
    state.SetIterationTime(pass().seconds.back());
  }
  const double n = static_cast<double>(pass().seconds.size());
  state.counters["heap_per_frame"] = static_cast<double>(mem_heap_calls() - heap) / n;
  const auto [sum, p99] = bench::summarize(pass().seconds, n);
  state.counters["per_frame_ns"] = sum / n * 1e9;
  state.counters["p99_frame_ns"] = p99 * 1e9;
  state.counters["damage_per_s"] = static_cast<double>(dealt) / (n * frame_dt);
  state.counters["busy_share"] = static_cast<double>(busy) / n;
  a.entities.clear();
  pass() = moltar_pass{};
}
BENCHMARK(BM_moltar_fight)->Iterations(10000)->UseManualTime()->Unit(benchmark::kNanosecond);

}  // namespace
