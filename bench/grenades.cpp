// Grenades in flight per frame: 64 grenades (and 16 and 256) (a frag with a fuse, and a sticky proximity charge)
// thrown from the middle of a yard of 100 damageable crates in one region of a stand-in level, each
// flying, bouncing off the level's spheres, looking for targets within reach and exploding with
// radius damage; an exploded grenade is thrown again in the same frame, so 64 are always in flight.
// There is no peer library for this; the figures are the engine's own.
// Counters: frame rate, explosions per frame, heap_calls per steady frame (the engine's heap and
// operator new, counted over frames of their own once the pool holds its 64 grenades: 0 expected),
// pool (grenades made). The mirv burst: bursts a second and the pool it settles on.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "core/base/memory.h"
#include "core/base/random.h"
#include "core/testing/scoped_install.h"
#include "entity/base/body_part_table.h"
#include "entity/base/entity.h"
#include "entity/base/entity_id.h"
#include "entity/damage/damage_interface.h"
#include "hwl/graphics/testing/gfx_recorder.h"
#include "items/item/install_items.h"
#include "items/thrown/grenade.h"
#include "items/thrown/thrown_item.h"
#include "world/testing/fake_level.h"

namespace {

constexpr int crate_count = 100;
constexpr float dt = 1.0f / 60.0f;

float uniform(float lo, float hi) { return lo + (hi - lo) * static_cast<float>(zv::zv_rand()) / 32767.0f; }

class yard {
public:
  yard(bool sticky, int flying) : in_flight(flying) {
    gfx.install();
    zv::install_items();
    zv::zv_srand(7);
    room = level.add_region("YARD", zv::vector3d(-200, -200, -200), zv::vector3d(200, 200, 200));
    for (int i = 0; i < crate_count; ++i) {
      auto e = std::make_unique<zv::entity>(zv::entity_id::make_unique(), zv::F1_VISIBLE);
      e->set_rel_position(zv::vector3d(uniform(-30, 30), 0.0f, uniform(-30, 30)));
      e->damage = new zv::damage_interface(e.get());
      level.region(room)->entities.push_back(e.get());
      crates.push_back(std::move(e));
    }
    // Rocks the grenades bounce off (level geometry).
    for (int i = 0; i < 40; ++i) {
      level.obstacles.push_back({zv::vector3d(uniform(-30, 30), uniform(-1, 3), uniform(-30, 30)), 1.0f, nullptr});
    }
    item = std::make_unique<zv::thrown_item>(zv::entity_id("FRAG"), 0u);
    item->flags |= zv::thrown_item::TIMER | zv::thrown_item::BOUNCY;
    item->timer = 1.5f;
    item->timer_var = 1.0f;
    if (sticky) {
      item->flags = (item->flags | zv::thrown_item::STICKY | zv::thrown_item::TRIGGER_RADIUS) & ~zv::thrown_item::BOUNCY;
      item->trigger_radius = 1.0f;
      item->sticky_lifetime = 1.0f;
    }
    item->owner = &thrower;
    for (int i = 0; i < in_flight; ++i) throw_one();
  }
  ~yard() {
    zv::thrown_item::clear_all_grenades();
    for (zv::entity_handle& h : item->pool->grenades) delete h.get();
    item->pool->grenades.clear();
  }

  void throw_one() {
    zv::vector3d d(uniform(-1, 1), uniform(0.5f, 1.5f), uniform(-1, 1));
    d.normalize();
    item->launch(d, uniform(4, 10), true, zv::vector3d(0, 1, 0));
  }
  // One frame of every grenade; the ones that went are thrown again. Answers the explosions.
  int frame() {
    for (zv::entity_handle& h : item->pool->grenades) {
      auto* g = static_cast<zv::grenade*>(h.get());
      if (g != nullptr && !g->inactive) g->frame_advance(dt);
    }
    // A blast sets off the volatile grenades near it too.
    int active = 0;
    for (zv::entity_handle& h : item->pool->grenades) active += static_cast<zv::grenade*>(h.get())->inactive ? 0 : 1;
    const int went = in_flight - active;
    for (int i = 0; i < went; ++i) throw_one();
    for (auto& c : crates) c->damage.get()->hit_points.value = 1000;
    return went;
  }

  zv::testing_support::scoped_instance<zv::entity_registry> registry;
  zv::testing_support::scoped_instance<zv::body_part_table> body_parts;
  zv::gfx_recorder gfx;
  zv::testing_support::fake_level level;
  zv::testing_support::fake_level::installed installed{level};
  zv::testing_support::fake_region_entry* room = nullptr;
  std::vector<std::unique_ptr<zv::entity>> crates;
  zv::entity thrower{zv::entity_id("THROWER"), zv::F1_VISIBLE};
  std::unique_ptr<zv::thrown_item> item;
  int in_flight;
};

void run(benchmark::State& state, bool sticky) {
  yard y(sticky, static_cast<int>(state.range(0)));
  // Warm-up: the pool, the shared query list and the explosion lists reach their sizes.
  for (int i = 0; i < 3000; ++i) y.frame();
  const uint64_t before = zv::mem_heap_calls();
  constexpr int counted = 120;
  for (int i = 0; i < counted; ++i) y.frame();
  const double heap = static_cast<double>(zv::mem_heap_calls() - before) / counted;
  int64_t explosions = 0;
  for (auto _ : state) explosions += y.frame();
  state.counters["frames"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["explosions_per_frame"] =
      static_cast<double>(explosions) / static_cast<double>(state.iterations() > 0 ? state.iterations() : 1);
  state.counters["heap_calls"] = heap;
  state.counters["pool"] = static_cast<double>(y.item->pool->grenades.size());
}

void BM_grenades_in_flight_fuse(benchmark::State& state) { run(state, false); }
void BM_grenades_in_flight_sticky_proximity(benchmark::State& state) { run(state, true); }

// One cluster bomb's burst: n sub-munitions launched from one blast in one frame, each taking an
// idle grenade of a pool that already holds n; all are put back (reset) between bursts, outside
// the timing. A throw finds its idle grenade at once, so the burst grows with n, not n squared.
void BM_mirv_burst(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  yard y(false, 0);
  auto bomblet = std::make_unique<zv::thrown_item>(zv::entity_id("BOMBLET"), 0u);
  bomblet->flags |= zv::thrown_item::TIMER;
  bomblet->owner = &y.thrower;
  y.item->mirv_item = bomblet.get();
  y.item->num_mirvs = n;
  const zv::vector3d at(0, 2, 0), up(0, 1, 0);
  // The first burst makes the grenades; the timed ones take them from the pool.
  y.item->spawn_mirvs(zv::grenade::FUSE, at, up, nullptr, at);
  zv::thrown_item::clear_all_grenades();
  for (auto _ : state) {
    y.item->spawn_mirvs(zv::grenade::FUSE, at, up, nullptr, at);
    state.PauseTiming();
    zv::thrown_item::clear_all_grenades();
    state.ResumeTiming();
  }
  state.counters["bursts"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["pool"] = static_cast<double>(bomblet->pool->grenades.size());
  for (zv::entity_handle& h : bomblet->pool->grenades) delete h.get();
  bomblet->pool->grenades.clear();
}

}  // namespace

// 64 is the case asked for; 16 and 256 show how a frame grows with the grenades in flight.
BENCHMARK(BM_grenades_in_flight_fuse)->Arg(16)->Arg(64)->Arg(256);
BENCHMARK(BM_grenades_in_flight_sticky_proximity)->Arg(16)->Arg(64)->Arg(256);
// 1024 is the most a thrown item's file may ask for.
BENCHMARK(BM_mirv_burst)->Arg(128)->Arg(1024);
