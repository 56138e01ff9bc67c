// The grelk goals' projectile scans and the skirmish's point picks.
//
// BM_grelk_projectile_scans: G grelks (8, 32, 128), each with the goals "grelk_skirmish:",
// "grelk_hide:" and "grelk_melee:", stand within 5 units of the middle of a box floor; P grenades in
// flight (P = G: 8, 32, 128, thrown by another entity, real thrown items of blast radius 5 and
// grenades with physics) fly outward on rings 6 to 40 units from the middle, so some are inside
// every reach but none comes toward a grelk and nothing is dodged. Each frame every grelk runs the
// three scans of the world's list of grenades in flight: the skirmish's (blast radius + 10), the
// hide goal's (+ 20) and the melee goal's (+ 6, its dodge allowed). Beside them, in the same run and
// frame, a plain loop of squared distances and the same approach test over the same grenades copied
// into a contiguous array (the copy timed apart): per_grelk_ns (the three scans), peer_per_grelk_ns,
// engine_over_peer, copy_ns, in_reach_per_grelk (the peer's count of grenades inside a reach),
// approaching (goal: 0); heap_per_frame after warm-up (goal: 0).
//
// BM_grelk_escape_pick / BM_grelk_transit_pick: one skirmish goal over a path of N nodes (125, 500,
// 2000) spread over a 400-unit square, the target moving among them; each frame one pick (escape
// between 15 and 150 units; transit over the whole path, its radius set back before each pick):
// per_pick_ns and heap_per_frame after warm-up (goal: 0).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "ai/component/ai_component.h"
#include "bench/ai_bench.h"
#include "core/base/memory.h"
#include "core/base/random.h"
#include "enemies/grelk/grelk_hide_goal.h"
#include "enemies/grelk/grelk_melee_goal.h"
#include "enemies/grelk/grelk_skirmish_goal.h"
#include "enemies/grelk/install_grelk_goals.h"
#include "enemies/soldiers/install_soldier_goals.h"
#include "entity/anim/anim_interface.h"
#include "entity/base/entity.h"
#include "entity/base/entity_id.h"
#include "entity/damage/damage_interface.h"
#include "entity/physics/physical_interface.h"
#include "items/item/install_items.h"
#include "items/thrown/grenade.h"
#include "items/thrown/thrown_item.h"
#include "world/dynamics/world_dynamics_system.h"
#include "world/paths/path_graph.h"
#include "world/testing/box_world.h"

namespace {

using namespace zv;
using clock_type = std::chrono::steady_clock;

constexpr float frame_dt = 1.0f / 60.0f;
constexpr int warm_up_frames = 600;

using bench::seconds_since;

// A box floor as the running level with the AI core, the soldiers' and the grelk's goals.
class grelk_field : public bench::ai_box_stage<> {
public:
  grelk_field() : ai_box_stage("grelk", {install_soldier_goals, install_grelk_goals, install_items}) {
    box.add_box(vector3d(-300, -10, -300), vector3d(300, 0, 300));
  }
  ~grelk_field() { flying_grenades().clear(); }

  ai_component* add_grelk(const std::string& name, const vector3d& p) {
    entity* e = add(std::make_unique<entity>(entity_id(name.c_str()), entity_flavor::ENTITY, uint32_t{0}), p);
    ai_component& ai = make_ai_body(*e, {.hit_points = 1000});
    read_ai(ai, name + ".txt", "goals: grelk_skirmish: chunkend grelk_hide: chunkend grelk_melee: chunkend chunkend");
    return &ai;
  }
};

template <class Goal>
Goal* goal_of(ai_component& ai) {
  for (ai_goal* g : ai.goals) {
    if (auto* found = dynamic_cast<Goal*>(g)) return found;
  }
  return nullptr;
}

// --- The projectile scans -----------------------------------------------------------------------------

struct grelk_rig {
  grelk_skirmish_goal* skirmish;
  grelk_hide_goal* hide;
  grelk_melee_goal* melee;
  entity* body;
};

// What the peer keeps of a grenade in flight.
struct projectile_row {
  vector3d position;
  vector3d velocity;
  float radius;
  entity* thrower;
};

void BM_grelk_projectile_scans(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  grelk_field f;
  std::vector<grelk_rig> grelks;
  for (int i = 0; i < count; ++i) {
    const float a = 2.399963f * static_cast<float>(i);
    const float r = 5.0f * std::sqrt((static_cast<float>(i) + 0.5f) / static_cast<float>(count));
    ai_component* ai = f.add_grelk("GRELK_" + std::to_string(i), vector3d(r * std::sin(a), 0.05f, r * std::cos(a)));
    grelk_rig rig{goal_of<grelk_skirmish_goal>(*ai), goal_of<grelk_hide_goal>(*ai), goal_of<grelk_melee_goal>(*ai),
                  ai->owner};
    if (rig.skirmish == nullptr || rig.hide == nullptr || rig.melee == nullptr) {
      state.SkipWithError("a grelk goal is missing");
      return;
    }
    // The melee goal's dodge is open, so its scan walks the whole list.
    rig.melee->active = true;
    rig.melee->ready = true;
    grelks.push_back(rig);
  }
  entity* thrower = f.add(std::make_unique<entity>(entity_id("THROWER"), entity_flavor::ENTITY, uint32_t{0}),
                          vector3d(0.0f, 0.05f, 100.0f));
  auto* item = new thrown_item(entity_id::make_unique(), 0u);
  f.entities.emplace_back(item);
  item->set_owner(thrower);
  item->radius = 5.0f;
  std::vector<grenade*> grenades;
  for (int i = 0; i < count; ++i) {
    auto* g = new grenade(entity_id::make_unique());
    f.entities.emplace_back(g);
    g->item = item;
    g->set_radius(0.2f);
    create_physical_interface(*g);
    flying_grenades().push_back(entity_handle(g));
    grenades.push_back(g);
  }
  std::vector<projectile_row> rows;
  rows.reserve(grenades.size());
  int frames = 0;
  double engine_s = 0.0, peer_s = 0.0, copy_s = 0.0;
  int64_t in_reach = 0, approaching = 0;
  auto frame = [&](bool timed) {
    ++frames;
    const float t = static_cast<float>(frames) * frame_dt;
    for (int i = 0; i < count; ++i) {
      // Outward along its own ray, from 6 to 40 and back in at once.
      const float a = 0.7f * static_cast<float>(i);
      const float r = 6.0f + std::fmod(t * 4.0f + 1.3f * static_cast<float>(i), 34.0f);
      const vector3d out(std::sin(a), 0.0f, std::cos(a));
      f.put(grenades[i], out * r + vector3d(0.0f, 1.0f, 0.0f));
      get_physical_interface(*grenades[i])->velocity = out * 4.0f;
    }
    auto t0 = clock_type::now();
    for (grelk_rig& g : grelks) {
      g.skirmish->check_projectiles();
      g.hide->check_projectiles();
      g.melee->dodge_projectiles(frame_dt);
    }
    const double e = seconds_since(t0);
    t0 = clock_type::now();
    rows.clear();
    for (const entity_handle& h : flying_grenades()) {
      auto* g = static_cast<grenade*>(h.get());
      const physical_interface* body = get_physical_interface(*g);
      rows.push_back(projectile_row{g->get_abs_position(), body != nullptr ? body->velocity : vector3d(0.0f, 0.0f, 0.0f),
                                    g->get_item() != nullptr ? g->get_item()->radius : g->get_radius(), g->get_owner()});
    }
    const double c = seconds_since(t0);
    t0 = clock_type::now();
    int64_t reach = 0, coming = 0;
    for (const grelk_rig& g : grelks) {
      const vector3d me = g.body->get_abs_position();
      for (const float margin : {10.0f, 20.0f, 6.0f}) {
        for (const projectile_row& p : rows) {
          if (p.thrower == g.body) continue;
          const vector3d offset = me - p.position;
          const float r = p.radius + margin;
          if (offset.length2() > r * r) continue;
          ++reach;
          if (vector3d_dot(p.velocity, offset) > 0.0f) ++coming;
        }
      }
    }
    const double s = seconds_since(t0);
    if (timed) {
      engine_s += e;
      peer_s += s;
      copy_s += c;
      in_reach += reach;
      approaching += coming;
    }
    return e;
  };
  for (int i = 0; i < warm_up_frames; ++i) frame(false);
  int evading = 0;
  for (const grelk_rig& g : grelks) evading += g.skirmish->evading ? 1 : 0;
  const double n = bench::time_frames(state, frame);
  state.counters["per_grelk_ns"] = engine_s / n / count * 1e9;
  state.counters["peer_per_grelk_ns"] = peer_s / n / count * 1e9;
  state.counters["copy_ns"] = copy_s / n * 1e9;
  state.counters["engine_over_peer"] = engine_s / peer_s;
  state.counters["in_reach_per_grelk"] = static_cast<double>(in_reach) / n / count;
  state.counters["approaching"] = static_cast<double>(approaching);
  state.counters["evading"] = static_cast<double>(evading);
  state.SetComplexityN(count);
}
BENCHMARK(BM_grelk_projectile_scans)
    ->Arg(8)
    ->Arg(32)
    ->Arg(128)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Complexity(benchmark::oNSquared);

// --- The point picks --------------------------------------------------------------------------------

template <bool transit>
void BM_grelk_point_pick(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  grelk_field f;
  ai_component* ai = f.add_grelk("GRELK", vector3d(0.0f, 20.0f, 0.0f));
  grelk_skirmish_goal* g = goal_of<grelk_skirmish_goal>(*ai);
  auto* path = new path_graph;
  path->name = pooled_string("GRELK_PATH");
  for (int i = 0; i < count; ++i) path->add_node(vector3d(200.0f * zv_rand_signed(), 20.0f, 200.0f * zv_rand_signed()), 0);
  f.world->add_path_graph(path);
  g->path = path;
  g->transit_point = vector3d(0.0f, 20.0f, 0.0f);
  int frames = 0;
  int64_t picked = 0;
  double pick_s = 0.0;
  auto frame = [&](bool timed) {
    ++frames;
    const float t = static_cast<float>(frames) * frame_dt;
    const vector3d target(150.0f * std::sin(t * 0.3f), 0.0f, 150.0f * std::cos(t * 0.2f));
    const vector3d forward(std::cos(t), 0.0f, -std::sin(t));
    vector3d out(0.0f, 0.0f, 0.0f);
    g->transit_radius_sq = 1.0e9f;
    const auto t0 = clock_type::now();
    const bool ok = transit ? g->pick_transit_point(target, forward, out, 15.0f, 150.0f)
                            : g->pick_escape_point(target, forward, out, 15.0f, 150.0f);
    const double s = seconds_since(t0);
    if (timed) {
      pick_s += s;
      picked += ok ? 1 : 0;
    }
    return s;
  };
  for (int i = 0; i < warm_up_frames; ++i) frame(false);
  const double n = bench::time_frames(state, frame);
  state.counters["per_pick_ns"] = pick_s / n * 1e9;
  state.counters["per_node_ns"] = pick_s / n / count * 1e9;
  state.counters["found_share"] = static_cast<double>(picked) / n;
  state.SetComplexityN(count);
}
void BM_grelk_escape_pick(benchmark::State& state) { BM_grelk_point_pick<false>(state); }
void BM_grelk_transit_pick(benchmark::State& state) { BM_grelk_point_pick<true>(state); }
BENCHMARK(BM_grelk_escape_pick)->Arg(125)->Arg(500)->Arg(2000)->UseManualTime()->Unit(benchmark::kNanosecond)->Complexity();
BENCHMARK(BM_grelk_transit_pick)->Arg(125)->Arg(500)->Arg(2000)->UseManualTime()->Unit(benchmark::kNanosecond)->Complexity();

}  // namespace
