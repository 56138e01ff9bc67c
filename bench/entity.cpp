// The entity core's hot paths: absolute transforms refreshed after the roots of many hierarchies
// moved, and searches for entities around a point through the regions.
//
// Hierarchies: 10 000 entities in chains of depth 1 to 6 (in turn); each iteration turns every root
// a little and then asks every entity for its absolute position, as the world frame does. Items are
// entities, so the rate reads as entities refreshed per second.
//
// Searches: 10 000 entities in 100 box regions of 10 x 10 units (a 10 x 10 grid joined by portals),
// 100 per region; each query asks for everything within radius of a point, starting in the point's
// region. Items are queries.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench/region_grid.h"
#include "core/base/random.h"
#include "entity/base/entity.h"
#include "entity/base/entity_queries.h"
#include "entity/base/link_interface.h"
#include "world/testing/fake_level.h"

namespace {

using zv::entity;
using zv::entity_id;
using zv::po;
using zv::vector3d;

constexpr int entity_count = 10000;

float unit() { return zv::zv_rand_unit(); }

struct hierarchies {
  hierarchies() {
    zv::zv_srand(7);
    int depth = 1;
    while (static_cast<int>(all.size()) < entity_count) {
      entity* parent = nullptr;
      for (int level = 0; level < depth && static_cast<int>(all.size()) < entity_count; ++level) {
        all.push_back(std::make_unique<entity>(entity_id(), 0));
        entity* e = all.back().get();
        po p;
        p.make_rotate_y(unit());
        p.set_position(vector3d(unit(), 1.0f, unit()));
        e->set_rel_po(p);
        if (parent == nullptr) {
          roots.push_back(e);
        } else {
          e->link->set_parent(parent);
        }
        parent = e;
      }
      depth = depth % 6 + 1;
    }
  }
  std::vector<std::unique_ptr<entity>> all;
  std::vector<entity*> roots;
};

void BM_refresh_after_moving_roots(benchmark::State& state) {
  hierarchies h;
  po turn;
  turn.make_rotate_y(0.01f);
  float sum = 0.0f;
  const uint64_t products_before = zv::bone::abs_products;
  for (auto _ : state) {
    for (entity* r : h.roots) r->set_rel_po(r->rel_po * turn);
    for (const auto& e : h.all) sum += e->get_abs_position().x;
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * entity_count);
  state.counters["products_per_entity"] = benchmark::Counter(
      static_cast<double>(zv::bone::abs_products - products_before) /
      (static_cast<double>(state.iterations()) * entity_count));
}
BENCHMARK(BM_refresh_after_moving_roots);

struct grid_level {
  static constexpr int side = 10;
  static constexpr float cell = 10.0f;

  grid_level() {
    zv::zv_srand(11);
    entries = zv::bench_support::add_region_grid(level, side, cell);
    for (int i = 0; i < entity_count; ++i) {
      const int region = i % (side * side);
      const float x = (region % side + unit()) * cell, z = (region / side + unit()) * cell;
      all.push_back(std::make_unique<entity>(entity_id(), 0));
      all.back()->set_rel_position(vector3d(x, 0.0f, z));
      all.back()->compute_sector(&level, false);
    }
    for (int i = 0; i < 256; ++i) {
      const vector3d p(unit() * side * cell, 0.0f, unit() * side * cell);
      points.push_back(p);
      starts.push_back(level.find_region_entry(p));
    }
  }

  zv::testing_support::fake_level level;
  std::vector<zv::testing_support::fake_region_entry*> entries;
  std::vector<std::unique_ptr<entity>> all;
  std::vector<vector3d> points;
  std::vector<zv::level_region_entry*> starts;
};

void BM_find_entities_in_radius(benchmark::State& state) {
  grid_level g;
  zv::testing_support::fake_level::installed world(g.level);
  const float radius = static_cast<float>(state.range(0));
  size_t i = 0;
  long found = 0;
  for (auto _ : state) {
    const size_t k = i++ & 255;
    found += zv::find_entities_in_radius(zv::QUERY_ANY, g.points[k], radius, g.starts[k]);
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["found_per_query"] = benchmark::Counter(static_cast<double>(found) / static_cast<double>(state.iterations()));
  zv::free_entity_query_list();
  g.all.clear();  // before the level they are filed in
}
BENCHMARK(BM_find_entities_in_radius)->Arg(5)->Arg(15);

}  // namespace
