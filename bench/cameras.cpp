// The scripted camera's frame and the start of a scene animation.
//
// Camera: the scripted camera orbits the hall of the sample level (8 x 12, 3 high, walls with door
// openings in the level's box form) around a point near its west wall, 64 orbit points a turn at
// radii from 1 to 6, advanced once per point with collision off (the look-at alone) and on (the
// segment query and the sphere sweeps that keep it out of the walls). Beside it, the same camera as
// a game on GLM and Bullet would write it: the same orbit, a Bullet world of the same eight boxes,
// a closest-hit ray from the look target out past the camera pulling it 0.3 in front of a wall,
// then a closest-hit sweep of a 0.3 sphere along the same path stopping it short of contact, and
// glm::lookAt for the view; with collision off, glm::lookAt alone. The engine's queries run on the
// box world of world/testing over the same boxes. pulled_in is the share of frames in which the
// walls moved the camera, so the two are seen doing the same work.
// Scene: a scene of n participants (an image of a two-second walk each), started on its entities
// through the real animation player; each iteration starts it and then takes the animations off
// again (outside the timing). No packaged library starts a cast of scripted animations, so the
// sizes show how the start grows with the cast.

#include <benchmark/benchmark.h>
#include <btBulletCollisionCommon.h>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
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

struct box {
  vector3d lo, hi;
};
const box hall_boxes[] = {
    {{-20, -1, -20}, {20, 0, 20}},      // floor
    {{-20, 3, -20}, {20, 4, 20}},       // ceiling
    {{-4.5f, 0, -6}, {-4, 3, -1}},      // west wall, a door between z -1 and 1
    {{-4.5f, 0, 1}, {-4, 3, 6}},
    {{4, 0, -6}, {4.5f, 3, -1}},        // east wall
    {{4, 0, 1}, {4.5f, 3, 6}},
    {{-4.5f, 0, 6}, {4.5f, 3, 6.5f}},   // north and south walls
    {{-4.5f, 0, -6.5f}, {4.5f, 3, -6}},
};

void hall(testing_support::box_world& w) {
  for (const box& b : hall_boxes) w.add_box(b.lo, b.hi);
}

const vector3d orbit_centre(-2.5f, 1.5f, 0.0f);

// The scripted camera's orbit point of a step: 64 a turn, the radius growing by one each turn
// from 1 to 6.
vector3d step_orbit_point(int step) {
  const float radius = 1.0f + static_cast<float>((step / 64) % 6);
  const float azimuth = static_cast<float>(step % 64) * (6.2831853f / 64.0f);
  return orbit_centre + vector3d(radius * std::cos(azimuth), radius * std::sin(0.2f), radius * std::sin(azimuth));
}

void BM_scripted_camera_frame(benchmark::State& state) {
  testing_support::scoped_instance<entity_registry> registry;
  testing_support::box_world world;
  hall(world);
  testing_support::box_level::installed installed(world);
  quillo_camera cam(entity_id("QUILLO_CAM"), entity_flavor::QUILLO_CAMERA);
  cam.primary_region = world.entry();
  cam.camera_set_collide_with_world(state.range(0) != 0);
  int step = 0, pulled_in = 0;
  for (auto _ : state) {
    const float radius = 1.0f + static_cast<float>((step / 64) % 6);
    const float azimuth = static_cast<float>(step % 64) * (6.2831853f / 64.0f);
    cam.camera_orbit(orbit_centre, radius, azimuth, 0.2f);
    cam.valid = false;  // the game clears it before every update of the scripted camera
    cam.frame_advance(1.0f / 60.0f);
    benchmark::DoNotOptimize(cam.rel_po);
    if ((cam.rel_po.get_position() - step_orbit_point(step)).length2() > 1e-6f) ++pulled_in;
    ++step;
  }
  state.counters["pulled_in"] = benchmark::Counter(static_cast<double>(pulled_in) / static_cast<double>(state.iterations()));
  state.counters["sphere_tests_per_frame"] =
      benchmark::Counter(static_cast<double>(world.sweeps) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_scripted_camera_frame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The same walls in a Bullet collision world.
class bullet_hall {
public:
  bullet_hall() : dispatcher_(&configuration_), world_(&dispatcher_, &broadphase_, &configuration_) {
    for (const box& b : hall_boxes) {
      const vector3d half = (b.hi - b.lo) * 0.5f, mid = (b.hi + b.lo) * 0.5f;
      shapes_.push_back(std::make_unique<btBoxShape>(btVector3(half.x, half.y, half.z)));
      auto object = std::make_unique<btCollisionObject>();
      object->setCollisionShape(shapes_.back().get());
      object->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(mid.x, mid.y, mid.z)));
      world_.addCollisionObject(object.get());
      objects_.push_back(std::move(object));
    }
    world_.updateAabbs();
  }
  ~bullet_hall() {
    for (auto& o : objects_) world_.removeCollisionObject(o.get());
  }

  // Where the camera may stand on the way from target out to wanted.
  btVector3 keep_out(const btVector3& target, btVector3 wanted) {
    const btVector3 v = wanted - target;
    const btScalar length = v.length();
    if (length < 1e-5f) return wanted;
    const btVector3 reach = target + v * ((length + 0.3f) / length);
    btCollisionWorld::ClosestRayResultCallback ray(target, reach);
    world_.rayTest(target, reach, ray);
    if (ray.hasHit()) wanted = ray.m_hitPointWorld - v * (0.3f / length);
    btCollisionWorld::ClosestConvexResultCallback sweep(target, wanted);
    const btTransform from(btQuaternion::getIdentity(), target), to(btQuaternion::getIdentity(), wanted);
    world_.convexSweepTest(&sphere_, from, to, sweep);
    if (sweep.hasHit()) wanted = target.lerp(wanted, std::max<btScalar>(0.0f, sweep.m_closestHitFraction - 0.001f));
    return wanted;
  }

private:
  btDefaultCollisionConfiguration configuration_;
  btCollisionDispatcher dispatcher_;
  btDbvtBroadphase broadphase_;
  btCollisionWorld world_;
  btSphereShape sphere_{0.3f};
  std::vector<std::unique_ptr<btBoxShape>> shapes_;
  std::vector<std::unique_ptr<btCollisionObject>> objects_;
};

void BM_glm_bullet_camera_frame(benchmark::State& state) {
  bullet_hall walls;
  const bool collide = state.range(0) != 0;
  const glm::vec3 target(orbit_centre.x, orbit_centre.y, orbit_centre.z);
  int step = 0, pulled_in = 0;
  for (auto _ : state) {
    const vector3d p = step_orbit_point(step);
    glm::vec3 eye(p.x, p.y, p.z);
    if (collide) {
      const btVector3 kept = walls.keep_out(btVector3(target.x, target.y, target.z), btVector3(eye.x, eye.y, eye.z));
      eye = glm::vec3(kept.x(), kept.y(), kept.z());
    }
    glm::mat4 view = glm::lookAt(eye, target, glm::vec3(0.0f, 1.0f, 0.0f));
    benchmark::DoNotOptimize(view);
    if ((vector3d(eye.x, eye.y, eye.z) - p).length2() > 1e-6f) ++pulled_in;
    ++step;
  }
  state.counters["pulled_in"] = benchmark::Counter(static_cast<double>(pulled_in) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_glm_bullet_camera_frame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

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
BENCHMARK(BM_scene_start)->Arg(1)->Arg(10)->Arg(40)->Arg(160)->Unit(benchmark::kMicrosecond);

}  // namespace
