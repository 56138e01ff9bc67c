// The entity components' hot paths: a sound group's weighted pick (per sound played), an
// animation set's weighted choice (per animation request) and the damage components' area search
// (per blast or guided body).
//
// Picks: a group of 8 sounds of random weights, with history 0 (every pick from all 8), 3 and 8
// (every pick leaves the cycle). Choices: a set of 8 alternatives, 2 of them without a name.
// Searches: 1 000 damageable entities spread over a 100 x 100 square, no regions; each query lists
// those within the radius of a random point. Items are picks, choices or queries.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "core/base/random.h"
#include "entity/anim/anim_interface.h"
#include "entity/base/entity.h"
#include "entity/damage/damage_interface.h"
#include "entity/sound/sound_group.h"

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

}  // namespace
