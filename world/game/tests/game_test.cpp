/*
 * Builds a real game over recording doubles and checks it by the lines left in one shared call
 * log, doubles.gfx.calls. A test typically sets options, calls make(), clears the log, moves the
 * fake clock with doubles.platform.advance_ms and then calls frame_advance() or render().
 * Graphics, audio, input and world calls land in the same list, so comparing it checks the order
 * across subsystems. The options that pick the first level must be set before make(), because
 * construction reads them. Many tests write the game's fields directly instead of loading a level
 * to reach the state they need.
 */
#include "world/game/game.h"

#include <gtest/gtest.h>

#include "core/config/localizer.h"
#include "core/config/startup_options.h"
#include "core/files/os_file.h"
#include "core/testing/scoped_install.h"
#include "core/testing/temp_folder.h"
#include "entity/base/entity.h"
#include "hwl/input/input_api.h"
#include "hwl/platform/platform_api.h"
#include "world/dynamics/world_dynamics_system.h"
#include "world/game/application.h"
#include "world/game/bonus_table.h"
#include "world/game/game_parts.h"
#include "world/game/tests/game_fixture.h"
#include "world/game_modes.h"
#include "world/testing/fake_level.h"

namespace zv {
namespace {

using testing_support::game_doubles;
using testing_support::log_call;

// The game is built by make() and not by the fixture, so a test can change options and hooks
// first. The doubles and the input manager are declared before the_game because the game calls
// into them until it is gone.
class Game : public ::testing::Test {
protected:
  void make() {
    // Construction logs too. Starting from an empty log lets a test compare the whole list, and
    // drops the lines of an earlier game where make() is called in a loop.
    doubles.gfx.calls.clear();
    the_game = std::make_unique<game>();
  }
  // Ends the game while the members it calls into still exist, since its teardown writes to the
  // log as well.
  ~Game() override { the_game.reset(); }

  game_doubles doubles;
  testing_support::logged_input_manager input;
  testing::scoped_input_manager installed_input{&input};
  std::unique_ptr<game> the_game;
};

// The recorder's table with font colours logged in hexadecimal, for one scope.
class hex_font_colours {
public:
  hex_font_colours() : saved_(gfx_installed_api()), table_(*saved_) {
    // One entry is replaced and the rest of the copy still goes to the recorder, so the other
    // calls are logged as before. Eight digits keep the alpha byte visible: opaque yellow reads
    // FFFFFF00.
    table_.set_font_color = [](uint32_t c) { testing_support::log_callf("gfxSetFontColor(%08X)", c); };
    gfx_install_api(&table_);
  }
  ~hex_font_colours() { gfx_install_api(saved_); }

private:
  // Must stay declared before table_: members are initialised in declaration order, and table_ is
  // copied through this pointer.
  const gfx_api* saved_;
  // Its address is what gets installed, so the copy has to stay in place until the destructor puts
  // saved_ back.
  gfx_api table_;
};

TEST_F(Game, construction_runs_in_its_order_and_starts_in_main) {
  make();
  const std::vector<std::string> expected = {
      "script_controller()", "script_controller_2()", "script_mouse()", "script_keyboard()",  // 2
      "entity_maker()",                                                                       // 5
      "gfxSetFog(10000,10000,0,1)",                                                           // the world
      "game_settings()",                                                                      // 6
      "geometry_manager::defaults",                                                           // 8
      "fill_bonus_table",                                                                     // 3, after the texts' load
      "register_controls",                                                                    // 8
      "select_costume(18,0)",                                                                 // 10
  };
  // The whole log is compared, so an extra call during construction fails the test just as a
  // missing or moved one does.
  EXPECT_EQ(doubles.gfx.calls, expected);
  EXPECT_EQ(game::instance, the_game.get());
  EXPECT_EQ(the_game->world, world_dynamics_system::instance);
  // One state on the stack and no frame run yet: the level named below is chosen at construction
  // but not loaded.
  ASSERT_EQ(the_game->get_state_stack().size(), 1u);
  EXPECT_STREQ(the_game->get_state_stack()[0].name, "main");
  EXPECT_STREQ(the_game->level_path.c_str(), "M0menu\\menu");
  EXPECT_STREQ(the_game->level_package.c_str(), "bonus\\menu");
  EXPECT_EQ(the_game->hero_records[0].distance, 9999.95f);
  EXPECT_EQ(the_game->hero_records[1].value, -3.0f);
}

// The bonus table's titles and descriptions come from the language table, which the construction
// loads: the table is filled once that is done, or every text would stay its "$" key.
TEST_F(Game, the_bonus_table_is_filled_from_the_loaded_language_table) {
  // The language file has to be on disk, the data folder switched and the localizer in place
  // before make(), because the texts are read during construction.
  testing_support::temp_folder data;
  data.write("locales/english.lng", "Bowling = \"Knobble Bowling\"\n"
                                    "Never run out of webbing when this feature is on. = \"Endless webbing.\"\n");
  // The data folder is set through a free function and outlives this test, so the old one is kept
  // here and put back after make().
  const pooled_string saved_folder(get_data_folder());
  set_data_folder(pooled_string(data.engine().c_str()));
  testing_support::scoped_instance<localizer> texts;
  // The double's hook just logs the call. This one logs it and also runs the real
  // fill_bonus_table, so that there are titles to look at; the other hooks are kept as they were.
  game_part_hooks parts = get_game_part_hooks();
  parts.fill_bonus_table = [] {
    log_call("fill_bonus_table");
    fill_bonus_table();
  };
  set_game_part_hooks(parts);
  make();
  set_data_folder(saved_folder);
  EXPECT_STREQ(bonus_at(0).title.c_str(), "Knobble Bowling");
  EXPECT_STREQ(bonus_at(15).description.c_str(), "Endless webbing.");
  EXPECT_STREQ(bonus_at(1).title.c_str(), "$Skornel Movie") << "a text the table lacks keeps its key";
}

// With SMOKE_TEST on, the level is M1origin\origin_a even though SCENE_NAME still says Mtest\test,
// so the smoke test wins over the start-up texts. With it off, the two texts are taken as they
// are.
TEST_F(Game, first_level_comes_from_the_smoke_test_or_the_start_up_texts) {
  struct row {
    bool smoke_test;
    const char* level;
    const char* package;
  };
  const row rows[] = {{false, "Mtest\\test", "levels\\test"}, {true, "M1origin\\origin_a", "levels\\origin_a"}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.smoke_test);
    doubles.options->flags[startup_flag::SMOKE_TEST] = r.smoke_test;
    doubles.options->flags[startup_flag::LEVEL_WARP] = true;
    doubles.options->strings[startup_string::SCENE_NAME] = "Mtest\\test";
    doubles.options->strings[startup_string::STASH_NAME] = "levels\\test";
    make();
    EXPECT_STREQ(the_game->level_path.c_str(), r.level);
    EXPECT_STREQ(the_game->level_package.c_str(), r.package);
    EXPECT_EQ(doubles.logged("smoke_test()"), r.smoke_test);
    EXPECT_EQ(doubles.frontend.bonus[18], 1);  // LEVEL_WARP opens every level
    // The game must be gone before the next row builds another one. Its teardown logs
    // "~smoke_test" in both rows, including the one where smoke_test() was not logged; make()
    // clears the log, so the line is not left over from the row before.
    the_game.reset();
    EXPECT_EQ(doubles.logged("~smoke_test"), true);
  }
}

TEST_F(Game, the_step_is_the_timer_or_the_frame_lock_and_at_most_a_tenth) {
  struct row {
    float elapsed;
    int32_t lock;
    float expected;
  };
  // A positive lock replaces the measured time: 0.25 s with lock 30 gives 1/30 s, and so does 0 s.
  // The cap comes after the lock, so lock 5 asks for 0.2 s and gets 0.1 s. A lock of -2 counts as
  // no lock; dividing by it would give a step of -0.5 s.
  const row rows[] = {
      {0.05f, 0, 0.05f}, {0.25f, 0, 0.1f}, {0.25f, 30, 1.0f / 30.0f}, {0.0f, 30, 1.0f / 30.0f}, {0.001f, 5, 0.1f},
      {0.0f, -2, 0.0f},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(::testing::Message() << r.elapsed << " lock " << r.lock);
    EXPECT_FLOAT_EQ(game::limit_step(r.elapsed, r.lock), r.expected);
  }
}

TEST_F(Game, frame_advance_runs_in_its_order_with_the_measured_step) {
  make();
  // Drops the construction's lines, so that the frame's first call is the first entry of the log.
  doubles.gfx.calls.clear();
  doubles.platform.advance_ms(40);
  the_game->frame_advance();
  const std::vector<std::string> head = {"poll(script_controller)", "poll(script_keyboard)", "poll(script_mouse)",
                                         "audFrameAdvance(0.040)", "input_manager::frame_advance(0.040)",
                                         "game_clock(0.0400)"};
  // The comparison below takes the first six entries, so a shorter log must stop the test here
  // instead of reading past its end.
  ASSERT_GE(doubles.gfx.calls.size(), head.size());
  EXPECT_EQ(std::vector<std::string>(doubles.gfx.calls.begin(), doubles.gfx.calls.begin() + 6), head);
  // Then step 1 of "main" loads; last come the music and the game's controls.
  const std::vector<std::string>& calls = doubles.gfx.calls;
  EXPECT_EQ(calls[calls.size() - 2], "music_step(0.040)");
  EXPECT_EQ(calls.back(), "process_controls(0.040)");
}

// A demo that starts as the level finishes loading locks the frame rate inside the step: the
// controls (and the cameras they advance) take the locked step, not the one measured before.
TEST_F(Game, a_frame_lock_set_during_the_step_gives_the_controls_the_locked_step) {
  make();
  platform_services p = get_platform_services();
  // The level load calls this hook, and the load runs inside the frame, after the input manager
  // has had its step. That makes it a convenient point to change the lock in mid-frame: 0.040 s
  // was measured, and a lock of 20 turns the later steps into 1/20 = 0.050 s.
  p.init_debug_console = [] { startup_options::instance->ints[startup_int::FRAME_LOCK] = 20; };
  set_platform_services(p);
  doubles.gfx.calls.clear();
  doubles.platform.advance_ms(40);
  the_game->frame_advance();
  EXPECT_TRUE(doubles.logged("input_manager::frame_advance(0.040)")) << "measured before the lock";
  const std::vector<std::string>& calls = doubles.gfx.calls;
  // size() is unsigned, so size() - 2 on a shorter log would wrap round to a huge index.
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls[calls.size() - 2], "music_step(0.050)");
  EXPECT_EQ(calls.back(), "process_controls(0.050)");
}

TEST_F(Game, with_frame_lock_every_step_is_the_locked_one) {
  doubles.options->ints[startup_int::FRAME_LOCK] = 30;
  make();
  // One step far below 1/30 s, one above the 0.1 s cap and one between them: the measured time
  // must not show through in any of them.
  for (uint32_t ms : {1u, 250u, 70u}) {
    doubles.platform.advance_ms(ms);
    the_game->frame_advance();
    EXPECT_FLOAT_EQ(the_game->last_dt, 1.0f / 30.0f);
  }
}

TEST_F(Game, a_zero_step_leaves_the_game_clock_alone) {
  make();
  the_game->frame_advance();  // no time passed on the fake clock
  EXPECT_EQ(the_game->last_dt, 0.0f);
  EXPECT_FALSE(doubles.logged("game_clock(0.0000)"));
  // The log check above looks for one exact text; the tick count also catches a clock that was
  // advanced under a different text.
  EXPECT_EQ(doubles.platform.game_clock_ticks, 0u);
}

// The limit is exclusive: at 5000 ms the flag is still set and at 5001 ms it is gone. The timer
// has to follow the platform clock and not the sum of steps, since the first frame's step is
// capped at 0.1 s although five seconds have passed.
TEST_F(Game, the_intro_flag_clears_after_five_seconds_unless_level_complete_screens_run) {
  make();
  for (bool complete : {true, false}) {
    the_game->intro_animation = true;
    the_game->level_complete_screens = complete;
    // Restarted for each row, or the second row would begin with the first row's five seconds
    // already counted.
    the_game->intro_timer.start();
    doubles.platform.advance_ms(5000);
    the_game->frame_advance();
    EXPECT_TRUE(the_game->intro_animation);  // not more than 5 s yet
    doubles.platform.advance_ms(1);
    the_game->frame_advance();
    EXPECT_EQ(the_game->intro_animation, complete);
  }
}

TEST_F(Game, a_scene_animation_ends_the_intro_unless_level_complete_screens_run) {
  make();
  for (bool complete : {true, false}) {
    the_game->intro_animation = true;
    the_game->level_complete_screens = complete;
    // Goes through the mode table, the way a lower layer reaches the game, and not through a
    // method of the game itself.
    game_modes_table().scene_anim_started();
    EXPECT_EQ(the_game->intro_animation, complete);
  }
  game_modes_table().skip_frames(10);
  EXPECT_EQ(application::frame_skip, 10);
  // frame_skip is static and would carry over into later tests.
  application::frame_skip = 0;
}

// What the layers below ask of the game: the player's slow-motion and VIBRATION options, the tamm
// costume of the level's grelk, and the loading meter the scene load moves.
TEST_F(Game, the_layers_below_reach_the_players_options_and_the_load_meter_through_it) {
  make();
  EXPECT_FALSE(game_slow_motion_enabled());
  doubles.frontend.bonus[19] = 1;
  EXPECT_TRUE(game_slow_motion_enabled());

  // Asserted and not just expected, because the next line calls through it.
  ASSERT_NE(input_host_hooks().vibration_option, nullptr);
  EXPECT_FALSE(input_host_hooks().vibration_option());
  doubles.frontend.vibration = true;
  EXPECT_TRUE(input_host_hooks().vibration_option());

  // Bonus 5 alone is not enough. The package is still the menu's here, and the answer turns true
  // when it becomes levels\bridge_a.
  doubles.frontend.bonus[5] = 1;
  EXPECT_FALSE(game_uses_tamm_grelk_as_enemy());
  the_game->level_package = pooled_string("levels\\bridge_a");
  EXPECT_TRUE(game_uses_tamm_grelk_as_enemy());

  ASSERT_NE(world_dynamics_system::advance_load_meter, nullptr);
  world_dynamics_system::advance_load_meter();  // no loading screen outside a load: nothing drawn
  // The hook is a static pointer that outlives the game, so the teardown has to clear it;
  // otherwise a later load could call into a destroyed game.
  the_game.reset();
  EXPECT_EQ(world_dynamics_system::advance_load_meter, nullptr);
}

TEST_F(Game, no_music_step_while_paused) {
  make();
  // With the state stack empty, frame_advance has no step to load a level or change paused, so the
  // flag set by hand lasts through the frame. The controls still run, with a step of zero because
  // the clock has not moved.
  the_game->pop_state();  // no step to run: nothing unpauses
  the_game->paused = true;
  doubles.gfx.calls.clear();
  the_game->frame_advance();
  EXPECT_FALSE(doubles.logged("music_step(0.000)"));
  EXPECT_TRUE(doubles.logged("process_controls(0.000)"));
}

TEST_F(Game, work_rate_and_frame_rate_colours) {
  make();
  struct rate {
    float frame, send, other, expected;
  };
  // The rate is one over the frame time less the send time: 0.02 - 0.01 leaves 0.01 s, which is
  // 100. The other rows leave zero, 0.00005 s (which would be 20000) and a negative time, and all
  // three come out at the ceiling of 10000.
  for (const rate& r : {rate{0.02f, 0.01f, 0.0f, 100.0f}, rate{0.01f, 0.01f, 0.0f, 10000.0f},
                        rate{0.01f, 0.00995f, 0.0f, 10000.0f}, rate{0.01f, 0.02f, 0.0f, 10000.0f}}) {
    the_game->frame_time = r.frame;
    the_game->render_send_time = r.send;
    the_game->other_time = r.other;
    EXPECT_NEAR(the_game->get_work_rate(), r.expected, 0.01f);
  }
  struct colour {
    float fps;
    uint32_t argb;
  };
  // Each lower bound belongs to the better colour: 60 is white, 30 yellow and 15 orange, while
  // 59.9, 29 and 14.9 fall one colour down.
  for (const colour& c : {colour{60.0f, 0xFFFFFFFF}, colour{120.0f, 0xFFFFFFFF}, colour{59.9f, 0xFFFFFF00},
                          colour{30.0f, 0xFFFFFF00}, colour{29.0f, 0xFFFF8000}, colour{15.0f, 0xFFFF8000},
                          colour{14.9f, 0xFFFF0000}, colour{0.0f, 0xFFFF0000}}) {
    EXPECT_EQ(game::fps_color(c.fps), c.argb) << c.fps;
  }
}

TEST_F(Game, the_calendar_counts_sunday_as_the_first_weekday) {
  std::tm t{};
  // std::tm counts years from 1900 and months from 0, so 126 and 11 become 2026 and 12. Its
  // weekday runs from 0 for Sunday to 6 for Saturday and becomes 1 to 7.
  t.tm_year = 126;
  t.tm_mon = 11;
  t.tm_mday = 20;
  t.tm_wday = 0;  // Sunday
  t.tm_hour = 13;
  t.tm_min = 5;
  t.tm_sec = 9;
  const calendar_stamp c = calendar_from_local_time(t);
  EXPECT_EQ(c.year, 2026);
  EXPECT_EQ(c.month, 12);
  EXPECT_EQ(c.weekday, 1);
  EXPECT_EQ(c.day, 20);
  t.tm_wday = 6;
  EXPECT_EQ(calendar_from_local_time(t).weekday, 7);
  make();
  EXPECT_EQ(the_game->calendar.year, 2000);  // the construction value until the first frame
  EXPECT_EQ(the_game->calendar.weekday, 7);
}

TEST_F(Game, clear_screen_sends_two_black_frames) {
  make();
  doubles.gfx.calls.clear();
  the_game->clear_screen();
  // The clear flags and colour are set once and hold for both lists.
  EXPECT_EQ(doubles.gfx.calls, std::vector<std::string>({"gfxSetClearFlags(3)", "gfxSetClearColor(0,0,0,1)",
                                                         "gfxListInit", "gfxListSend(1)", "gfxListInit",
                                                         "gfxListSend(1)"}));
}

TEST_F(Game, language_volumes) {
  make();
  doubles.gfx.calls.clear();
  the_game->set_language_volumes();
  EXPECT_EQ(doubles.gfx.calls, std::vector<std::string>({"audSetTypeVolume(4,0.75)", "audSetTypeVolume(2,0.65)",
                                                         "audSetTypeVolume(3,1.00)", "audSetTypeVolume(0,0.65)"}));
}

// Whether the 3-D world is drawn: never for the front end, while paused without the world behind
// the menu, during level complete screens or an intro, unless a scene animation plays.
TEST_F(Game, render_draws_the_world_only_when_it_should) {
  struct row {
    const char* name;
    const char* level;
    bool draw_while_paused, complete, intro, scene_anim;
    bool drawn;
  };
  // A scene animation overrides every reason not to draw, as the pairs of rows show. The front end
  // is recognised whatever the case of its path. The pause rows change draw_world_while_paused
  // alone and leave paused untouched.
  const row rows[] = {
      {"plain", "M1origin\\origin_a", true, false, false, false, true},
      {"front_end", "M0MENU\\Menu", true, false, false, false, false},
      {"front_end_scene", "m0menu\\menu", true, false, false, true, true},
      {"paused", "M1origin\\origin_a", false, false, false, false, false},
      {"paused_scene", "M1origin\\origin_a", false, false, false, true, true},
      {"complete", "M1origin\\origin_a", true, true, false, false, false},
      {"complete_scene", "M1origin\\origin_a", true, true, false, true, true},
      {"intro", "M1origin\\origin_a", true, false, true, false, false},
      {"intro_scene", "M1origin\\origin_a", true, false, true, true, true},
  };
  make();
  the_game->level_running = true;
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    the_game->level_path_copy = r.level;
    the_game->draw_world_while_paused = r.draw_while_paused;
    the_game->level_complete_screens = r.complete;
    the_game->intro_animation = r.intro;
    // The slot is emptied before the row's own manager is made and again before that manager goes
    // out of scope, so it does not keep pointing at a destroyed object.
    input_manager::instance = nullptr;
    testing::scripted_input_manager scene_input;
    scene_input.scene_requests_enabled = r.scene_anim ? 1 : 0;
    input_manager::instance = &scene_input;
    doubles.gfx.calls.clear();
    the_game->render();
    EXPECT_EQ(doubles.logged("world::render(0)"), r.drawn);
    EXPECT_EQ(doubles.logged("debug_lines_draw"), r.drawn);
    input_manager::instance = nullptr;
  }
}

TEST_F(Game, render_draws_nothing_before_a_level_runs) {
  make();
  doubles.gfx.calls.clear();
  the_game->render();
  EXPECT_TRUE(doubles.gfx.calls.empty());
}

// Two scenes go into the frame, the world's and then the overlay's, each with its own clear flags,
// viewport and transforms. No level load has made an interface layer here, so the overlay consists
// of the subtitle and the message list.
TEST_F(Game, render_builds_the_3d_scene_then_the_overlay) {
  make();
  the_game->level_running = true;
  the_game->level_path_copy = "M1origin\\origin_a";
  doubles.options->flags[startup_flag::INTERFACE_DISABLE] = false;
  doubles.gfx.calls.clear();
  the_game->render();
  const std::vector<std::string> expected = {
      "gfxSetClearFlags(3)", "gfxSetClearColor(0,0,0,1)", "gfxListBeginScene",
      "geometry_manager::set_viewport(0.5,0.5,0.05,1)", "geometry_manager::set_xform(0,1,1,1)",
      "world::render(0)", "debug_lines_draw", "gfxListEndScene",
      "gfxSetClearFlags(2)", "gfxListBeginScene", "gfxSetOrthoMatrix(0.5,0.5,0.0001,1000,0,1)",
      "interface_render_begin", "geometry_manager::set_viewport(0.5,0.5,0,0.0495)",
      "geometry_manager::set_xform(0,1,1,1)", "geometry_manager::set_xform(1,1,1,1)",
      "geometry_manager::set_xform(3,1,1.33333,0.02)", "render(subtitle)", "message_list::draw",
      "gfxListEndScene",
  };
  EXPECT_EQ(doubles.gfx.calls, expected);
}

TEST_F(Game, overlay_layers_by_interface_switches) {
  struct row {
    const char* name;
    bool hidden, disabled, intro, overlay_shown;
    std::vector<std::string> rendered;
  };
  // interface_hidden takes away the interface and the subtitle but leaves the script widgets,
  // while an intro leaves just the subtitle. INTERFACE_DISABLE drops all three, and then the
  // interface's own overlay is drawn if it is shown.
  const std::vector<row> rows = {
      {"shown", false, false, false, false, {"render(interface)", "render(subtitle)", "render(script widg holder)"}},
      {"hidden", true, false, false, false, {"render(script widg holder)"}},
      {"intro", false, false, true, false, {"render(subtitle)"}},
      {"disabled", false, true, false, true, {"render(overlay)"}},
      {"disabled_overlay_off", false, true, false, false, {}},
  };
  make();
  the_game->level_running = true;
  testing_support::fake_widget overlay("overlay", "");
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    the_game->interface_layer = get_frontend_services().make_layer(ui_layer_kind::hud, "interface");
    the_game->script_widget_layer =
        get_frontend_services().make_layer(ui_layer_kind::script_widgets, "script widg holder");
    static_cast<testing_support::fake_widget*>(the_game->interface_layer)->overlay = &overlay;
    overlay.shown = r.overlay_shown;
    the_game->interface_hidden = r.hidden;
    the_game->intro_animation = r.intro;
    doubles.options->flags[startup_flag::INTERFACE_DISABLE] = r.disabled;
    doubles.gfx.calls.clear();
    the_game->render();
    std::vector<std::string> rendered;
    for (const std::string& line : doubles.gfx.calls) {
      // Matches at the start of the line, so "world::render(0)" and "interface_render_begin" are
      // not taken for widgets.
      if (line.rfind("render(", 0) == 0) rendered.push_back(line);
    }
    EXPECT_EQ(rendered, r.rendered);
    // The test made these layers for the row, so it deletes them and clears both pointers before
    // the game could use them again.
    delete the_game->interface_layer;
    delete the_game->script_widget_layer;
    the_game->interface_layer = the_game->script_widget_layer = nullptr;
  }
}

TEST_F(Game, overlay_texts_of_the_frame_rate_and_the_debug_positions) {
  make();
  the_game->level_running = true;
  doubles.gfx.screen_width = 1280;
  doubles.gfx.screen_height = 960;
  doubles.options->flags[startup_flag::SHOW_FPS] = true;
  doubles.options->flags[startup_flag::SHOW_DEBUG_INFO] = true;
  // 1 / 0.025 is 40 frames a second, in the yellow band from 30 to 60. Without the 0.005 s of
  // sending, 0.02 s remain, which gives the 50.0 in brackets.
  the_game->frame_time = 0.025f;
  the_game->render_send_time = 0.005f;
  hex_font_colours colours;
  the_game->render();
  EXPECT_TRUE(doubles.logged("gfxSetFontColor(FFFFFF00)"));  // 40 frames a second: yellow
  EXPECT_TRUE(doubles.logged("gfxListAddString(40,860,40fps (50.0))"));
  // No hero, camera or analyzer camera: no position lines.
  for (const std::string& line : doubles.gfx.calls) EXPECT_EQ(line.find(" @ "), std::string::npos);

  // Declared before the level and the entities, so it is destroyed after them.
  testing_support::scoped_instance<entity_registry> registry;
  testing_support::fake_level level;
  auto* room = level.add_region("ROOM", vector3d(-10, -10, -10), vector3d(10, 10, 10));
  entity hero(entity_id("HERO"), entity_flavor::ENTITY, 0u);
  hero.set_rel_position(vector3d(1, 2, 3));
  hero.primary_region = room;
  entity camera(entity_id("CAM"), entity_flavor::CAMERA, 0u);
  // This position lies inside ROOM's box, but the camera's primary_region is not set. Its line
  // therefore says "none" and is grey: the text goes by that field and not by the coordinates.
  camera.set_rel_position(vector3d(-4.5f, 0, 0.25f));
  the_game->world->heroes[0] = &hero;
  the_game->current_camera = &camera;
  doubles.gfx.calls.clear();
  the_game->render();
  // A line is lighter while its entity stands in a region.
  const std::vector<std::string> lines = {"gfxSetFontColor(FFFFFFFF)",
                                          "gfxListAddString(40,40,HERO @ <1.00,2.00,3.00> ROOM)",
                                          "gfxSetFontColor(FFA0A0A0)",
                                          "gfxListAddString(40,72,CAMERA @ <-4.50,0.00,0.25> none)"};
  EXPECT_EQ(doubles.order_of(lines), lines);
  // The hero and the camera are locals, while the game lives until the fixture ends, so the
  // pointers to them are taken back first.
  the_game->world->heroes[0] = nullptr;
  the_game->current_camera = nullptr;
  hero.primary_region = nullptr;
}

}  // namespace
}  // namespace zv
