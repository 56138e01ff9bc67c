// The world frame against the number of entities: N entities spread over 25 regions, a tenth of
// them also in the always-active list and every one filed in two regions' per-frame lists (so the
// visit stamp has work), a third of them active ENTITY kinds with a body at rest (collected for the
// full update: each runs its own frame step, its body's step and its region update, as the program
// installs them), the rest markers and static scenery that only age. Each iteration is one world
// frame; items are entities, so the rate reads as entities per second of frame time. The layers
// the frame calls beyond the entities (AI, triggers) are empty stand-ins, and no entity has
// collision geometry, so the collision pass has nothing to do: this measures the frame's walk and
// the entities' own steps. The entities are made in no order of their regions, as a level's scene
// file makes them; world_frame_entities_in_walk_order makes the same level region by region, so
// the walk meets them in memory order: the two side by side tell what the memory layout costs.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/base/random.h"
#include "core/testing/scoped_install.h"
#include "entity/base/entity.h"
#include "entity/base/entity_id.h"
#include "entity/entity_services.h"
#include "entity/physics/physical_interface.h"
#include "hwl/graphics/testing/gfx_recorder.h"
#include "world/dynamics/world_dynamics_system.h"
#include "world/testing/fake_level.h"

namespace {

using namespace zv;

constexpr int region_count = 25;

struct level_of_entities {
  // in_walk_order: the entities are made region by region, so that the frame's walk over the
  // region lists meets them in the order they lie in memory.
  level_of_entities(int n, bool in_walk_order) {
    gfx.install();
    // The program's entity frame entries: each collected entity's own step, its position kept.
    entity_services s = saved_services;
    s.frame_advance = [](entity* e, float dt) { e->frame_advance(dt); };
    s.record_last_position = [](entity* e) { e->update_last_po(); };
    set_entity_services(s);
    for (int r = 0; r < region_count; ++r) {
      const float x = static_cast<float>(r) * 10.0f;
      entries.push_back(level.add_region("R" + std::to_string(r), vector3d(x, -5, -5), vector3d(x + 10, 5, 5)));
    }
    world = std::make_unique<world_dynamics_system>();
    world->level_space = &level;
    zv_srand(11);
    std::vector<int> region_of(static_cast<size_t>(n));
    for (int& r : region_of) r = zv_rand() % region_count;
    std::vector<int> order(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) order[static_cast<size_t>(i)] = i;
    if (in_walk_order) {
      std::stable_sort(order.begin(), order.end(),
                       [&](int a, int b) { return region_of[static_cast<size_t>(a)] < region_of[static_cast<size_t>(b)]; });
    }
    for (int i : order) {
      entity_flavor kind = entity_flavor::ENTITY;
      uint32_t flags = F1_VISIBLE;
      if (i % 3 == 0) {
        flags |= F1_ACTIVE;
      } else if (i % 3 == 1) {
        kind = entity_flavor::MARKER;
      }
      const int r = region_of[static_cast<size_t>(i)];
      auto* e = new entity(entity_id(), kind, flags);
      e->set_rel_position(vector3d(static_cast<float>(r) * 10.0f + 5.0f, 0.0f, 0.0f));
      if (i % 3 == 0) {
        physical_interface& body = make_file_physical_interface(*e);
        body.flags &= ~physical_interface::GRAVITY;  // nothing pulls it: it stays at rest in its region
      }
      world->add_entity_to_list(e);
      level.region(entries[static_cast<size_t>(r)])->frame_entities.push_back(e);
      level.region(entries[static_cast<size_t>((r + 1) % region_count)])->frame_entities.push_back(e);
      if (i % 10 == 0) world->add_always_active_entity(e);
    }
    // The first frame files every body in its region (the level load's part): measured are the
    // frames after.
    world->frame_advance(1.0f / 60.0f);
  }
  ~level_of_entities() {
    world.reset();
    level_world::instance = nullptr;
    set_entity_services(saved_services);
  }

  entity_services saved_services = get_entity_services();
  gfx_recorder gfx;
  testing_support::fake_level level;
  std::vector<testing_support::fake_region_entry*> entries;
  std::unique_ptr<world_dynamics_system> world;
};

void run_frames(benchmark::State& state, bool in_walk_order) {
  level_of_entities setup(static_cast<int>(state.range(0)), in_walk_order);
  for (auto _ : state) {
    setup.world->frame_advance(1.0f / 60.0f);
    benchmark::DoNotOptimize(setup.world->active_this_frame.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.counters["collected"] = static_cast<double>(setup.world->active_this_frame.size());
}

void world_frame(benchmark::State& state) { run_frames(state, false); }
BENCHMARK(world_frame)->Arg(200)->Arg(1000)->Arg(5000)->Arg(20000)->Arg(50000);

// The same level with its entities laid out in the walk's order: what a denser walk could gain.
void world_frame_entities_in_walk_order(benchmark::State& state) { run_frames(state, true); }
BENCHMARK(world_frame_entities_in_walk_order)->Arg(200)->Arg(1000)->Arg(5000)->Arg(20000)->Arg(50000);

}  // namespace
