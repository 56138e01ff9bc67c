// The world frame against the number of entities: N entities spread over 25 regions, a tenth of
// them also in the always-active list and every one filed in two regions' per-frame lists (so the
// visit stamp has work), a third of them active ENTITY kinds (collected for the full update), the
// rest markers and static scenery that only age. Each iteration is one world frame; items are
// entities, so the rate reads as entities per second of frame time. The layers the frame calls
// (AI, triggers, the collision pass) are empty stand-ins: this measures the frame's own walk.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "core/base/random.h"
#include "core/testing/scoped_install.h"
#include "entity/base/entity.h"
#include "entity/base/entity_id.h"
#include "hwl/graphics/testing/gfx_recorder.h"
#include "world/dynamics/world_dynamics_system.h"
#include "world/testing/fake_level.h"

namespace {

using namespace zv;

constexpr int region_count = 25;

struct level_of_entities {
  explicit level_of_entities(int n) {
    gfx.install();
    for (int r = 0; r < region_count; ++r) {
      const float x = static_cast<float>(r) * 10.0f;
      entries.push_back(level.add_region("R" + std::to_string(r), vector3d(x, -5, -5), vector3d(x + 10, 5, 5)));
    }
    world = std::make_unique<world_dynamics_system>();
    world->level_space = &level;
    zv_srand(11);
    for (int i = 0; i < n; ++i) {
      entity_flavor kind = entity_flavor::ENTITY;
      uint32_t flags = F1_VISIBLE;
      if (i % 3 == 0) {
        flags |= F1_ACTIVE;
      } else if (i % 3 == 1) {
        kind = entity_flavor::MARKER;
      }
      auto* e = new entity(entity_id(), kind, flags);
      world->add_entity_to_list(e);
      const int r = zv_rand() % region_count;
      level.region(entries[static_cast<size_t>(r)])->frame_entities.push_back(e);
      level.region(entries[static_cast<size_t>((r + 1) % region_count)])->frame_entities.push_back(e);
      if (i % 10 == 0) world->add_always_active_entity(e);
    }
  }
  ~level_of_entities() {
    world.reset();
    level_world::instance = nullptr;
  }

  gfx_recorder gfx;
  testing_support::fake_level level;
  std::vector<testing_support::fake_region_entry*> entries;
  std::unique_ptr<world_dynamics_system> world;
};

void world_frame(benchmark::State& state) {
  level_of_entities setup(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    setup.world->frame_advance(1.0f / 60.0f);
    benchmark::DoNotOptimize(setup.world->active_this_frame.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.counters["collected"] = static_cast<double>(setup.world->active_this_frame.size());
}
BENCHMARK(world_frame)->Arg(200)->Arg(500)->Arg(1000)->Arg(5000);

}  // namespace
