// The physics of a world frame: 1 000 capsule bodies dropped from up to 6 units onto the floor of a
// box world (a floor and a 7 x 7 grid of pillars over 70 x 70 units), where they walk along a slowly
// turning heading at 2 units per second as a locomotion would (through the capsule solver), sliding
// along the pillars they meet. Each iteration is one frame at 1/60 s (gravity, every body's step,
// the floor update, the horizontal stop), 600 frames per run.
//
// BM_physics_frame is the whole frame. BM_physics_frame_without_solver runs the same bodies with
// their collisions off, so the solver only moves them: the difference between the two is the
// solver's share (the walk, the steps and the landings all go through it). Counters: sweeps and
// segment queries of the box world per frame, bodies standing at the end.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "core/base/random.h"
#include "entity/base/entity.h"
#include "entity/physics/physical_interface.h"
#include "entity/physics/testing/physics_frame.h"
#include "world/testing/box_world.h"

namespace {

using zv::entity;
using zv::entity_id;
using zv::physical_interface;
using zv::vector3d;
using zv::testing_support::box_world;

constexpr int body_count = 1000;
constexpr int frames = 600;
constexpr float dt = 1.0f / 60.0f;

float unit() { return zv::zv_rand_unit(); }

struct walking_bodies {
  explicit walking_bodies(bool solve) : running(level) {
    zv::zv_srand(13);
    level.set_frame_step(dt);
    level.add_half_space(vector3d(0, 1, 0), 0.0f);
    for (int i = 0; i < 7; ++i)
      for (int k = 0; k < 7; ++k) {
        const float x = -30.0f + 10.0f * static_cast<float>(i), z = -30.0f + 10.0f * static_cast<float>(k);
        level.add_box({x - 1, 0, z - 1}, {x + 1, 3, z + 1});
      }
    while (static_cast<int>(all.size()) < body_count) {
      const vector3d p(70.0f * unit() - 35.0f, 1.0f + 5.0f * unit(), 70.0f * unit() - 35.0f);
      if (level.find_region_entry(p) == nullptr || level.find_region_entry(p + vector3d(0, 1.5f, 0)) == nullptr)
        continue;
      all.push_back(std::make_unique<entity>(entity_id(), zv::F1_COLLISIONS | zv::F1_OBJECT_COLLISION | zv::F1_MOVES |
                                                              zv::F1_VISIBLE | zv::F1_ACTIVE));
      entity& e = *all.back();
      e.set_rel_position(p);
      e.get_extension().geometry = new zv::testing_support::placed_capsule(&e, {0, 0.3f, 0}, {0, 1.5f, 0}, 0.3f);
      e.update_colgeom_po(nullptr);
      if (!solve) e.enable_collisions(false, false);
      physical_interface& b = zv::create_physical_interface(e);
      b.mass = 1.0f;
      b.flags |= physical_interface::ENABLED | physical_interface::GRAVITY;
      bodies.push_back(&e);
      heading.push_back(6.2831855f * unit());
    }
  }

  void frame() {
    for (size_t i = 0; i < bodies.size(); ++i) {
      physical_interface& b = *bodies[i]->physical.get();
      if (!b.on_floor) continue;
      heading[i] += 0.5f * dt;
      vector3d step(std::sin(heading[i]) * 2.0f * dt, 0.0f, std::cos(heading[i]) * 2.0f * dt);
      b.collide(step, false);
    }
    zv::testing_support::run_physics_frame(bodies, dt);
  }

  box_world level;
  box_world::installed running;
  std::vector<std::unique_ptr<entity>> all;
  std::vector<entity*> bodies;
  std::vector<float> heading;
};

void run(benchmark::State& state, bool solve) {
  walking_bodies w(solve);
  for (auto _ : state) w.frame();
  int standing = 0;
  for (entity* e : w.bodies) standing += e->physical.get()->on_floor ? 1 : 0;
  const double n = static_cast<double>(state.iterations());
  state.counters["sweeps_per_frame"] = static_cast<double>(w.level.sweeps) / n;
  state.counters["segments_per_frame"] = static_cast<double>(w.level.segment_queries) / n;
  state.counters["standing"] = standing;
  state.SetItemsProcessed(state.iterations() * body_count);
}

void BM_physics_frame(benchmark::State& state) { run(state, true); }
BENCHMARK(BM_physics_frame)->Iterations(frames)->Unit(benchmark::kMillisecond);

void BM_physics_frame_without_solver(benchmark::State& state) { run(state, false); }
BENCHMARK(BM_physics_frame_without_solver)->Iterations(frames)->Unit(benchmark::kMillisecond);

}  // namespace
