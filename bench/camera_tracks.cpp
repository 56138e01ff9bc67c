// The chase camera's track solving, once per frame: the hero walks along a track 4 in front of it
// at 0.1 a frame (6 units a second) and the camera's point slides after him. Two tracks: a straight
// edge 100 long, and a zigzag spline of 101 nodes a unit apart along x whose nodes alternate 0.3 to
// either side, so that the distance error changes sign at every bend inside the search window (the
// oscillating worst case: the solve takes both halves at each change). Each runs with the track's
// search distance 1 (the default), 5 and 20. evaluations_per_frame counts the track points one
// follow_track weighs (the two samples, every middle the solve takes, the edges tried at an end).

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "core/testing/scoped_install.h"
#include "entity/base/entity.h"
#include "entity/base/entity_id.h"
#include "hero/camera/chase_camera.h"
#include "world/paths/path_graph.h"
#include "world/testing/box_world.h"

namespace {

using namespace zv;

std::unique_ptr<path_graph> make_track(bool zigzag, float search_distance) {
  auto g = std::make_unique<path_graph>();
  g->name = pooled_string("TRACK");
  g->track = new camera_track;
  g->track->xz_distance = 4.0f;
  g->track->y_distance = -1.0f;
  g->track->detach_min_distance_sq = 0.0f;
  g->track->detach_max_distance_sq = 1e6f;
  g->track->search_distance = search_distance;
  if (!zigzag) {
    g->add_node(vector3d(-50.0f, 1.6f, -4.0f), 0);
    g->add_node(vector3d(50.0f, 1.6f, -4.0f), 0);
    g->add_edge(g->nodes[0], g->nodes[1], 0, 1.0f);
    return g;
  }
  std::vector<int32_t> numbers;
  for (int i = 0; i <= 100; ++i) {
    g->add_node(vector3d(static_cast<float>(i - 50), 1.6f, -4.0f + ((i & 1) != 0 ? 0.3f : -0.3f)), 0);
    numbers.push_back(i);
  }
  g->add_spline_edge(static_cast<int32_t>(numbers.size()), numbers.data(), 0, 1.0f);
  return g;
}

void BM_track_solve(benchmark::State& state) {
  const bool zigzag = state.range(0) != 0;
  const float search = static_cast<float>(state.range(1));
  testing_support::scoped_instance<entity_registry> registry;
  // A floor under it all, so the track's nodes lie in the world.
  testing_support::box_world world;
  world.add_box(vector3d(-60.0f, -1.0f, -20.0f), vector3d(60.0f, 0.0f, 20.0f));
  testing_support::box_level::installed installed(world);
  entity hero(entity_id("HERO"), entity_flavor::ENTITY, 0u);
  chase_camera cam(entity_id("CHASE_CAM"), &hero);
  auto track = make_track(zigzag, search);
  cam.set_mode_track(0.0f, track.get(), true);
  cam.track_distance2 = 16.0f;
  cam.distance = 4.0f;
  float x = -40.0f;
  int64_t evaluations = 0;
  for (auto _ : state) {
    x = x >= 40.0f ? -40.0f : x + 0.1f;
    if (x == -40.0f) cam.track_position = 10.0f;  // back to the walk's start
    cam.target_point = vector3d(x, 1.6f, 0.0f);
    benchmark::DoNotOptimize(cam.follow_track());
    evaluations += cam.track_evaluations;
  }
  state.counters["evaluations_per_frame"] =
      benchmark::Counter(static_cast<double>(evaluations) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_track_solve)->ArgsProduct({{0, 1}, {1, 5, 20}})->Unit(benchmark::kNanosecond);

}  // namespace
