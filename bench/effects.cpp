// Spawned effects: a spawn from a full shared cache re-places a ready entity; beside it the same
// spawn with no cache, which makes an entity and gives it back each time. The "created" counter
// counts entities made after the warm-up (the cache's fill). The frame's ageing of a cache is timed
// apart: it walks every entry, the spawn touches one.
#include <benchmark/benchmark.h>

#include "bench/effect_source.h"
#include "entity/base/entity.h"
#include "entity/base/entity_id.h"
#include "items/effects/effect_cache.h"

namespace {

using zv::bench::effects_made;

void run_spawns(benchmark::State& state, int cache) {
  zv::bench::install_plain_effect_source();
  zv::effect_info info;
  info.entity_name = zv::pooled_string("spark");
  info.cache_count = cache;
  info.lifetime = 0.5f;
  info.fade_fraction = 0.3f;
  zv::fill_effect_cache(info);
  effects_made = 0;
  float x = 0.0f;
  int spawns = 0;
  for (auto _ : state) {
    zv::effect_spawn how;
    how.position = zv::vector3d(x, 0.0f, 1.0f);
    how.direction = zv::vector3d(0.0f, 1.0f, 0.0f);
    x += 0.01f;
    zv::spawn_effect(info, how);
    ++spawns;
  }
  state.counters["created"] = static_cast<double>(effects_made);
  state.counters["spawns"] = benchmark::Counter(static_cast<double>(spawns), benchmark::Counter::kIsRate);
  zv::release_effect(info);
}

void BM_spawn_from_full_cache(benchmark::State& state) { run_spawns(state, static_cast<int>(state.range(0))); }
BENCHMARK(BM_spawn_from_full_cache)->Arg(5)->Arg(64)->Arg(1024);

void BM_spawn_without_cache(benchmark::State& state) { run_spawns(state, 0); }
BENCHMARK(BM_spawn_without_cache);

// One frame's ageing of a cache whose every entry is showing and fading.
void BM_age_showing_cache(benchmark::State& state) {
  zv::bench::install_plain_effect_source();
  zv::effect_info info;
  info.entity_name = zv::pooled_string("spark");
  info.cache_count = static_cast<int>(state.range(0));
  info.lifetime = 1e9f;
  info.fade_fraction = 1.0f;
  zv::fill_effect_cache(info);
  for (int i = 0; i < info.cache_count; ++i) zv::spawn_effect(info, zv::effect_spawn{});
  for (auto _ : state) zv::update_effect_cache(info, 1.0f / 60.0f);
  state.SetItemsProcessed(state.iterations() * info.cache_count);
  zv::release_effect(info);
}
BENCHMARK(BM_age_showing_cache)->Arg(5)->Arg(64)->Arg(1024);

}  // namespace
