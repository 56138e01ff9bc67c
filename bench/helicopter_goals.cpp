// The police helicopter's world checks and a rooftop fight with the boss thug.
//
// BM_helicopter_checks: 8 helicopters, each with the goals ULMAR_STRAFE and ULMAR_HOVER_FIRE,
// around one target walking a rooftop (a box world: the roof, a floor far below and a few blocks
// on the roof) that now stands on it and now hangs above its edge or 3-4 m up, out of the 2.5 m
// ground test's reach. Per helicopter and frame the goals' ground tests (both compute_priority)
// and the strafe's start-point check of a point 60 m out and 15 up (ulmar_strafe_goal::
// position_check: the sphere of radius 3, then the segment back to the target when it touches
// geometry) are timed; beside them, in the same run, as many raw world segment queries (the
// goal path's segment queries and sphere tests together) over the same ground segments.
// goal_over_raw is what the goals add beyond their queries; segments_per_heli and
// spheres_per_heli count the queries per helicopter and frame.
//
// BM_rooftop_fight: a two-minute fight at 60 frames a second on the roof: one helicopter with
// ULMAR_STRAFE, ULMAR_HOVER_FIRE and ULMAR_HUNTERKILLER and its two items (real guns under the
// machine gun's and the rocket pod's names: the pod launches no rocket bodies here), and one boss
// thug with BOSSTHUG_COMBAT, its drawn pistol and its flashbang, against a scripted stand-in that
// walks the roof and is lifted 3 m off it for ten seconds in every thirty; every half second the
// thug takes a melee or explosive hit of 10 from it (dodged by chance, counted toward his
// flashbang). No locomotion runs: the helicopter counts as arrived where it was sent every 3 s, the
// thug at once. The world frame runs with the AI pass replaced by the two AIs' goal choice; the
// shares of frames each helicopter goal runs and the thug hides, his flashbangs, the frames the stand-in lost hit points and the
// world queries per frame (segments, terrain segments and sphere tests) are counted. After
// 1200 frames of warm-up, 7200 frames are run: heap_per_frame counts the heap blocks of the whole
// world frame (goal: 0), ai_heap_per_frame those of the AI pass alone; per_frame_ns and
// p99_frame_ns time the pass. No level script is loaded and no voice is installed.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "ai/component/ai_component.h"
#include "bench/ai_bench.h"
#include "bosses/helicopter/install_helicopter_goals.h"
#include "bosses/helicopter/ulmar_actions.h"
#include "bosses/helicopter/ulmar_goals.h"
#include "bosses/thug/bossthug_actions.h"
#include "bosses/thug/bossthug_goals.h"
#include "bosses/thug/install_thug_goals.h"
#include "core/base/memory.h"
#include "core/base/random.h"
#include "entity/anim/anim_interface.h"
#include "entity/base/entity.h"
#include "entity/base/entity_id.h"
#include "entity/damage/damage_interface.h"
#include "entity/physics/physical_interface.h"
#include "items/guns/gun.h"
#include "items/item/handheld_item.h"
#include "items/item/install_items.h"
#include "world/collision/world_queries.h"
#include "world/dynamics/world_dynamics_system.h"
#include "world/testing/box_world.h"

namespace {

using namespace zv;
using clock_type = std::chrono::steady_clock;

constexpr float frame_dt = 1.0f / 60.0f;
constexpr uint32_t police_team = 0x01000000u, police_enemies = 0x0000ff00u;

std::vector<ai_component*>& fighters() {
  static std::vector<ai_component*> f;
  return f;
}
std::vector<double>& pass_seconds() {
  static std::vector<double> s;
  return s;
}
uint64_t& pass_heap() {
  static uint64_t n = 0;
  return n;
}
void choose_fighters_goals(float dt) {
  bench::time_pass(pass_seconds(), pass_heap(), [dt] {
    for (ai_component* ai : fighters()) ai->choose_goal(dt);
  });
}

// The roof: a 40 x 40 m block whose top is at 0, two blocks on it, the street 30 m below.
// The box world counts the terrain's segment tests (the goals' ground and line tests reach the
// terrain alone).
class rooftop : public bench::ai_box_stage<bench::counted_box_world> {
public:
  explicit rooftop(const char* tag)
      : ai_box_stage(tag, {install_helicopter_goals, install_thug_goals, install_items}, choose_fighters_goals, 1 << 16) {
    box.add_box(vector3d(-20, -30, -20), vector3d(20, 0, 20));
    box.add_box(vector3d(-200, -40, -200), vector3d(200, -30, 200));
    box.add_box(vector3d(5, 0, 5), vector3d(9, 4, 9));
    box.add_box(vector3d(-12, 0, -6), vector3d(-8, 3, 2));
    // The tower next door, as high as a strafe's start point.
    box.add_box(vector3d(45, -30, -30), vector3d(75, 25, 30));
    target = make("STAND_IN", vector3d(0.0f, 0.5f, 0.0f));
    create_damage_interface(*target);
    target->damage.base()->hit_points.set_max(1000000000);
    target->damage.base()->hit_points.set(1000000000);
    box.add_hero(*target);
    box.add_entity_box(*target, vector3d(-0.4f, -0.5f, -0.4f), vector3d(0.4f, 1.3f, 0.4f));
  }
  ~rooftop() {
    entities.clear();
    running.reset();
    world.reset();
    fighters().clear();
    pass_seconds().clear();
  }

  entity* make(const std::string& name, const vector3d& p) {
    return add(std::make_unique<entity>(entity_id(name.c_str()), entity_flavor::ENTITY, uint32_t{0}), p,
               F1_VISIBLE | F1_COLLISIONS);
  }
  gun* carry(entity& e, const char* name, const char* id, float lo, float hi, uint32_t ai_flags) {
    auto* g = new gun(entity_id::make_unique(), 0u);
    g->item_name = pooled_string(name);
    g->item_id = pooled_string(id);
    g->item_flags |= carried_item::BRAIN_WEAPON;
    g->min_range = lo;
    g->max_range = hi;
    g->ai_flags = ai_flags;
    e.add_item(g);
    return g;
  }
  ai_component& brain(entity* e, const char* goals, const std::vector<const char*>& sets) {
    for (const char* set : sets) write_clip(set, 0.75f);
    ai_component& ai = make_ai_body(*e, {.hit_points = 100, .max_hit_points = 100, .on_floor = false, .clips = sets});
    ai.team = police_team;
    ai.enemy_teams = police_enemies;
    read_ai(ai, std::string(e->id.get_name().c_str()) + ".txt", goals);
    return ai;
  }
  void aim(ai_component& ai) {
    ai.threat.target = entity_handle(target);
    ai.last_target_pos = target->get_abs_position();
    ai.flags |= ai_component::SEES_TARGET;
  }

  entity* target = nullptr;
};

// Where the stand-in is at frame n: walking a loop over the roof, at times over its edge or lifted.
vector3d stand_in_at(int n) {
  const float t = static_cast<float>(n) * frame_dt;
  const float r = 14.0f + 8.0f * std::sin(t * 0.21f);  // past the edge (20) at its widest
  const float lift = std::fmod(t, 30.0f) >= 20.0f ? 3.0f + std::sin(t) : 0.0f;
  return vector3d(r * std::cos(t * 0.17f), 0.5f + lift, r * std::sin(t * 0.17f));
}

// ---- The world checks of 8 helicopters ----

void BM_helicopter_checks(benchmark::State& state) {
  constexpr int count = 8;
  rooftop roof("heli_checks");
  std::vector<ulmar_strafe_goal*> strafes;
  std::vector<ulmar_hover_fire_goal*> hovers;
  std::vector<entity*> helis;
  for (int i = 0; i < count; ++i) {
    const float a = 0.785f * static_cast<float>(i);
    entity* h = roof.make("HELI_" + std::to_string(i), vector3d(40.0f * std::cos(a), 20.0f, 40.0f * std::sin(a)));
    ai_component& ai = roof.brain(h, "goals: ulmar_strafe: chunkend ulmar_hover_fire: chunkend chunkend", {});
    roof.aim(ai);
    strafes.push_back(ai.find_goal(packed_name("ULMAR_STRAFE")) != nullptr
                          ? static_cast<ulmar_strafe_goal*>(ai.find_goal(packed_name("ULMAR_STRAFE")))
                          : nullptr);
    hovers.push_back(static_cast<ulmar_hover_fire_goal*>(ai.find_goal(packed_name("ULMAR_HOVER_FIRE"))));
    helis.push_back(h);
  }
  if (std::find(strafes.begin(), strafes.end(), nullptr) != strafes.end() ||
      std::find(hovers.begin(), hovers.end(), nullptr) != hovers.end()) {
    state.SkipWithError("a helicopter lacks its goals");
    return;
  }
  double goal = 0.0, raw = 0.0;
  int64_t segments = 0, spheres = 0, frames = 0, grounded = 0;
  for (auto _ : state) {
    const vector3d at = stand_in_at(static_cast<int>(frames));
    roof.put(roof.target, at);
    level_region_entry* region = roof.target->get_primary_region();
    const int64_t s0 = roof.box.line_queries;
    const int w0 = roof.box.sweeps;
    const auto t0 = clock_type::now();
    for (int i = 0; i < count; ++i) {
      grounded += strafes[i]->compute_priority(frame_dt) > 0.0f ? 1 : 0;
      hovers[i]->compute_priority(frame_dt);
      const float angle = 0.785f * static_cast<float>(i) + 0.01f * static_cast<float>(frames);
      vector3d p = at + vector3d(std::sin(angle), 0.0f, std::cos(angle)) * ulmar_strafe_goal::start_distance;
      p.y = at.y + ulmar_strafe_goal::start_height;
      benchmark::DoNotOptimize(
          ulmar_strafe_goal::position_check(p, at + vector3d(0.0f, ulmar_strafe_goal::start_height, 0.0f), region));
    }
    const auto t1 = clock_type::now();
    const int made = static_cast<int>(roof.box.line_queries - s0) + (roof.box.sweeps - w0);
    segments += roof.box.line_queries - s0;
    spheres += roof.box.sweeps - w0;
    const auto t2 = clock_type::now();
    for (int q = 0; q < made; ++q) {
      vector3d hit, normal;
      benchmark::DoNotOptimize(world_segment_query(at, at - vector3d(0.0f, ulmar_goal::ground_reach, 0.0f), region, 0x1,
                                                   hit, normal, nullptr, nullptr));
    }
    const auto t3 = clock_type::now();
    goal += std::chrono::duration<double>(t1 - t0).count();
    raw += std::chrono::duration<double>(t3 - t2).count();
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    roof.box.queries.clear();
    ++frames;
  }
  const double per = static_cast<double>(frames) * count;
  state.counters["goal_ns_per_heli"] = goal / per * 1e9;
  state.counters["raw_ns_per_heli"] = raw / per * 1e9;
  state.counters["goal_over_raw"] = goal / raw;
  state.counters["segments_per_heli"] = static_cast<double>(segments) / per;
  state.counters["spheres_per_heli"] = static_cast<double>(spheres) / per;
  state.counters["ground_found"] = static_cast<double>(grounded) / per;
}
BENCHMARK(BM_helicopter_checks)->UseManualTime()->Unit(benchmark::kMicrosecond);

// ---- A two-minute rooftop fight ----

void BM_rooftop_fight(benchmark::State& state) {
  rooftop roof("rooftop");
  entity* heli = roof.make("HELICOPTER", vector3d(30.0f, 20.0f, 30.0f));
  roof.carry(*heli, ulmar_machine_gun_item, "ulmar_mg", 0.0f, 60.0f, handheld_item::AI_FAR | handheld_item::AI_AUTOMATIC);
  roof.carry(*heli, ulmar_rocket_item, "ulmar_rockets", 0.0f, 100.0f, handheld_item::AI_FAR);
  ai_component& heli_ai = roof.brain(
      heli, "goals: ulmar_strafe: chunkend ulmar_hover_fire: chunkend ulmar_hunterkiller: chunkend chunkend", {});
  entity* thug = roof.make("BOSSTHUG", vector3d(-5.0f, 0.5f, 10.0f));
  gun* pistol = roof.carry(*thug, "PISTOL", bossthug_pistol_id, 0.0f, 15.0f, handheld_item::AI_PISTOL | handheld_item::AI_NEAR);
  pistol->flags |= handheld_item::DRAWN;
  pistol->needs_cock = false;
  roof.carry(*thug, "FLASHBANG", "r_flashbang", 0.0f, 20.0f, 0u);
  ai_component& thug_ai = roof.brain(thug, "goals: bossthug_combat: chunkend chunkend",
                                     {"CAP_YO_ASS", "BERSERK", "FALL_BACK_SHOOT", "THROW_GRENADE", "ROLL_R", "ROLL_L", "PUNCH",
                                      "IDLE"});
  fighters() = {&heli_ai, &thug_ai};
  auto* thug_goal = static_cast<bossthug_combat_goal*>(thug_ai.find_goal(packed_name("BOSSTHUG_COMBAT")));
  if (thug_goal == nullptr) {
    state.SkipWithError("the thug lacks his goal");
    return;
  }
  int64_t hiding = 0, flashbangs = 0;
  int32_t last_special = bossthug_combat_goal::NO_SPECIAL;
  int n = 0;
  int64_t strafing = 0, hovering = 0, hunting = 0, hits_on_stand_in = 0, queries = 0;
  auto frame = [&] {
    roof.put(roof.target, stand_in_at(n));
    roof.put(thug, thug->get_abs_position());
    roof.aim(heli_ai);
    roof.aim(thug_ai);
    // No locomotion runs: the helicopter arrives where it was sent every 3 s, the thug at once.
    heli_ai.set_flags(ai_interface::DESTINATION_REACHED, n % 180 == 0);
    thug_ai.set_flags(ai_interface::DESTINATION_REACHED, true);
    if (n % 30 == 0) {
      auto* d = static_cast<damage_interface*>(thug->damage.base());
      if (d->hit_points.value < 30) d->hit_points.set(d->hit_points.max);
      d->apply_damage(roof.target, 10, (n / 30) % 2 == 0 ? 3 : 6, thug->get_abs_position(), vector3d(0, 0, 1), 0,
                      packed_name(), vector3d(0, 0, 1));
    }
    roof.box.queries.clear();
    const int before = roof.target->damage.base()->hit_points.value;
    const int64_t q0 = roof.box.segments() + roof.box.sweeps;
    roof.world->frame_advance(frame_dt);
    queries += roof.box.segments() + roof.box.sweeps - q0;
    hits_on_stand_in += before != roof.target->damage.base()->hit_points.value ? 1 : 0;
    roof.target->damage.base()->hit_points.set(roof.target->damage.base()->hit_points.max);
    hiding += thug_goal->thug_state == bossthug_combat_goal::HIDE_STATE ? 1 : 0;
    if (thug_goal->special_action == bossthug_combat_goal::FLASHBANG && last_special != bossthug_combat_goal::FLASHBANG) ++flashbangs;
    last_special = thug_goal->special_action;
    if (ai_goal* g = heli_ai.current_goal) {
      strafing += g->type_name == packed_name("ULMAR_STRAFE") ? 1 : 0;
      hovering += g->type_name == packed_name("ULMAR_HOVER_FIRE") ? 1 : 0;
      hunting += g->type_name == packed_name("ULMAR_HUNTERKILLER") ? 1 : 0;
    }
    ++n;
  };
  for (int i = 0; i < 1200; ++i) frame();
  pass_seconds().clear();
  pass_seconds().reserve(1 << 16);
  pass_heap() = 0;
  strafing = hovering = hunting = hits_on_stand_in = queries = hiding = flashbangs = 0;
  const uint64_t heap = mem_heap_calls();
  for (auto _ : state) {
    frame();
    state.SetIterationTime(pass_seconds().back());
  }
  const double frames = static_cast<double>(pass_seconds().size());
  state.counters["heap_per_frame"] = static_cast<double>(mem_heap_calls() - heap) / frames;
  state.counters["ai_heap_per_frame"] = static_cast<double>(pass_heap()) / frames;
  state.counters["strafe_share"] = static_cast<double>(strafing) / frames;
  state.counters["hover_share"] = static_cast<double>(hovering) / frames;
  state.counters["hunt_share"] = static_cast<double>(hunting) / frames;
  state.counters["hit_frames"] = static_cast<double>(hits_on_stand_in);
  state.counters["thug_hide_share"] = static_cast<double>(hiding) / frames;
  state.counters["flashbangs"] = static_cast<double>(flashbangs);
  state.counters["queries_per_frame"] = static_cast<double>(queries) / frames;
  const auto [sum, p99] = bench::summarize(pass_seconds(), frames);
  state.counters["per_frame_ns"] = sum / frames * 1e9;
  state.counters["p99_frame_ns"] = p99 * 1e9;
}
BENCHMARK(BM_rooftop_fight)->Iterations(7200)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
