// The entity components' hot paths: a sound group's weighted pick (per sound played), an
// animation set's weighted choice (per animation request) and the damage components' area search
// (per blast or guided body).
//
// Picks: a group of 8 sounds of random weights, with history 0 (every pick from all 8), 3 and 8
// (every pick leaves the cycle). Choices: a set of 8 alternatives, 2 of them without a name.
// Searches: 1 000 damageable entities spread over a 100 x 100 square, no regions; each query lists
// those within the radius of a random point. Items are picks, choices or queries.
//
// The damage registry as it grows: N damageable entities (1 000 to 32 000) destroyed in a shuffled
// order, alone, after a search that listed them all, and beside them the flat registry the
// components once kept (a vector searched and erased per destruction, mirrored here); and the area
// search over N components on a 16 x 16 grid of regions of 25 x 25 units joined by portals, through
// the regions the sphere reaches or walking the whole registry. Items are destructions or queries;
// the complexity fits read as the growth in N. The replacement runs keep N alive and destroy one
// at random per item (and make its replacement), with each registry form.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "bench/region_grid.h"
#include "core/base/random.h"
#include "entity/anim/anim_interface.h"
#include "entity/base/entity.h"
#include "entity/damage/damage_interface.h"
#include "entity/sound/sound_group.h"
#include "world/testing/fake_level.h"

namespace {

using zv::entity;
using zv::entity_id;
using zv::vector3d;

void BM_pick_sound(benchmark::State& state) {
  zv::zv_srand(3);
  zv::sound_group g;
  g.history = static_cast<int32_t>(state.range(0));
  for (int i = 0; i < 8; ++i) {
    zv::sound_entry s;
    s.index = i;
    s.freq = 0.5f + zv::zv_rand_unit();
    g.sounds.push_back(s);
  }
  g.refill_pick_list();
  int sum = 0;
  for (auto _ : state) sum += g.pick_sound()->index;
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_pick_sound)->Arg(0)->Arg(3)->Arg(8);

void BM_choose_anim(benchmark::State& state) {
  zv::zv_srand(3);
  entity owner(entity_id(), uint32_t{0});
  zv::anim_interface& a = zv::create_anim_interface(owner);
  for (int i = 0; i < 8; ++i) {
    const std::string name = i % 4 == 1 ? std::string() : "hit_" + std::to_string(i);
    a.add_anim("HIT", 0.5f + zv::zv_rand_unit(), name.c_str(), i, 0.5f, 0.1f, 0);
  }
  int damage = 0;
  size_t length = 0;
  for (auto _ : state) length += a.choose_anim("HIT", &damage, nullptr, nullptr, nullptr).length();
  benchmark::DoNotOptimize(length);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_choose_anim);

void BM_area_damage(benchmark::State& state) {
  zv::zv_srand(5);
  std::vector<std::unique_ptr<entity>> targets;
  for (int i = 0; i < 1000; ++i) {
    targets.push_back(std::make_unique<entity>(entity_id(), uint32_t{0}));
    targets.back()->set_abs_position(vector3d(zv::zv_rand_unit() * 100.0f, 0.0f, zv::zv_rand_unit() * 100.0f));
    zv::create_damage_interface(*targets.back());
  }
  const float radius = static_cast<float>(state.range(0));
  long found = 0;
  for (auto _ : state) {
    const vector3d at(zv::zv_rand_unit() * 100.0f, 0.0f, zv::zv_rand_unit() * 100.0f);
    found += zv::damage_interface::area_damage(at, radius, 1, false);
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["found_per_query"] =
      benchmark::Counter(static_cast<double>(found) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_area_damage)->Arg(5)->Arg(20);

// ---- the damage registry as it grows ----

// N = 1 000 to 32 000, doubling, with a fit of the growth in N.
void registry_sizes(benchmark::internal::Benchmark* b) {
  for (int n = 1000; n <= 32000; n *= 2) b->Arg(n);
  b->Complexity();
}

// N damageable entities at random places of the 400 x 400 square, in creation order, and a
// shuffled order to destroy them in.
struct damageable_set {
  explicit damageable_set(int n) {
    for (int i = 0; i < n; ++i) {
      all.push_back(std::make_unique<entity>(entity_id(), uint32_t{0}));
      all.back()->set_abs_position(vector3d(zv::zv_rand_unit() * 400.0f, 0.0f, zv::zv_rand_unit() * 400.0f));
      zv::create_damage_interface(*all.back());
    }
    order.resize(all.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    for (size_t i = order.size(); i > 1; --i) std::swap(order[i - 1], order[static_cast<size_t>(zv::zv_rand()) % i]);
  }
  std::vector<std::unique_ptr<entity>> all;
  std::vector<size_t> order;
};

enum destroy_mode { ALONE = 0, AFTER_SEARCH = 1, FLAT_REGISTRY = 2 };

void destroy_damageable(benchmark::State& state, destroy_mode mode) {
  zv::zv_srand(9);
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    damageable_set set(n);
    // The registry as it was: every component in one vector, in creation order.
    std::vector<zv::damage_interface*> flat;
    if (mode == FLAT_REGISTRY) {
      for (const auto& e : set.all) flat.push_back(static_cast<zv::damage_interface*>(e->damage.get()));
    }
    if (mode == AFTER_SEARCH) zv::damage_interface::area_damage(vector3d(200.0f, 0.0f, 200.0f), 1000.0f, 0, false);
    state.ResumeTiming();
    for (size_t i : set.order) {
      if (mode == FLAT_REGISTRY) {
        const auto it = std::find(flat.begin(), flat.end(), set.all[i]->damage.get());
        if (it != flat.end()) flat.erase(it);
      }
      set.all[i].reset();
    }
    benchmark::DoNotOptimize(flat.data());
  }
  state.SetItemsProcessed(state.iterations() * n);
  state.SetComplexityN(n);
}

void BM_destroy_damageable(benchmark::State& state) { destroy_damageable(state, ALONE); }
void BM_destroy_damageable_after_search(benchmark::State& state) { destroy_damageable(state, AFTER_SEARCH); }
void BM_destroy_damageable_flat_registry(benchmark::State& state) { destroy_damageable(state, FLAT_REGISTRY); }
BENCHMARK(BM_destroy_damageable)->Apply(registry_sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_destroy_damageable_after_search)->Apply(registry_sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_destroy_damageable_flat_registry)->Apply(registry_sizes)->Unit(benchmark::kMillisecond);

// A level going on with N damageable entities alive: each item destroys a random one and makes
// its replacement, so the cost of one leaving can be read against N.
void replace_damageable(benchmark::State& state, bool flat_registry) {
  zv::zv_srand(17);
  const int n = static_cast<int>(state.range(0));
  damageable_set set(n);
  std::vector<zv::damage_interface*> flat;
  for (const auto& e : set.all) flat.push_back(static_cast<zv::damage_interface*>(e->damage.get()));
  for (auto _ : state) {
    std::unique_ptr<entity>& doomed = set.all[static_cast<size_t>(zv::zv_rand()) % set.all.size()];
    if (flat_registry) {
      const auto it = std::find(flat.begin(), flat.end(), doomed->damage.get());
      if (it != flat.end()) flat.erase(it);
    }
    doomed = std::make_unique<entity>(entity_id(), uint32_t{0});
    zv::create_damage_interface(*doomed);
    if (flat_registry) flat.push_back(static_cast<zv::damage_interface*>(doomed->damage.get()));
  }
  state.SetItemsProcessed(state.iterations());
  state.SetComplexityN(n);
}

void BM_replace_damageable(benchmark::State& state) { replace_damageable(state, false); }
void BM_replace_damageable_flat_registry(benchmark::State& state) { replace_damageable(state, true); }
BENCHMARK(BM_replace_damageable)->Apply(registry_sizes);
BENCHMARK(BM_replace_damageable_flat_registry)->Apply(registry_sizes);

struct damageable_grid {
  static constexpr int side = 16;
  static constexpr float cell = 25.0f;

  explicit damageable_grid(int n) {
    zv::bench_support::add_region_grid(level, side, cell);
    for (int i = 0; i < n; ++i) {
      all.push_back(std::make_unique<entity>(entity_id(), uint32_t{0}));
      all.back()->set_rel_position(vector3d(zv::zv_rand_unit() * side * cell, 0.0f, zv::zv_rand_unit() * side * cell));
      all.back()->compute_sector(&level, false);
      zv::create_damage_interface(*all.back());
    }
    for (int i = 0; i < 256; ++i) points.emplace_back(zv::zv_rand_unit() * side * cell, 0.0f, zv::zv_rand_unit() * side * cell);
  }
  ~damageable_grid() { all.clear(); }  // before the level they are filed in

  zv::testing_support::fake_level level;
  std::vector<std::unique_ptr<entity>> all;
  std::vector<vector3d> points;
};

void area_search(benchmark::State& state, bool use_regions) {
  zv::zv_srand(13);
  damageable_grid grid(static_cast<int>(state.range(0)));
  zv::testing_support::fake_level::installed world(grid.level);
  size_t i = 0;
  long found = 0;
  for (auto _ : state) found += zv::damage_interface::area_damage(grid.points[i++ & 255], 10.0f, 1, use_regions);
  state.SetItemsProcessed(state.iterations());
  state.SetComplexityN(state.range(0));
  state.counters["found_per_query"] =
      benchmark::Counter(static_cast<double>(found) / static_cast<double>(state.iterations()));
}

void BM_area_search_through_regions(benchmark::State& state) { area_search(state, true); }
void BM_area_search_whole_registry(benchmark::State& state) { area_search(state, false); }
BENCHMARK(BM_area_search_through_regions)->Apply(registry_sizes);
BENCHMARK(BM_area_search_whole_registry)->Apply(registry_sizes);

}  // namespace
