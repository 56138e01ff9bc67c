/*
 * Checks the service functions that take a game or read the installed layers, with each layer
 * under them a double. Most tests put a state directly into the game, its world, the frontend
 * double or the scripted input, call one function and compare its answer. The heroes and cameras
 * belong to the tests while the world holds plain pointers to them, so they are taken out again
 * before the game is destroyed. The axis button tests need no game: they feed a single button its
 * values by hand or through the input manager.
 */
#include "world/game/game_services.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ai/testing/recording_ai.h"
#include "entity/base/entity.h"
#include "entity/base/entity_id.h"
#include "world/dynamics/world_dynamics_system.h"
#include "world/game/game.h"
#include "world/game/tests/game_fixture.h"

namespace zv {
namespace {

// A game with two heroes in its world and no level loaded. Only the first hero gets an AI that
// counts, so AI checks are made on it alone.
class GameServices : public ::testing::Test {
protected:
  // The game is made here in the body because by then the doubles, the input manager and the
  // registry, all members, are in place.
  GameServices() {
    the_game = std::make_unique<game>();
    the_game->world->heroes[0] = &hero;
    the_game->world->heroes[1] = &partner;
    the_game->world->hero_count = 2;
    hero.ai = new testing_support::recording_ai(&hero);
  }
  // Member destructors run after this body, so the world's pointers to the heroes are cleared
  // while they are still valid. The cameras were locals of a test body and are gone by now, so
  // their pointers must be dropped before the game is torn down.
  ~GameServices() override {
    the_game->world->heroes[0] = the_game->world->heroes[1] = nullptr;
    the_game->world->hero_count = 0;
    the_game->current_camera = nullptr;
    the_game->world->hero_cameras[0] = the_game->world->hero_cameras[1] = nullptr;
    the_game.reset();
  }
  // The cast holds because the constructor gave this hero a recording_ai. The count is a balance,
  // not a total: enabling the AI again brings it back to 0.
  int disables() const { return static_cast<testing_support::recording_ai*>(hero.ai.get())->disable_count; }

  testing_support::game_doubles doubles;
  testing_support::logged_input_manager input;
  testing::scoped_input_manager installed_input{&input};
  // Declared before the two entities, so it exists when they are constructed and outlives them.
  testing_support::scoped_instance<entity_registry> registry;
  entity hero{entity_id("HERO"), entity_flavor::ENTITY, 0u};
  entity partner{entity_id("PARTNER"), entity_flavor::ENTITY, 0u};
  std::unique_ptr<game> the_game;
};

// Freezes do not nest: two calls with true disable the AI once, and a single call with false
// clears the flag on both heroes and brings the count from 1 back to 0.
TEST_F(GameServices, freezing_holds_every_hero_and_its_ai_once) {
  freeze_hero(*the_game, true);
  freeze_hero(*the_game, true);  // already frozen: nothing more
  EXPECT_TRUE(the_game->hero_frozen);
  EXPECT_NE(hero.flag_word1 & hero_frozen_flag, 0u);
  EXPECT_NE(partner.flag_word1 & hero_frozen_flag, 0u);
  EXPECT_EQ(disables(), 1);
  freeze_hero(*the_game, false);
  EXPECT_FALSE(the_game->hero_frozen);
  EXPECT_EQ(hero.flag_word1 & hero_frozen_flag, 0u);
  EXPECT_EQ(partner.flag_word1 & hero_frozen_flag, 0u);
  EXPECT_EQ(disables(), 0);
}

// The rider hooks capture nothing and read their answers from these two variables, so a row can
// change an answer without installing the hooks again.
bool g_rider = false;
bool g_alternate = false;

// With no level running, the bonus or the settings hero's name decides. In a running level the
// rider hooks do: a rider that is not the alternate one gives true for both questions, and the
// alternate one gives false for both, though the settings name is the same.
TEST_F(GameServices, grelk_mode_follows_the_bonus_the_settings_hero_or_the_ridden_mount) {
  hero_services hs;
  hs.is_glider_rider = [](entity*) { return g_rider; };
  hs.is_alternate_rider = [](entity*) { return g_alternate; };
  testing_support::scoped_hooks<get_hero_services, set_hero_services> hooks(hs);
  struct row {
    bool special, level_running, bonus;
    const char* settings_hero;
    bool rider, alternate;
    bool grelk, tamm;
  } const rows[] = {
      {false, false, false, "zelvan", false, false, false, false},
      {false, false, false, "PlrGrelk", false, false, true, false},
      {false, false, false, "plrtammgrelk", false, false, false, true},
      {false, false, true, "zelvan", false, false, true, false},
      {true, false, true, "plrgrelk", false, false, false, false},  // a special hero outside the menu
      {false, true, false, "plrgrelk", true, false, true, true},    // a level runs: the mount tells
      {false, true, false, "plrgrelk", true, true, false, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(::testing::Message() << r.settings_hero << " special " << r.special << " running " << r.level_running);
    the_game->hero_special = r.special;
    the_game->level_running = r.level_running;
    // Slot 6 feeds this question; the enemy test below uses slot 5.
    doubles.frontend.bonus[6] = r.bonus ? 1 : 0;
    doubles.frontend.hero_name = r.settings_hero;
    g_rider = r.rider;
    g_alternate = r.alternate;
    EXPECT_EQ(in_grelk_mode(*the_game), r.grelk);
    EXPECT_EQ(in_tamm_grelk_mode(*the_game), r.tamm);
  }
  // The rows set this flag by hand and loaded nothing, so it goes back to false before the fixture
  // destroys the game.
  the_game->level_running = false;
}

// Both the level and the hero setup must fit. In bridge_a the bonus is enough for an ordinary
// hero, but in bridge_c a special hero cancels it; in bridge_z a special hero named tammzelvy
// counts without the bonus. The bonus does not help in city_a, and CITY_R shows that the package's
// capitals do not prevent a match.
TEST_F(GameServices, the_tamm_grelk_is_an_enemy_in_six_levels) {
  struct row {
    const char* package;
    bool special, bonus;
    const char* settings_hero;
    bool enemy;
  } const rows[] = {
      {"levels\\bridge_a", false, true, "zelvan", true},   {"levels\\CITY_R", false, true, "zelvan", true},
      {"levels\\city_a", false, true, "zelvan", false},    {"levels\\bridge_c", true, true, "zelvan", false},
      {"levels\\bridge_z", true, false, "tammzelvy", true}, {"levels\\city_d", false, false, "TammZelvy", false},
  };
  for (const row& r : rows) {
    the_game->level_package = r.package;
    the_game->hero_special = r.special;
    doubles.frontend.bonus[5] = r.bonus ? 1 : 0;
    doubles.frontend.hero_name = r.settings_hero;
    EXPECT_EQ(use_tamm_grelk_as_enemy(*the_game), r.enemy) << r.package << " " << r.settings_hero;
  }
}

// While the current camera is slot 0's, the index picks the hero camera, and an index with no
// slot, such as 9, gives slot 0's. Once another camera is current, it is returned even for index
// 1.
TEST_F(GameServices, the_view_camera_is_a_hero_camera_while_slot_0_looks) {
  entity cam0{entity_id("CAM0"), entity_flavor::CAMERA, 0u};
  entity cam1{entity_id("CAM1"), entity_flavor::CAMERA, 0u};
  entity scripted{entity_id("SCRIPTED"), entity_flavor::CAMERA, 0u};
  the_game->world->hero_cameras[0] = &cam0;
  the_game->world->hero_cameras[1] = &cam1;
  the_game->current_camera = &cam0;
  EXPECT_EQ(get_view_camera(*the_game, 1), &cam1);
  EXPECT_EQ(get_view_camera(*the_game, 0), &cam0);
  EXPECT_EQ(get_view_camera(*the_game, 9), &cam0);
  the_game->current_camera = &scripted;
  EXPECT_EQ(get_view_camera(*the_game, 1), &scripted);
}

// With no layout to read, the scale is 1, which leaves a size unchanged when multiplied, and
// position and layer are 0.
TEST_F(GameServices, widget_values_without_a_layout) {
  EXPECT_EQ(get_widget_value("interface-compass", layout_value::scale), 1.0f);
  EXPECT_EQ(get_widget_value("interface-compass", layout_value::pos_x), 0.0f);
  EXPECT_EQ(get_widget_value("interface-compass", layout_value::layer), 0.0f);
}

// The values are exact in binary floating point, so they can be compared with plain equality after
// the round trip.
TEST_F(GameServices, fog_goes_to_the_world) {
  set_fog_color(*the_game, 0.5f, 0.25f, 0.125f, 1.0f);
  set_fog_distances(*the_game, 20.0f, 400.0f);
  float c[4];
  get_fog_color(*the_game, c);
  EXPECT_EQ(std::vector<float>(c, c + 4), (std::vector<float>{0.5f, 0.25f, 0.125f, 1.0f}));
  EXPECT_EQ(get_fog_near(*the_game), 20.0f);
  EXPECT_EQ(get_fog_distance(*the_game), 400.0f);
}

// The widescreen flag is set both ways, so a getter with a fixed answer would fail one of the two
// checks.
TEST_F(GameServices, other_platforms_questions_and_the_widescreen_byte) {
  EXPECT_FALSE(is_pal_allowed() || is_pal_enabled() || is_refresh_at_50hz());
  EXPECT_FALSE(was_start_pressed() || was_a_pressed() || was_b_pressed());
  EXPECT_EQ(get_platform(), 1);
  set_widescreen(true);
  EXPECT_TRUE(get_widescreen());
  set_widescreen(false);
  EXPECT_FALSE(get_widescreen());
}

TEST_F(GameServices, control_mappings_are_rebuilt_from_their_defaults) {
  // Drops what making the game logged, so register_controls must come from the reset. The counters
  // on the input are not cleared, so a value of 1 also means that making the game added nothing to
  // them.
  doubles.gfx.calls.clear();
  reset_control_mappings();
  EXPECT_EQ(input.clears, 1);
  EXPECT_EQ(input.enumerations, 1);
  EXPECT_TRUE(doubles.logged("register_controls"));
}

// The arguments of update are the frame time, the axis value and its change. Size decides down,
// whatever the sign: 0.6 and -0.7 are down, 0.2 is not. The held time is 0 on the first frame down
// and then grows by 0.1 a frame, even across the swing from 1.0 to -0.7. The positive and negative
// marks follow the change, so letting go from -0.7 gives a change of 0.7 and marks positive.
TEST(AxisButton, an_axis_reads_as_a_button_that_keeps_its_time_until_the_frame_after_release) {
  axis_button b;
  struct row {
    float value, change;
    bool down, positive, negative;
    float held;
  } const rows[] = {
      {0.2f, 0.2f, false, false, false, 0.0f}, {0.6f, 0.4f, true, false, false, 0.0f},
      {1.0f, 0.4f, true, false, false, 0.1f},  {-0.7f, -1.7f, true, false, true, 0.2f},
      {0.0f, 0.7f, false, true, false, 0.2f},  // just released: the time stays
      {0.0f, 0.0f, false, false, false, 0.0f},
  };
  // The rows are successive frames of the same button, so their order matters: each held time
  // builds on the row before.
  for (const row& r : rows) {
    b.update(0.1f, r.value, r.change);
    EXPECT_EQ(b.down != 0, r.down) << r.value;
    EXPECT_EQ(b.positive != 0, r.positive) << r.value;
    EXPECT_EQ(b.negative != 0, r.negative) << r.value;
    EXPECT_NEAR(b.held_time, r.held, 1e-6) << r.value;
  }
}

// The one-argument update fetches value and change itself, from the installed manager under
// control_id, and returns true here because -0.9 is far enough out to count as down.
TEST(AxisButton, reads_its_control_from_the_input_manager) {
  testing::scripted_input_manager input;
  testing::scoped_input_manager installed{&input};
  input.set_state(40, -0.9f);
  input.set_delta(40, -0.9f);
  axis_button b;
  b.control_id = 40;
  EXPECT_TRUE(b.update(0.05f));
  EXPECT_TRUE(b.down);
  EXPECT_FLOAT_EQ(b.value, -0.9f);
}

}  // namespace
}  // namespace zv
