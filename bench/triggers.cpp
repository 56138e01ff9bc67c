// Triggers and the scanner.
//
// Triggers: 500 sphere triggers spread over a 200 x 200 floor, tested once a frame against the 8
// heroes (trigger_manager::test_triggers), and again with use_any_char and 100 AI characters
// besides. Each character moves a little every frame, so occupancy changes now and then. Beside
// them, in the same run, the same containment questions answered by a plain loop over the spheres
// in flat arrays and by Bullet's btDbvt (one leaf per sphere's box, a point query per character,
// then the exact sphere test), both keeping the same single-mode occupancy bits. Reported: the
// time per frame of each; flat_over_ours and dbvt_over_ours above 1 mean ours is faster.
//
// Scanner: one scanner's frame (footprint, merge and target search) over N scan-surface triangles
// (100, 500, 2000), laid out at random in front of it ("random"), or as the merge's worst case
// ("nested": every new segment lies within the one before and nearer, so each cuts a stored one in
// two and the list grows by one per triangle: the work grows with the square of N).
#include <benchmark/benchmark.h>

#include <BulletCollision/BroadphaseCollision/btDbvt.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "ai/component/ai_component.h"
#include "ai/component/install_ai_core.h"
#include "core/base/random.h"
#include "core/testing/scoped_install.h"
#include "entity/base/body_part_table.h"
#include "entity/base/entity.h"
#include "entity/base/entity_id.h"
#include "hwl/graphics/testing/gfx_recorder.h"
#include "items/level_objects/scanner.h"
#include "items/triggers/trigger.h"
#include "world/world_hooks.h"

namespace {

using namespace zv;
using clock_type = std::chrono::steady_clock;

constexpr int trigger_count = 500;
constexpr int hero_count = 8;

float uniform(float lo, float hi) { return lo + (hi - lo) * static_cast<float>(zv_rand() % 10000) / 10000.0f; }

entity* heroes[max_hero_slots] = {};

struct trigger_level {
  explicit trigger_level(int ai_count) {
    static const bool installed = [] {
      auto* g = new gfx_recorder;
      g->install();
      install_ai_core();
      world_hooks w = get_world_hooks();
      w.get_hero = [](int slot) { return slot >= 0 && slot < max_hero_slots ? heroes[slot] : nullptr; };
      set_world_hooks(w);
      return true;
    }();
    (void)installed;
    zv_srand(11);
    for (int i = 0; i < trigger_count; ++i) {
      const vector3d c(uniform(-100, 100), 0.0f, uniform(-100, 100));
      const float r = uniform(3, 8);
      trigger* t = manager.create_point_trigger(c, r);
      t->set_use_any_char(ai_count > 0);
      centres.push_back(c);
      radii2.push_back(r * r);
      btDbvtVolume box = btDbvtVolume::FromCR(btVector3(c.x, c.y, c.z), r);
      leaves.push_back(tree.insert(box, reinterpret_cast<void*>(static_cast<intptr_t>(i))));
    }
    for (int i = 0; i < hero_count + ai_count; ++i) {
      auto e = std::make_unique<entity>(entity_id(("CHAR_" + std::to_string(i)).c_str()), entity_flavor::ENTITY,
                                        uint32_t{0});
      e->set_rel_position(vector3d(uniform(-100, 100), 0.0f, uniform(-100, 100)));
      if (i < hero_count) {
        heroes[i] = e.get();
      } else {
        e->create_ai_interface();
        e->ai->set_flags(ai_interface::ACTIVE, true);
      }
      velocities.push_back(vector3d(uniform(-0.2f, 0.2f), 0.0f, uniform(-0.2f, 0.2f)));
      characters.push_back(std::move(e));
    }
    flat_inside.assign(trigger_count, 0);
    dbvt_inside.assign(trigger_count, 0);
    dbvt_found.assign(trigger_count, 0);
  }
  ~trigger_level() {
    manager.clear();
    for (entity*& h : heroes) h = nullptr;
    characters.clear();
    tree.clear();
  }
  void move() {
    for (size_t i = 0; i < characters.size(); ++i) {
      vector3d p = characters[i]->get_abs_position() + velocities[i];
      if (std::fabs(p.x) > 100.0f) velocities[i].x = -velocities[i].x;
      if (std::fabs(p.z) > 100.0f) velocities[i].z = -velocities[i].z;
      characters[i]->set_rel_position(p);
    }
  }
  // The same questions over flat arrays; answers the changes of occupancy.
  int flat_frame() {
    int changes = 0;
    for (int t = 0; t < trigger_count; ++t) {
      bool found = false;
      for (size_t i = 0; i < characters.size() && !found; ++i) {
        const vector3d p = characters[i]->get_abs_position();
        found = radii2[static_cast<size_t>(t)] > (p - centres[static_cast<size_t>(t)]).length2();
      }
      changes += found != (flat_inside[static_cast<size_t>(t)] != 0);
      flat_inside[static_cast<size_t>(t)] = found;
    }
    return changes;
  }
  struct collector : btDbvt::ICollide {
    trigger_level* level = nullptr;
    vector3d point;
    void Process(const btDbvtNode* leaf) override {
      const auto t = static_cast<size_t>(reinterpret_cast<intptr_t>(leaf->data));
      if (level->radii2[t] > (point - level->centres[t]).length2()) level->dbvt_found[t] = 1;
    }
  };
  int dbvt_frame() {
    std::fill(dbvt_found.begin(), dbvt_found.end(), 0);
    collector c;
    c.level = this;
    for (const auto& e : characters) {
      c.point = e->get_abs_position();
      const btDbvtVolume probe = btDbvtVolume::FromCR(btVector3(c.point.x, c.point.y, c.point.z), 0.0f);
      tree.collideTV(tree.m_root, probe, c);
    }
    int changes = 0;
    for (size_t t = 0; t < dbvt_found.size(); ++t) {
      changes += dbvt_found[t] != dbvt_inside[t];
      dbvt_inside[t] = dbvt_found[t];
    }
    return changes;
  }

  testing_support::scoped_instance<entity_registry> registry;
  testing_support::scoped_instance<body_part_table> body_parts;
  trigger_manager manager;
  std::vector<std::unique_ptr<entity>> characters;
  std::vector<vector3d> velocities;
  std::vector<vector3d> centres;
  std::vector<float> radii2;
  std::vector<uint8_t> flat_inside, dbvt_inside, dbvt_found;
  btDbvt tree;
  std::vector<btDbvtNode*> leaves;
};

void BM_triggers_side_by_side(benchmark::State& state) {
  const int ai_count = static_cast<int>(state.range(0));
  trigger_level level(ai_count);
  double ours = 0, flat = 0, dbvt = 0;
  int64_t frames = 0, changes = 0;
  for (auto _ : state) {
    level.move();
    const auto t0 = clock_type::now();
    level.manager.test_triggers();
    const auto t1 = clock_type::now();
    changes += level.flat_frame();
    const auto t2 = clock_type::now();
    benchmark::DoNotOptimize(level.dbvt_frame());
    const auto t3 = clock_type::now();
    ours += std::chrono::duration<double, std::micro>(t1 - t0).count();
    flat += std::chrono::duration<double, std::micro>(t2 - t1).count();
    dbvt += std::chrono::duration<double, std::micro>(t3 - t2).count();
    ++frames;
  }
  state.counters["ours_us"] = ours / static_cast<double>(frames);
  state.counters["flat_us"] = flat / static_cast<double>(frames);
  state.counters["dbvt_us"] = dbvt / static_cast<double>(frames);
  state.counters["flat_over_ours"] = flat / ours;
  state.counters["dbvt_over_ours"] = dbvt / ours;
  state.counters["changes_per_frame"] = static_cast<double>(changes) / static_cast<double>(frames);
  state.SetLabel(ai_count == 0 ? "500 triggers, 8 heroes" : "500 triggers, 8 heroes, use_any_char, 100 AIs");
}
BENCHMARK(BM_triggers_side_by_side)->Arg(0)->Arg(100)->Unit(benchmark::kMicrosecond);

// --- scanner ---

int scan_layout = 0;
int scan_triangles = 0;

void gather_bench_surfaces(scanner& s) {
  scan_surface entry;
  zv_srand(5);
  for (int i = 0; i < scan_triangles; ++i) {
    scan_triangle tri;
    float y0, y1, z;
    if (scan_layout == 0) {
      z = uniform(3, 20);
      const float mid = uniform(-z, z), half = uniform(0.2f, 2.0f);
      y0 = mid - half;
      y1 = mid + half;
    } else {
      // Each nearer and narrower than the one before, inside it.
      z = 20.0f - 15.0f * static_cast<float>(i) / static_cast<float>(scan_triangles);
      const float half = z * (1.0f - 0.9f * static_cast<float>(i) / static_cast<float>(scan_triangles));
      y0 = -half;
      y1 = half;
    }
    // A thin vertical sliver crossing the fan's plane x = 0 at height y0..y1, distance z.
    tri.v[0] = vector3d(-1.0f, 2.0f + y0, z);
    tri.v[1] = vector3d(1.0f, 2.0f + y0, z);
    tri.v[2] = vector3d(0.0f, 2.0f + y1, z);
    tri.normal = vector3d(0, 0, -1);
    tri.mark = 1;
    entry.triangles.push_back(tri);
  }
  s.surfaces.push_back(std::move(entry));
}

void BM_scanner_frame(benchmark::State& state) {
  scan_triangles = static_cast<int>(state.range(0));
  scan_layout = static_cast<int>(state.range(1));
  testing_support::scoped_instance<entity_registry> registry;
  testing_support::scoped_instance<body_part_table> body_parts;
  scanner::surface_gatherer saved = scanner::gatherer;
  scanner::gatherer = &gather_bench_surfaces;
  scanner s(entity_id("SEARCHLIGHT"), entity_flavor::SCANNER, 0u);
  s.set_rel_position(vector3d(0, 2, 0));
  s.lookat = vector3d(0, 2, 10);
  s.speed = 0.0f;
  s.set_active(true);
  s.frame_advance(0.0f);  // gathers
  size_t segments = 0;
  for (auto _ : state) {
    s.frame_advance(1.0f / 60.0f);
    segments = s.get_segments().size();
  }
  scanner::gatherer = saved;
  state.counters["segments"] = static_cast<double>(segments);
  state.SetLabel(scan_layout == 0 ? "random" : "nested");
}
BENCHMARK(BM_scanner_frame)
    ->Args({100, 0})
    ->Args({500, 0})
    ->Args({2000, 0})
    ->Args({100, 1})
    ->Args({500, 1})
    ->Args({2000, 1})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
