// An entity's time scale by its mode, and the hit slow motion's real-time countdown.
#include "entity/components/time_interface.h"

#include <gtest/gtest.h>

#include "entity/base/entity.h"
#include "entity/base/tests/entity_support.h"
#include "world/game_modes.h"
#include "world/testing/fake_level.h"

namespace zv {
namespace {

using testing_support::fake_level;

// Lives outside the fixture because the option callback is a lambda without captures and can't
// reach a member. Tests flip it while a slow motion runs.
bool option_on = true;

// Installs a fake world and a slow-motion option that is on, so a test only changes the condition
// it is about.
class TimeInterface : public testing_support::entity_test {
protected:
  // The option and the countdown are static state that outlives a test, so both are set again
  // before each one.
  TimeInterface() {
    option_on = true;
    set_game_modes(game_modes{nullptr, nullptr, nullptr, [] { return option_on; }});
    slowmo_effect::remaining = -1.0f;
  }
  ~TimeInterface() override {
    // Empty modes remove the callback, and the idle countdown keeps a slow motion left running
    // from reaching the next test.
    set_game_modes(game_modes{});
    slowmo_effect::remaining = -1.0f;
  }

  // Declared before installed, so the world is still there when installed is destroyed.
  fake_level world;
  fake_level::installed installed{world};
};

// Each row sets the world's dilation and, where there is a component, its mode and factor through
// the keyed accessors. The mode is a float here, so that 2.9 also goes through the truncation.
TEST_F(TimeInterface, the_scale_follows_the_mode) {
  struct row {
    const char* name;
    bool has_component;
    float mode;
    float factor;
    float world_dilation;
    float scale;
  } rows[] = {
      {"no component follows the world", false, 0, 0, 0.075f, 0.075f},
      {"defaults follow the world", true, 2, 1.0f, 0.5f, 0.5f},
      {"mode 0 is the world's", true, 0, 4.0f, 0.25f, 0.25f},
      {"mode 1 at half speed in slow motion", true, 1, 0.5f, 0.075f, 0.5f},
      {"mode 1 at half speed outside it", true, 1, 0.5f, 1.0f, 0.5f},
      {"mode 2 multiplies", true, 2, 2.0f, 0.075f, 0.15f},
      {"mode 2.9 is stored as 2", true, 2.9f, 2.0f, 0.075f, 0.15f},
      {"mode 3 runs at 1", true, 3, 2.0f, 0.075f, 1.0f},
      {"a negative mode runs at 1", true, -1, 2.0f, 0.5f, 1.0f},
  };
  for (const row& r : rows) {
    entity e(entity_id(), uint32_t{0});
    world.time_dilation = r.world_dilation;
    if (r.has_component) {
      create_time_interface(e);
      EXPECT_TRUE(e.set_ifc_num("TIME_MODE", r.mode));
      EXPECT_TRUE(e.set_ifc_num("TIME_DILATION", r.factor));
    }
    // The products aren't exact in binary, such as 0.075 * 2.0 = 0.15, hence the tolerance.
    EXPECT_NEAR(entity_time_scale(e), r.scale, 1e-6f) << r.name;
  }
}

TEST_F(TimeInterface, the_component_starts_at_factor_one_in_mode_two_and_truncates_modes) {
  entity e(entity_id(), uint32_t{0});
  time_interface& t = create_time_interface(e);
  float v = 0;
  EXPECT_TRUE(t.get_ifc_num("TIME_DILATION", v));
  EXPECT_EQ(v, 1.0f);
  EXPECT_TRUE(t.get_ifc_num("TIME_MODE", v));
  EXPECT_EQ(v, 2.0f);
  EXPECT_TRUE(t.set_ifc_num("TIME_MODE", 2.9f));
  EXPECT_EQ(t.time_mode, 2);
  // Truncation goes toward zero, so -1.7 becomes -1; rounding down would give -2.
  EXPECT_TRUE(t.set_ifc_num("TIME_MODE", -1.7f));
  EXPECT_EQ(t.time_mode, -1);
  EXPECT_FALSE(t.get_ifc_num("MASS", v));
  EXPECT_FALSE(t.set_ifc_num("TIME_SCALE", 3.0f));
}

TEST_F(TimeInterface, without_a_world_an_entity_runs_at_one) {
  // Takes the installed world away for this test only; it is put back below, before the fixture is
  // torn down.
  level_world::instance = nullptr;
  entity e(entity_id(), uint32_t{0});
  EXPECT_EQ(entity_time_scale(e), 1.0f);
  level_world::instance = &world;
}

class SlowmoEffect : public TimeInterface {};

// 0.75 seconds in steps of 0.25: two frames leave 0.25 and the slow motion goes on, the third
// leaves exactly 0 and ends it. These values are exact as floats, so the end falls on the third
// frame.
TEST_F(SlowmoEffect, ends_after_its_real_time_and_restores_one) {
  slowmo_effect::start(0.75f, 0.075f);
  EXPECT_TRUE(slowmo_effect::is_active());
  EXPECT_EQ(world.time_dilation, 0.075f);
  for (int frame = 0; frame < 2; ++frame) slowmo_effect::frame_advance(0.25f);
  EXPECT_TRUE(slowmo_effect::is_active());
  EXPECT_EQ(world.time_dilation, 0.075f);
  slowmo_effect::frame_advance(0.25f);
  EXPECT_FALSE(slowmo_effect::is_active());
  EXPECT_EQ(slowmo_effect::remaining, -1.0f);
  EXPECT_EQ(world.time_dilation, 1.0f);
}

TEST_F(SlowmoEffect, with_the_option_off_nothing_starts) {
  option_on = false;
  slowmo_effect::start(1.25f, 0.075f);
  EXPECT_FALSE(slowmo_effect::is_active());
  EXPECT_EQ(slowmo_effect::remaining, -1.0f);
  EXPECT_EQ(world.time_dilation, 1.0f);
}

// Modes without callbacks stand for a game that isn't there yet; the world exists, so only the
// missing game stops the start.
TEST_F(SlowmoEffect, before_the_game_exists_nothing_starts) {
  set_game_modes(game_modes{});
  slowmo_effect::start(1.25f, 0.075f);
  EXPECT_FALSE(slowmo_effect::is_active());
  EXPECT_EQ(world.time_dilation, 1.0f);
}

TEST_F(SlowmoEffect, switching_the_option_off_ends_it_at_the_next_frame) {
  slowmo_effect::start(1.25f, 0.075f);
  option_on = false;
  // is_active asks the option anew and is false at once, while the world stays slowed until the
  // next frame_advance restores it.
  EXPECT_FALSE(slowmo_effect::is_active());
  EXPECT_EQ(world.time_dilation, 0.075f);
  slowmo_effect::frame_advance(0.01f);
  EXPECT_EQ(slowmo_effect::remaining, -1.0f);
  EXPECT_EQ(world.time_dilation, 1.0f);
}

// After 0.5 of 0.75 seconds, 0.25 are left; the restart sets 1.25 and doesn't add to them.
TEST_F(SlowmoEffect, a_restart_replaces_time_and_dilation_and_stop_ends_it_at_once) {
  slowmo_effect::start(0.75f, 0.075f);
  slowmo_effect::frame_advance(0.5f);
  slowmo_effect::start(1.25f, 0.2f);
  EXPECT_EQ(slowmo_effect::remaining, 1.25f);
  EXPECT_EQ(world.time_dilation, 0.2f);
  slowmo_effect::stop();
  EXPECT_FALSE(slowmo_effect::is_active());
  EXPECT_EQ(world.time_dilation, 1.0f);
  // A dilation that no slow motion set, so that a stop which restored 1.0 while idle would be
  // noticed.
  world.time_dilation = 0.5f;
  slowmo_effect::stop();  // idle: the world is left alone
  EXPECT_EQ(world.time_dilation, 0.5f);
}

}  // namespace
}  // namespace zv
