// The cowboy yank's swing frame with N enemies nearby (50, 200): the victim swung round the hero
// at radius 4, the bowling search around him (radius 2), the hits on enemies met for the first
// time and the re-hit list kept up. Enemies stand on a ring 1 to 7 units from the hero, so the
// swung victim meets some of them every turn. One iteration is one frame of the yank action at
// 1/60 s; the web energy is topped up and the stick kept circling outside the timing. No peer
// library does this: the figures stand alone.

#include <benchmark/benchmark.h>

#include <string>

#include "ai/component/ai_component.h"
#include "bench/hero_goal_stage.h"
#include "entity/base/entity.h"
#include "entity/damage/damage_interface.h"
#include "entity/physics/physical_interface.h"
#include "hero/abilities/web_yank_action.h"
#include "hero/goal/web_yank_goal.h"
#include "hero/goal/zelvan_ai_goal.h"
#include "hero/locomotion/zelvan_locomotion.h"
#include "hwl/input/testing/scripted_input.h"

namespace {

using namespace zv;

class bowling_level {
public:
  explicit bowling_level(int count) {
    stage.write("victim.txt", "teams: team EVIL_1 chunkend goals: idle: chunkend web_yank: chunkend chunkend chunkend");
    victim = &stage.add("VICTIM", vector3d(0, 1, 8));
    stage.read(*victim, "victim.txt");
    create_damage_interface(*victim);
    physical_interface& body = create_physical_interface(*victim);
    body.mass = 1.0f;
    for (int i = 0; i < count; ++i) {
      const float r = 1.0f + 6.0f * static_cast<float>(i % 13) / 12.0f;
      stage.add_enemy("ENEMY_" + std::to_string(i), bench::ring_point(i, r, 1.0f));
    }
    // The yank fired with both buttons held and the stick right: the cowboy form, past its pause.
    goal->locomotion = goal->hero_locomotion();
    goal->locomotion->current_mode = zelvan_mode::RUN;
    goal->locomotion->move_stick_x.value = 1.0f;
    for (axis_button* b : {&goal->buttons.jump, &goal->buttons.modifier}) {
      input.set_state(b->control_id, 1.0f);
      b->down = 1;
      b->value = 1.0f;
    }
    action = web_yank_action::cache::acquire(goal);
    action->init(victim, goal->web_yank_damage, goal->buttons.jump, goal->buttons.modifier);
    goal->start_action(action);
    stage.hero->raise_signal(entity::ANIM_ACTION);
    action->update(1.0f / 60.0f);
    auto* brain = static_cast<ai_component*>(victim->ai.base());
    for (int i = 0; i < 12; ++i) {
      body.on_floor = false;
      brain->choose_goal(1.0f / 60.0f);
    }
  }
  ~bowling_level() { goal->release_all_actions(); }
  // The stick keeps circling, the victim stays airborne and the web lasts.
  void keep_swinging() {
    action->step_time = 0.0f;
    action->circling = true;
    action->released = false;
    victim->physical.get()->on_floor = false;
    goal->set_webbing(100.0f);
  }

private:
  testing::scripted_input_manager input;
  testing::scoped_input_manager input_installed{&input};

public:
  bench::hero_goal_stage stage{"bowling", {}};
  zelvan_ai_goal* goal = stage.goal;
  entity* victim = nullptr;
  web_yank_action* action = nullptr;
};

void BM_cowboy_bowling_frame(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  bowling_level level(count);
  int64_t frames = 0;
  for (auto _ : state) {
    state.PauseTiming();
    level.keep_swinging();
    state.ResumeTiming();
    level.action->update(1.0f / 60.0f);
    ++frames;
  }
  state.counters["enemies_hurt"] = level.stage.enemies_hurt();
  state.SetLabel(level.action->held_strand != nullptr ? "swinging" : "swing ended");
  benchmark::DoNotOptimize(frames);
}
BENCHMARK(BM_cowboy_bowling_frame)->Arg(50)->Arg(200)->Unit(benchmark::kMicrosecond);

}  // namespace
