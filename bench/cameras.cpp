// The scripted camera's frame and the start of a scene animation, in microseconds. No packaged
// library does this camera work, so the figures stand alone.
//
// Camera: the scripted camera orbits the hall of the sample level (8 x 12, 3 high, walls with door
// openings in the level's box form) around a point near its west wall, 64 orbit points a turn at
// radii from 1 to 6, advanced once per point with collision off (the look-at alone) and on (the
// segment query and the sphere sweeps that keep it out of the walls).
// Scene: a scene of n participants (an image of a two-second walk each), started on its entities
// through the real animation player; each iteration starts it and then takes the animations off
// again (outside the timing).

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/testing/scoped_install.h"
#include "entity/base/body_part_table.h"
#include "entity/base/entity.h"
#include "entity/base/frame_services.h"
#include "hwl/graphics/testing/gfx_recorder.h"
#include "tools/anmx/anmx_writer.h"
#include "tools/anmx/snmx_writer.h"
#include "visual/anim/anim_services.h"
#include "visual/camera/cameras.h"
#include "visual/scene/scene_anim.h"
#include "world/dynamics/world_dynamics_system.h"
#include "world/testing/box_world.h"
#include "world/world_hooks.h"

namespace {

using namespace zv;

void hall(testing_support::box_world& w) {
  w.add_box(vector3d(-20, -1, -20), vector3d(20, 0, 20));     // floor
  w.add_box(vector3d(-20, 3, -20), vector3d(20, 4, 20));      // ceiling
  w.add_box(vector3d(-4.5f, 0, -6), vector3d(-4, 3, -1));     // west wall, a door between z -1 and 1
  w.add_box(vector3d(-4.5f, 0, 1), vector3d(-4, 3, 6));
  w.add_box(vector3d(4, 0, -6), vector3d(4.5f, 3, -1));       // east wall
  w.add_box(vector3d(4, 0, 1), vector3d(4.5f, 3, 6));
  w.add_box(vector3d(-4.5f, 0, 6), vector3d(4.5f, 3, 6.5f));  // north and south walls
  w.add_box(vector3d(-4.5f, 0, -6.5f), vector3d(4.5f, 3, -6));
}

void BM_scripted_camera_frame(benchmark::State& state) {
  testing_support::scoped_instance<entity_registry> registry;
  testing_support::box_world world;
  hall(world);
  testing_support::box_level::installed installed(world);
  quillo_camera cam(entity_id("QUILLO_CAM"), entity_flavor::QUILLO_CAMERA);
  cam.primary_region = world.entry();
  cam.camera_set_collide_with_world(state.range(0) != 0);
  const vector3d centre(-2.5f, 1.5f, 0.0f);
  int step = 0;
  for (auto _ : state) {
    const float radius = 1.0f + static_cast<float>((step / 64) % 6);
    const float azimuth = static_cast<float>(step % 64) * (6.2831853f / 64.0f);
    cam.camera_orbit(centre, radius, azimuth, 0.2f);
    cam.valid = false;  // the game clears it before every update of the scripted camera
    cam.frame_advance(1.0f / 60.0f);
    benchmark::DoNotOptimize(cam.rel_po);
    ++step;
  }
  state.counters["sphere_tests_per_frame"] =
      benchmark::Counter(static_cast<double>(world.sweeps) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_scripted_camera_frame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

tools::anmx_description walk() {
  tools::anmx_description d;
  d.length = 2.0f;
  const int r = d.add_root("");
  d.node(r).has_prs = true;
  d.node(r).relative = true;
  d.node(r).positions = {{0.0f, 0, 0, 0}, {2.0f, 0, 0, 3}};
  return d;
}

void BM_scene_start(benchmark::State& state) {
  testing_support::scoped_instance<entity_registry> registry;
  testing_support::scoped_instance<body_part_table> parts;
  gfx_recorder gfx;
  gfx.install();
  install_anim_services();
  install_entity_frame_services();
  world_hooks hooks = get_world_hooks();
  hooks.remove_anim = [](entity_anim* a) { world_dynamics_system::instance->remove_anim(a); };
  set_world_hooks(hooks);
  auto world = std::make_unique<world_dynamics_system>();
  const int n = static_cast<int>(state.range(0));
  std::vector<std::unique_ptr<entity>> cast;
  tools::snmx_description d;
  const std::string image = tools::anmx_bytes(walk());
  for (int i = 0; i < n; ++i) {
    const std::string name = "EXTRA_" + std::to_string(i);
    cast.push_back(std::make_unique<entity>(entity_id(name.c_str()), entity_flavor::ENTITY, 0u));
    d.entries.push_back({name, image, {}});
  }
  const std::string bytes = tools::snmx_bytes(d);
  scene_anim scene;
  scene.parse(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()), pooled_string("bench"));
  node_vector<entity*> driven;
  driven.reserve(static_cast<size_t>(n));
  for (auto _ : state) {
    driven.clear();
    scene.play(driven, 0);
    benchmark::DoNotOptimize(driven.data());
    state.PauseTiming();
    for (auto& e : cast) e->kill_anim(ANIM_SCENE);
    state.ResumeTiming();
  }
  for (auto& e : cast) e->remove_from_world();
  world.reset();
}
BENCHMARK(BM_scene_start)->Arg(1)->Arg(10)->Arg(40)->Unit(benchmark::kMicrosecond);

}  // namespace
