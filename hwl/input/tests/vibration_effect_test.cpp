/*
 * Drives the vibration effect of an input_manager_impl whose source offers one scripted pad, and
 * checks what reaches the motor. A test starts an effect, moves time on by calling the manager's
 * frame_advance with the fixed step dt, then reads the effect's state and pad.levels, the pad's
 * log of levels in the order they were sent, where a motor stop shows as -1. The host hooks are
 * shared by the whole program, so a test that installs its own relies on the fixture to put the
 * defaults back.
 */
#include "hwl/input/vibration_effect_impl.h"

#include <gtest/gtest.h>

#include "hwl/input/input_manager_impl.h"
#include "hwl/input/testing/scripted_input.h"

namespace zv {
namespace {

using testing::scripted_input_device;

// A 0.5 s pulse takes 4 of these steps, a 2 s pulse 16 and the cut-off 40.
constexpr float dt = 0.125f;  // exact in binary, so pulse lengths fall on steps

// Hands the fixture's pad to the manager; the pointer must be set before enumerate is called.
struct one_pad : input_device_source {
  scripted_input_device* pad;
  void enumerate(input_manager& m) override { m.add_device(pad); }
};

class VibrationEffect : public ::testing::Test {
protected:
  // The source gets its pad before the manager is made from it, because a start finds no device
  // unless the manager has been given one.
  VibrationEffect() : pad(1, 1) {
    source.pad = &pad;
    manager = std::make_unique<input_manager_impl>(&source);
    effect = manager->vibration;
  }
  // Without the reset, a hero_dead hook from one test would end the timed effects of the tests
  // that run after it.
  ~VibrationEffect() override { set_input_host(input_host{}); }
  // Steps until the effect is idle (at most n steps); returns the steps taken.
  int run_until_idle(int n = 400) {
    int steps = 0;
    // A constant effect never goes idle by itself, so the bound n ends the loop; the default of
    // 400 steps is 50 s.
    while (!effect->is_idle() && steps < n) {
      manager->frame_advance(dt);
      ++steps;
    }
    return steps;
  }
  int count_levels(float level) const {
    int n = 0;
    // Exact comparison works because a pulse without fades sends its clamped intensity unchanged.
    for (float l : pad.levels) n += l == level;
    return n;
  }

  // The pad and the source are declared ahead of the manager, so they are destroyed after it.
  scripted_input_device pad;
  one_pad source;
  std::unique_ptr<input_manager_impl> manager;
  vibration_effect* effect;
};

TEST_F(VibrationEffect, one_pulse_runs_its_duration_then_stops_and_idles) {
  // The 0.3 s pause plays no part here: no repeats are left after the pulse, so the effect goes
  // idle in the step that ends it.
  effect->start(1.0f, 0.5f, 0.0f, 0.0f, 1, 0.3f);
  EXPECT_EQ(pad.levels, (node_vector<float>{1.0f}));
  for (int i = 0; i < 3; ++i) manager->frame_advance(dt);
  EXPECT_TRUE(effect->is_running());
  manager->frame_advance(dt);  // 0.5 s
  EXPECT_FALSE(effect->is_running());
  EXPECT_TRUE(effect->is_idle());
  EXPECT_EQ(pad.levels, (node_vector<float>{1.0f, -1.0f}));
}

TEST_F(VibrationEffect, repeats_are_pulses_separated_by_the_pause) {
  effect->start(0.5f, 0.5f, 0.0f, 0.0f, 3, 0.25f);
  node_vector<int> on_steps;
  for (int step = 1; step <= 40 && !effect->is_idle(); ++step) {
    manager->frame_advance(dt);
    if (effect->is_running()) on_steps.push_back(step);
  }
  EXPECT_TRUE(effect->is_idle());
  EXPECT_EQ(count_levels(0.5f), 3);
  EXPECT_EQ(count_levels(-1.0f), 3);
  // The motor stops at the end of each 0.5 s pulse (steps 4 and 11); the 0.25 s pause counts down
  // over two steps and the next pulse starts one step later.
  EXPECT_EQ(on_steps, (node_vector<int>{1, 2, 3, 7, 8, 9, 10, 14, 15, 16, 17}));
}

TEST_F(VibrationEffect, fade_in_starts_at_zero_and_reaches_the_intensity) {
  effect->start(1.0f, 2.0f, 0.5f, 0.0f, 1, 0.0f);
  ASSERT_EQ(pad.levels.front(), 0.0f);
  // The fade takes 0.5 * 2.0 s = 1 s, so 4 steps (0.5 s) give half the intensity and 8 steps give
  // all of it.
  for (int i = 0; i < 4; ++i) manager->frame_advance(dt);
  EXPECT_FLOAT_EQ(effect->get_level(), 0.5f);
  for (int i = 0; i < 4; ++i) manager->frame_advance(dt);
  EXPECT_FLOAT_EQ(effect->get_level(), 1.0f);
}

TEST_F(VibrationEffect, fade_out_falls_against_the_fade_start) {
  // With fraction 0.5 the fade starts at 1 s, so 1.75 s gives 1 - 0.75 / 1 = 0.25. With 0.25 it
  // starts at 1.5 s and gives 1 - 0.25 / 1.5 = 5/6; that fade only gets down to 0.75 before step
  // 16 stops the motor.
  struct {
    float fraction;
    float half_way;   // level at 1.75 s
    float last;       // last level before the stop
  } cases[] = {{0.5f, 0.25f, 0.125f}, {0.25f, 5.0f / 6.0f, 1.0f - 0.375f / 1.5f}};
  for (auto c : cases) {
    pad.levels.clear();
    effect->start(1.0f, 2.0f, 0.0f, c.fraction, 1, 0.0f);
    for (int i = 0; i < 14; ++i) manager->frame_advance(dt);
    EXPECT_FLOAT_EQ(effect->get_level(), c.half_way) << c.fraction;
    manager->frame_advance(dt);
    EXPECT_FLOAT_EQ(pad.levels[pad.levels.size() - 1], c.last) << c.fraction;
    run_until_idle();
  }
}

TEST_F(VibrationEffect, intensity_is_clamped) {
  effect->start(1.5f, 1.0f, 0.0f, 0.0f, 1, 0.0f);
  EXPECT_EQ(pad.levels.back(), 1.0f);
  effect->start_constant(-0.2f, true);
  EXPECT_EQ(pad.levels.back(), 0.0f);
}

TEST_F(VibrationEffect, a_resumable_level_comes_back_after_a_pulse) {
  effect->start_constant(0.7f, true);
  effect->start(1.0f, 0.5f, 0.0f, 0.0f, 1, 0.0f);
  EXPECT_EQ(pad.levels.back(), 1.0f);
  // Step 4 ends the pulse and asks for a restart, step 5 brings the saved 0.7 back, and step 6
  // leaves it alone, since a constant effect skips the timers.
  for (int i = 0; i < 6; ++i) manager->frame_advance(dt);
  EXPECT_TRUE(effect->is_running());
  EXPECT_FLOAT_EQ(effect->get_level(), 0.7f);
  EXPECT_TRUE(effect->get_params().constant);
}

// Takes the conditions of may_start in turn. A refused start returns before anything is sent, so
// an empty log is the proof.
TEST_F(VibrationEffect, disabled_or_not_allowed_starts_do_nothing) {
  manager->disable_vibration();
  effect->start(1.0f, 1.0f, 0.0f, 0.0f, 1, 0.0f);
  effect->start_constant(1.0f, true);
  EXPECT_TRUE(pad.levels.empty());
  manager->flags = 0;
  effect->starts_allowed = false;
  effect->start(1.0f, 1.0f, 0.0f, 0.0f, 1, 0.0f);
  EXPECT_TRUE(pad.levels.empty());
  effect->starts_allowed = true;
  manager->current_controller = 3;  // no device there
  effect->start(1.0f, 1.0f, 0.0f, 0.0f, 1, 0.0f);
  EXPECT_TRUE(pad.levels.empty());
}

TEST_F(VibrationEffect, a_dead_hero_ends_timed_effects_but_not_constant_ones) {
  input_host host;
  host.hero_dead = [] { return true; };
  set_input_host(host);
  // Three pulses are asked for, so being idle after one step shows that the repeats are dropped
  // along with the current pulse.
  effect->start(1.0f, 2.0f, 0.0f, 0.0f, 3, 0.0f);
  manager->frame_advance(dt);
  EXPECT_TRUE(effect->is_idle());
  effect->start_constant(0.4f, false);
  for (int i = 0; i < 10; ++i) manager->frame_advance(dt);
  EXPECT_TRUE(effect->is_running());
}

TEST_F(VibrationEffect, timed_effects_are_cut_off_after_five_seconds) {
  // Ten pulses would take 89 steps. Each 8-step pulse is followed by one restart step, so pulses
  // begin at the start and at steps 9, 18, 27 and 36; the cut-off reaches 0 at step 40, inside the
  // fifth pulse, and ends the effect there.
  effect->start(1.0f, 1.0f, 0.0f, 0.0f, 10, 0.0f);
  const int steps = run_until_idle();
  EXPECT_GE(steps * dt, 5.0f);
  EXPECT_LT(steps * dt, 6.5f);
  EXPECT_LT(count_levels(1.0f), 10);
}

TEST_F(VibrationEffect, stop_and_params_round_trip_for_the_pause_menu) {
  effect->start(0.8f, 2.0f, 0.0f, 0.0f, 2, 0.5f);
  for (int i = 0; i < 4; ++i) manager->frame_advance(dt);
  const vibration_params taken = effect->get_params();
  EXPECT_FLOAT_EQ(taken.elapsed, 0.5f);
  effect->stop();
  EXPECT_TRUE(effect->is_idle());
  EXPECT_EQ(effect->get_params().intensity, -1.0f);  // reset state when nothing runs
  effect->start_params(taken);
  EXPECT_TRUE(effect->is_running());
  EXPECT_FLOAT_EQ(pad.levels.back(), 0.8f);
  // The rest of the pulse: 1.5 s.
  for (int i = 0; i < 11; ++i) manager->frame_advance(dt);
  EXPECT_TRUE(effect->is_running());
  // Step 12 uses up the 1.5 s, but one repeat is still due, so the effect is no longer running and
  // not yet idle.
  manager->frame_advance(dt);
  EXPECT_FALSE(effect->is_running());
}

// Scene requests only act while the world has a scene camera.
TEST_F(VibrationEffect, set_level_needs_a_scene_camera) {
  effect->set_level(2);
  EXPECT_TRUE(pad.levels.empty());
  // Static, so that the lambda below can return its address without a capture.
  static signaller cam;
  input_host host;
  host.scene_camera = [] { return &cam; };
  set_input_host(host);
  const float expected[4] = {0.0f, 0.4f, 0.7f, 1.0f};
  for (int level = 1; level <= 3; ++level) {
    effect->set_level(level);
    EXPECT_FLOAT_EQ(effect->get_level(), expected[level]);
    EXPECT_TRUE(effect->get_params().resumable);
  }
  // An unknown level changes nothing, so the 1.0 of level 3 stays.
  effect->set_level(7);
  EXPECT_FLOAT_EQ(effect->get_level(), 1.0f);
  effect->set_level(0);
  EXPECT_FALSE(effect->is_running());
}

}  // namespace
}  // namespace zv
