// The chase camera's view collision, once per frame, in three scenes: the open (a floor only), a
// wall 2 behind the hero, and a one-unit corridor (walls 0.5 to either side and a ceiling 1 above
// the floor, the hero crouched in it, so the side and up probes touch on every step). The focus is
// the hero's aim point, the wanted position the NORMAL camera's 3.5 behind and 0.6 above it. Each
// scene runs with 0, 64 and 512 further boxes scattered away from the view (the level's clutter),
// to show how a query's cost grows with the level. queries_per_frame counts the line queries of
// one frame (1 along the view, then 4 side probes a step, at most 20 steps).
//
// Beside it, the same frame as a game on Bullet would write it: the same boxes as triangles in a
// btBvhTriangleMeshShape, and one btCollisionWorld::convexSweepTest of a 0.1 sphere from the focus
// to the wanted position, the camera stopping at the first contact. The engine's queries run on
// the box world of world/testing over the same boxes (every box in a list), below the in-level
// cost: the benchmark's names say so. The Bullet sweep is not the same work (one sphere sweep
// against the camera's line and side probes): a floor, not a rival.

#include <benchmark/benchmark.h>
#include <btBulletCollisionCommon.h>

#include <memory>
#include <vector>

#include "core/testing/scoped_install.h"
#include "entity/base/entity.h"
#include "entity/base/entity_id.h"
#include "hero/camera/chase_camera.h"
#include "world/testing/box_world.h"

namespace {

using namespace zv;

struct box {
  vector3d lo, hi;
};

// Scene 0 open, 1 wall behind, 2 corridor; then clutter boxes far to the side.
std::vector<box> scene_boxes(int scene, int clutter) {
  std::vector<box> boxes = {{{-30.0f, -1.0f, -30.0f}, {30.0f, 0.0f, 30.0f}}};
  if (scene == 1) boxes.push_back({{-5.0f, 0.0f, -2.5f}, {5.0f, 4.0f, -2.0f}});
  if (scene == 2) {
    boxes.push_back({{-1.5f, 0.0f, -10.0f}, {-0.5f, 1.0f, 10.0f}});
    boxes.push_back({{0.5f, 0.0f, -10.0f}, {1.5f, 1.0f, 10.0f}});
    boxes.push_back({{-1.5f, 1.0f, -10.0f}, {1.5f, 2.0f, 10.0f}});
  }
  for (int i = 0; i < clutter; ++i) {
    const float x = 8.0f + static_cast<float>(i % 16) * 1.5f, z = -12.0f + static_cast<float>(i / 16) * 1.5f;
    boxes.push_back({{x, 0.0f, z}, {x + 0.5f, 2.0f, z + 0.5f}});
  }
  return boxes;
}

vector3d focus_of(int scene) { return scene == 2 ? vector3d(0.0f, 0.4f, 0.0f) : vector3d(0.0f, 1.0f, 0.0f); }
vector3d wanted_of(int scene) { return focus_of(scene) + vector3d(0.0f, 0.5375f, -3.5f); }

void BM_box_world_view_collision(benchmark::State& state) {
  const int scene = static_cast<int>(state.range(0));
  testing_support::scoped_instance<entity_registry> registry;
  testing_support::box_world world;
  for (const box& b : scene_boxes(scene, static_cast<int>(state.range(1)))) world.add_box(b.lo, b.hi);
  testing_support::box_level::installed installed(world);
  entity hero(entity_id("HERO"), entity_flavor::ENTITY, 0u);
  chase_camera cam(entity_id("CHASE_CAM"), &hero);
  cam.primary_region = world.entry();
  cam.focus_point = focus_of(scene);
  int64_t queries = 0, moved = 0;
  for (auto _ : state) {
    world.queries.clear();  // the double's record of queries, kept from growing
    vector3d p = wanted_of(scene);
    cam.collide(p);
    benchmark::DoNotOptimize(p);
    queries += cam.collision_queries;
    if ((p - wanted_of(scene)).length2() > 1e-6f) ++moved;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["queries_per_frame"] = benchmark::Counter(static_cast<double>(queries) / n);
  state.counters["moved"] = benchmark::Counter(static_cast<double>(moved) / n);
}
BENCHMARK(BM_box_world_view_collision)->ArgsProduct({{0, 1, 2}, {0, 64, 512}})->Unit(benchmark::kNanosecond);

// The same boxes as one triangle mesh in a Bullet collision world.
class bullet_scene {
public:
  explicit bullet_scene(const std::vector<box>& boxes)
      : dispatcher_(&configuration_), world_(&dispatcher_, &broadphase_, &configuration_) {
    for (const box& b : boxes) add_box(b);
    shape_ = std::make_unique<btBvhTriangleMeshShape>(&mesh_, true);
    object_.setCollisionShape(shape_.get());
    world_.addCollisionObject(&object_);
    world_.updateAabbs();
  }
  ~bullet_scene() { world_.removeCollisionObject(&object_); }

  // Where the camera stands: the first contact of the sphere on its way out from the focus.
  btVector3 sweep(const btVector3& focus, const btVector3& wanted) {
    btCollisionWorld::ClosestConvexResultCallback hit(focus, wanted);
    const btTransform from(btQuaternion::getIdentity(), focus), to(btQuaternion::getIdentity(), wanted);
    world_.convexSweepTest(&sphere_, from, to, hit);
    return hit.hasHit() ? focus.lerp(wanted, hit.m_closestHitFraction) : wanted;
  }

private:
  void add_box(const box& b) {
    const btVector3 c[8] = {{b.lo.x, b.lo.y, b.lo.z}, {b.hi.x, b.lo.y, b.lo.z}, {b.hi.x, b.hi.y, b.lo.z},
                            {b.lo.x, b.hi.y, b.lo.z}, {b.lo.x, b.lo.y, b.hi.z}, {b.hi.x, b.lo.y, b.hi.z},
                            {b.hi.x, b.hi.y, b.hi.z}, {b.lo.x, b.hi.y, b.hi.z}};
    const int faces[6][4] = {{0, 1, 2, 3}, {5, 4, 7, 6}, {4, 0, 3, 7}, {1, 5, 6, 2}, {3, 2, 6, 7}, {4, 5, 1, 0}};
    for (const auto& f : faces) {
      mesh_.addTriangle(c[f[0]], c[f[1]], c[f[2]]);
      mesh_.addTriangle(c[f[0]], c[f[2]], c[f[3]]);
    }
  }

  btDefaultCollisionConfiguration configuration_;
  btCollisionDispatcher dispatcher_;
  btDbvtBroadphase broadphase_;
  btCollisionWorld world_;
  btTriangleMesh mesh_;
  std::unique_ptr<btBvhTriangleMeshShape> shape_;
  btCollisionObject object_;
  btSphereShape sphere_{0.1f};
};

void BM_bullet_sphere_sweep_same_boxes(benchmark::State& state) {
  const int scene = static_cast<int>(state.range(0));
  bullet_scene walls(scene_boxes(scene, static_cast<int>(state.range(1))));
  const vector3d f = focus_of(scene), w = wanted_of(scene);
  const btVector3 focus(f.x, f.y, f.z), wanted(w.x, w.y, w.z);
  int64_t moved = 0;
  for (auto _ : state) {
    const btVector3 p = walls.sweep(focus, wanted);
    benchmark::DoNotOptimize(p);
    if ((p - wanted).length2() > 1e-6f) ++moved;
  }
  state.counters["moved"] = benchmark::Counter(static_cast<double>(moved) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_bullet_sphere_sweep_same_boxes)->ArgsProduct({{0, 1, 2}, {0, 64, 512}})->Unit(benchmark::kNanosecond);

}  // namespace
