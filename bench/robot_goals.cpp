// The robots', bats' and animals' goals beside the IDLE goal's.
//
// N robots (16, 64) fight one scripted target in sight that circles them, its distance from the
// yard's centre swinging between 5 and 35: an eighth each sentries (SENTRY_COMBAT, their two
// autocannons and arm aimers), light mechs (LIGHT_MECH_COMBAT, eight PPC guns, two launchers, arm
// aimers), supermechs (SUPERMECH_IDLE, conglomerates of two members), slayers (SLAYER_COMBAT,
// flamers, guns, grenade, taser, arm aimers), turrets (GENERIC_TURRET, its aimer, no script names)
// and animals (ANIMAL_SOUNDS), and a quarter bladewings (BLADEWING_COMBAT); every 30 frames one
// light mech takes a melee hit from the target (its dodge cancels some and repositions, probing
// the world). Beside them, in the same world and run, N AIs with IDLE alone. The level is a box
// world with a floor (segment queries run against it), the items are the real ones and every AI
// carries clips of the sets its goals play. The world frame runs at 60 frames a second with the AI
// pass replaced by the goal choice of every AI (ai_component::choose_goal: every goal's
// compute_priority, the switch, the current goal's think with its actions), the robots' and the
// idlers' passes timed apart: per_ai_ns (mean), p99_ai_ns (the 99th percentile frame, per AI),
// idle_per_ai_ns, robots_over_idle; the world segment queries per robot think
// (queries_per_think) and, per light-mech frame, those of the mech's dodge probes (mask 0x2003,
// dodge_probes_per_mech_frame) and all of the mech's queries (queries_per_mech_frame);
// heap_per_frame counts the heap blocks of the whole world frame per frame after 2400 frames of
// warm-up (goal: 0), robot_heap_per_frame and idle_heap_per_frame those of each pass alone. No level script is loaded,
// so the hooks and the turret's script calls find nothing to call.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "ai/component/ai_component.h"
#include "bench/ai_bench.h"
#include "core/base/memory.h"
#include "core/base/random.h"
#include "core/files/chunk_file.h"
#include "enemies/robots/install_robot_goals.h"
#include "enemies/robots/light_mech_combat_goal.h"
#include "entity/anim/anim_interface.h"
#include "entity/base/entity.h"
#include "entity/base/entity_id.h"
#include "entity/base/link_interface.h"
#include "entity/damage/damage_interface.h"
#include "entity/kinds/conglomerate.h"
#include "entity/physics/physical_interface.h"
#include "items/guns/gun.h"
#include "items/item/handheld_item.h"
#include "items/item/install_items.h"
#include "world/dynamics/world_dynamics_system.h"
#include "world/testing/box_world.h"

namespace {

using namespace zv;
using clock_type = std::chrono::steady_clock;

constexpr float frame_dt = 1.0f / 60.0f;
constexpr int warm_up_frames = 2400;
constexpr uint32_t robot_team = 0x01000000u, robot_enemies = 0x0000ff00u;

const char* const clip_sets[] = {"IDLE",        "FIDGET",     "TO_CROUCH",    "TO_STAND",     "CROUCH_IDLE",
                                 "RIGHT_AC_AIM", "LEFT_AC_AIM", "LEFT_AIM",     "RIGHT_AIM",    "PUNCH",
                                 "PUNCH_ATTACK", "LAUNCH",      "COMBAT_IDLE",  "LEFT_GUN_AIM", "RIGHT_GUN_AIM",
                                 "WALK",         "TURRET_AIM",  "BITE"};

struct pass_times {
  std::vector<ai_component*> mechs;
  std::vector<ai_component*> robots;  // the others
  std::vector<ai_component*> idlers;
  std::vector<double> robot_seconds;
  std::vector<double> idle_seconds;
  testing_support::box_world* box = nullptr;
  int64_t mech_queries = 0;
  int64_t mech_probes = 0;
  uint64_t heap = 0;
  uint64_t idle_heap = 0;
};
pass_times& passes() {
  static pass_times p;
  return p;
}

enum class kind { sentry, mech, supermech, slayer, bladewing, turret, animal, idler };

class robot_yard : public bench::ai_box_stage<> {
public:
  explicit robot_yard(int count) : ai_box_stage("robots", {install_robot_goals, install_items}, timed_pass, 1 << 16) {
    box.add_box(vector3d(-200, -10, -200), vector3d(200, 0, 200));
    passes().box = &box;
    for (const char* set : clip_sets) write_clip(set, 0.75f);
    folder.write("arms.txt", "aimers: l L_ARM chunkend r R_ARM chunkend chunkend chunkend");
    folder.write("turret_aimer.txt", "aimers: t TURRET chunkend chunkend chunkend");
    target = make("TARGET", vector3d(20.0f, 0.5f, 0.0f));
    create_damage_interface(*target);
    target->damage.base()->hit_points.set_max(1000000000);
    target->damage.base()->hit_points.set(1000000000);
    const int eighth = std::max(1, count / 8);
    const kind mix[] = {kind::sentry, kind::mech,      kind::supermech, kind::slayer,
                        kind::turret, kind::animal,    kind::bladewing, kind::bladewing};
    int n = 0;
    for (const kind k : mix) {
      for (int i = 0; i < eighth; ++i) {
        ai_component* ai = add_robot(k, n++);
        (k == kind::mech ? passes().mechs : passes().robots).push_back(ai);
      }
    }
    for (int i = 0; i < count; ++i) passes().idlers.push_back(add_robot(kind::idler, n++));
  }
  ~robot_yard() {
    entities.clear();
    target_owner.reset();
    running.reset();
    world.reset();
    passes() = pass_times{};
  }

  void frame() {
    ++frames;
    const float t = static_cast<float>(frames) * frame_dt;
    const float distance = 20.0f + 15.0f * std::sin(t * 0.5f);
    po at;
    at.set_position(vector3d(distance * std::cos(t * 0.3f), 0.5f, distance * std::sin(t * 0.3f)));
    target->set_rel_po(at);
    for (auto* list : {&passes().mechs, &passes().robots}) {
      for (ai_component* ai : *list) {
        ai->threat.target = entity_handle(target);
        ai->last_target_pos = at.get_position();
        ai->flags |= ai_component::SEES_TARGET;
      }
    }
    if (frames % 30 == 0 && !passes().mechs.empty()) {
      ai_component* mech = passes().mechs[static_cast<size_t>(frames / 30) % passes().mechs.size()];
      entity* body = mech->owner;
      auto* d = static_cast<damage_interface*>(body->damage.base());
      d->hit_points.set(d->hit_points.max);
      d->apply_damage(target, 12, 3, body->get_abs_position(), vector3d(0, 0, 1), 0, packed_name(), vector3d(0, 0, 0));
    }
    box.queries.clear();
    box.segment_queries = 0;
    world->frame_advance(frame_dt);
    queries += box.segment_queries;
  }

  int64_t queries = 0;
  int frames = 0;

private:
  // The mechs' queries come first in the frame's record (their pass runs first).
  static void timed_pass(float dt) {
    pass_times& p = passes();
    const size_t before = p.box->queries.size();
    const uint64_t h = mem_heap_calls();
    const auto t0 = clock_type::now();
    for (ai_component* ai : p.mechs) ai->choose_goal(dt);
    const size_t after_mechs = p.box->queries.size();
    for (ai_component* ai : p.robots) ai->choose_goal(dt);
    const auto t1 = clock_type::now();
    const uint64_t hi = mem_heap_calls();
    for (ai_component* ai : p.idlers) ai->choose_goal(dt);
    const auto t2 = clock_type::now();
    p.heap += hi - h;
    p.idle_heap += mem_heap_calls() - hi;
    p.robot_seconds.push_back(std::chrono::duration<double>(t1 - t0).count());
    p.idle_seconds.push_back(std::chrono::duration<double>(t2 - t1).count());
    p.mech_queries += static_cast<int64_t>(after_mechs - before);
    for (size_t i = before; i < after_mechs; ++i) {
      if ((p.box->queries[i].filter & ~level_world::qf_two_sided) == light_mech_combat_goal::probe_mask) ++p.mech_probes;
    }
  }

  entity* make(const std::string& name, const vector3d& p) {
    target_owner = std::make_unique<entity>(entity_id(name.c_str()), entity_flavor::ENTITY, uint32_t{0});
    entity* e = target_owner.get();
    place(e, p);
    return e;
  }
  void place(entity* e, const vector3d& p) {
    e->flag_word1 |= F1_VISIBLE | F1_COLLISIONS;
    e->set_radius(0.5f);
    e->set_rel_position(p);
    e->compute_sector(&box.terrain(), false);
  }
  void carry(entity& e, const char* id, float lo = 0.0f, float hi = 30.0f, uint32_t ai_flags = handheld_item::AI_MID) {
    auto* g = new gun(entity_id::make_unique(), 0u);
    g->min_range = lo;
    g->max_range = hi;
    g->ai_flags = ai_flags;
    g->item_id = pooled_string(id);
    g->item_name = pooled_string((std::string(e.id.get_name().c_str()) + "_" + id).c_str());
    g->item_flags |= carried_item::BRAIN_WEAPON;
    e.add_item(g);
  }
  static void read(entity& e, const std::string& file) { read_ai(*e.ai.get(), file.c_str()); }

  ai_component* add_robot(kind k, int n) {
    const std::string name = (k == kind::idler ? "IDLER_" : "ROBOT_") + std::to_string(n);
    entity* e = nullptr;
    if (k == kind::supermech) {
      // The conglomerate owns its members.
      auto* c = new conglomerate(entity_id(name.c_str()), entity_flavor::CONGLOMERATE, uint32_t{0});
      entities.emplace_back(c);
      for (const char* m : {"LEG_L", "LEG_R"}) {
        auto* member = new entity(entity_id((name + "_" + m).c_str()), entity_flavor::ENTITY, uint32_t{0});
        member->flag_word2 |= F2_MEMBER;
        member->link->set_parent(c);
        c->add_member(member, pooled_string(m));
      }
      e = c;
    } else {
      entities.push_back(std::make_unique<entity>(entity_id(name.c_str()), entity_flavor::ENTITY, uint32_t{0}));
      e = entities.back().get();
    }
    // An 8 x 8 grid 4 m apart around the yard's centre; the idlers on their own grid beside it.
    const int cellx = n % 8, cellz = (n / 8) % 8;
    place(e, vector3d(-14.0f + 4.0f * cellx + (k == kind::idler ? 100.0f : 0.0f), 0.5f, -14.0f + 4.0f * cellz));
    auto* ai = &make_ai_body(*e, {.hit_points = 100, .max_hit_points = 100, .clips = clip_sets});
    ai->team = robot_team;
    ai->enemy_teams = robot_enemies;
    const char* goals = "goals: idle: chunkend chunkend";
    switch (k) {
      case kind::sentry:
        carry(*e, "l_ac");
        carry(*e, "r_ac");
        read(*e, "arms.txt");
        goals = "goals: sentry_combat: chunkend chunkend";
        break;
      case kind::mech:
        for (const char* id : {"l_ppc_1", "l_ppc_2", "l_ppc_3", "l_ppc_4", "r_ppc_1", "r_ppc_2", "r_ppc_3", "r_ppc_4",
                               "l_missile", "r_missile"}) {
          carry(*e, id);
        }
        read(*e, "arms.txt");
        goals = "goals: light_mech_combat: chunkend chunkend";
        break;
      case kind::supermech:
        goals = "goals: supermech_idle: chunkend chunkend";
        break;
      case kind::slayer:
        carry(*e, "l_flamer", 0.0f, 10.0f);
        carry(*e, "r_flamer", 0.0f, 10.0f);
        carry(*e, "l_gun", 4.0f, 20.0f);
        carry(*e, "r_gun", 4.0f, 20.0f);
        carry(*e, "grenade", 0.0f, 12.0f);
        carry(*e, "taser", 0.0f, 6.0f);
        read(*e, "arms.txt");
        goals = "goals: slayer_combat: chunkend chunkend";
        break;
      case kind::bladewing:
        goals = "goals: bladewing_combat: chunkend chunkend";
        break;
      case kind::turret:
        read(*e, "turret_aimer.txt");
        goals = "goals: generic_turret: chunkend chunkend";
        break;
      case kind::animal:
        goals = "goals: animal_sounds: chunkend chunkend";
        break;
      case kind::idler:
        break;
    }
    const std::string file = name + ".txt";
    folder.write(file, goals);
    read(*e, file);
    return ai;
  }

  std::unique_ptr<entity> target_owner;
  entity* target = nullptr;
};

void BM_robot_choice(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  robot_yard yard(count);
  for (int i = 0; i < warm_up_frames; ++i) yard.frame();
  pass_times& p = passes();
  p.robot_seconds.clear();
  p.idle_seconds.clear();
  p.robot_seconds.reserve(1 << 20);
  p.idle_seconds.reserve(1 << 20);
  p.mech_queries = p.mech_probes = 0;
  p.heap = p.idle_heap = 0;
  yard.queries = 0;
  const uint64_t heap = mem_heap_calls();
  for (auto _ : state) {
    yard.frame();
    state.SetIterationTime(p.robot_seconds.back());
  }
  const double frames = static_cast<double>(p.robot_seconds.size());
  const double robots = static_cast<double>(p.mechs.size() + p.robots.size());
  const double mech_frames = frames * static_cast<double>(p.mechs.size());
  state.counters["heap_per_frame"] = static_cast<double>(mem_heap_calls() - heap) / frames;
  state.counters["robot_heap_per_frame"] = static_cast<double>(p.heap) / frames;
  state.counters["idle_heap_per_frame"] = static_cast<double>(p.idle_heap) / frames;
  state.counters["queries_per_think"] = static_cast<double>(yard.queries) / (frames * robots);
  state.counters["dodge_probes_per_mech_frame"] = static_cast<double>(p.mech_probes) / mech_frames;
  state.counters["queries_per_mech_frame"] = static_cast<double>(p.mech_queries) / mech_frames;
  const auto [sum, p99] = bench::summarize(p.robot_seconds, frames);
  double idle = 0.0;
  for (double s : p.idle_seconds) idle += s;
  state.counters["per_ai_ns"] = sum / frames / robots * 1e9;
  state.counters["p99_ai_ns"] = p99 / robots * 1e9;
  state.counters["idle_per_ai_ns"] = idle / frames / static_cast<double>(p.idlers.size()) * 1e9;
  state.counters["robots_over_idle"] = (sum / robots) / (idle / static_cast<double>(p.idlers.size()));
  state.SetComplexityN(count);
}
BENCHMARK(BM_robot_choice)->Arg(16)->Arg(64)->UseManualTime()->Unit(benchmark::kMicrosecond)->Complexity(benchmark::oN);

}  // namespace
