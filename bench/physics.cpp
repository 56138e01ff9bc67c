// The physics of a world frame: capsule bodies dropped from up to 6 units onto the floor of a box
// world (a floor and a grid of 7 x 7 pillars over 70 x 70 units for 1 000 bodies, the area growing
// with the count so that the crowd stays as dense), where they walk along a slowly turning
// heading at 2 units per second as a locomotion would (through the capsule solver), sliding along
// the pillars and pushing one another apart. Each iteration is one frame at 1/60 s (gravity, every
// body's step, the floor update, the pairs of bodies that touch found by a sweep along x and
// resolved, the horizontal stop), 600 frames per run, at 250, 1 000 and 4 000 bodies.
//
// BM_physics_frame is the whole frame. BM_physics_frame_without_solver runs the same bodies with
// their collisions off, so the solver only moves them and no pair is tested: the difference
// between the two is the solver's and the pairs' share. Counters: sweeps and segment queries of the
// box world per frame, pairs that touched per frame, bodies standing at the end.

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

constexpr int frames = 600;
constexpr float dt = 1.0f / 60.0f;

float unit() { return zv::zv_rand_unit(); }

struct walking_bodies {
  walking_bodies(bool solve, int body_count) : running(level) {
    zv::zv_srand(13);
    level.set_frame_step(dt);
    level.add_half_space(vector3d(0, 1, 0), 0.0f);
    // 70 units a side for 1 000 bodies; always 7 x 7 pillars, since the box world tests every solid
    // for every query.
    const float side = 70.0f * std::sqrt(static_cast<float>(body_count) / 1000.0f);
    const float spacing = side / 7.0f;
    for (int i = 0; i < 7; ++i)
      for (int k = 0; k < 7; ++k) {
        const float x = -side / 2 + spacing * (static_cast<float>(i) + 0.5f);
        const float z = -side / 2 + spacing * (static_cast<float>(k) + 0.5f);
        level.add_box({x - 1, 0, z - 1}, {x + 1, 3, z + 1});
      }
    while (static_cast<int>(all.size()) < body_count) {
      const vector3d p(side * unit() - side / 2, 1.0f + 5.0f * unit(), side * unit() - side / 2);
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
    touched += zv::testing_support::run_physics_frame(bodies, dt, true);
  }

  box_world level;
  box_world::installed running;
  std::vector<std::unique_ptr<entity>> all;
  std::vector<entity*> bodies;
  std::vector<float> heading;
  long touched = 0;
};

void run(benchmark::State& state, bool solve) {
  const int body_count = static_cast<int>(state.range(0));
  walking_bodies w(solve, body_count);
  for (auto _ : state) w.frame();
  int standing = 0;
  for (entity* e : w.bodies) standing += e->physical.get()->on_floor ? 1 : 0;
  const double n = static_cast<double>(state.iterations());
  state.counters["sweeps_per_frame"] = static_cast<double>(w.level.sweeps) / n;
  state.counters["segments_per_frame"] = static_cast<double>(w.level.segment_queries) / n;
  state.counters["pairs_per_frame"] = static_cast<double>(w.touched) / n;
  state.counters["standing"] = standing;
  state.SetItemsProcessed(state.iterations() * body_count);
}

void BM_physics_frame(benchmark::State& state) { run(state, true); }
BENCHMARK(BM_physics_frame)->Arg(250)->Arg(1000)->Arg(4000)->Iterations(frames)->Unit(benchmark::kMillisecond);

void BM_physics_frame_without_solver(benchmark::State& state) { run(state, false); }
BENCHMARK(BM_physics_frame_without_solver)->Arg(250)->Arg(1000)->Arg(4000)->Iterations(frames)->Unit(benchmark::kMillisecond);

}  // namespace
