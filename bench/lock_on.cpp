// The hero goal's lock-on aids, per frame.
//
// A box world with a floor and the hero (the real goal, type ZELVANX, his eye seeing all round to
// 50, his chase camera behind him looking +z) among N enemies (10, 50, 200) spread on a ring 2 to
// 40 units away.
//
// The flick: locked on the first enemy with the camera stick held right; one iteration resets the
// lock and the switch delay and runs one lock-on update, which scores every known enemy by
// c / distance from the lock target. heap_per_call counts heap blocks per update after warm-up.
//
// The free-look reticle: the camera in FREE_LOOK; one iteration runs the zip probe along the view
// (40 units) with its anchor fit and cost test: in open sky (no hit), and with a wall 20 ahead
// (a hit that the anchor fit checks). No peer library does these: the figures stand alone.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/hero_goal_stage.h"
#include "core/base/memory.h"
#include "entity/base/entity.h"
#include "hero/camera/chase_camera.h"
#include "hero/goal/zelvan_ai_goal.h"
#include "hwl/input/testing/scripted_input.h"

namespace {

using namespace zv;

class target_level {
public:
  explicit target_level(int count, float max_distance = 40.0f) {
    stage.see_all_round();
    for (int i = 0; i < count; ++i) {
      const float r = max_distance < 40.0f ? 0.5f + (max_distance - 0.5f) * static_cast<float>(i % 11) / 10.0f
                                           : 2.0f + 38.0f * static_cast<float>(i % 17) / 16.0f;
      stage.add_enemy("ENEMY_" + std::to_string(i), bench::ring_point(i, r, 1.0f + (i % 3)));
    }
    camera = new chase_camera(entity_id("CAM"), hero);
    stage.keep(camera);
    stage.world->hero_cameras[0] = camera;
    goal->lock_use_los = 0;
    goal->update(0.0f);
  }

private:
  bench::hero_goal_stage stage{"lock_on", {.queries_ask_level = true, .hero_capsule = true}};

public:
  zelvan_ai_goal* goal = stage.goal;
  entity* hero = stage.hero;
  chase_camera* camera = nullptr;
  std::vector<entity*>& enemies = stage.enemies;
  testing_support::box_world& level = stage.level;
};

void BM_lock_on_flick(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  testing::scripted_input_manager input;
  testing::scoped_input_manager installed(&input);
  target_level level(count);
  zelvan_ai_goal& g = *level.goal;
  entity* first = level.enemies.front();
  g.set_lock_on(true, first);
  input.set_state(197, 1.0f);  // the camera stick held right
  auto flick = [&] {
    g.owner->threat.target = entity_handle(first);
    g.lock_switch_delay = 0.0f;
    g.update_lock_on(1.0f / 60.0f);
  };
  for (int i = 0; i < 20; ++i) flick();
  const uint64_t heap = mem_heap_calls();
  int64_t calls = 0;
  for (auto _ : state) {
    flick();
    ++calls;
  }
  state.counters["heap_per_call"] = static_cast<double>(mem_heap_calls() - heap) / static_cast<double>(calls);
  state.SetLabel(g.owner->get_target() != first ? "switched" : "kept");
}
BENCHMARK(BM_lock_on_flick)->Arg(10)->Arg(50)->Arg(200)->Unit(benchmark::kNanosecond);

void BM_free_look_reticle(benchmark::State& state) {
  const bool wall = state.range(0) != 0;
  target_level level(10);
  if (wall) level.level.add_box(vector3d(-50, 0, 21), vector3d(50, 30, 22));
  zelvan_ai_goal& g = *level.goal;
  level.camera->override_active = true;
  level.camera->override_mode = chase_camera_mode::FREE_LOOK;
  level.camera->look_direction = vector3d(0, 0, 1);
  for (int i = 0; i < 20; ++i) g.update_zip_reticle(1.0f / 60.0f);
  const uint64_t heap = mem_heap_calls();
  int64_t calls = 0;
  for (auto _ : state) {
    g.update_zip_reticle(1.0f / 60.0f);
    ++calls;
  }
  state.counters["heap_per_call"] = static_cast<double>(mem_heap_calls() - heap) / static_cast<double>(calls);
  state.SetLabel(g.zip_probe.hit ? "anchor" : "no anchor");
}
BENCHMARK(BM_free_look_reticle)->Arg(0)->Arg(1)->Unit(benchmark::kNanosecond);

}  // namespace
