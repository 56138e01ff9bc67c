// The game flow functions on a game: the level request, the flags they set, pausing through the
// level's pause menu, the progress values and the answers without a game.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/testing/call_log.h"
#include "frontend/testing/frontend_double.h"
#include "script/script_strings.h"
#include "scriptlib/testing/library_game.h"
#include "world/dynamics/world_dynamics_system.h"

namespace zv {
namespace {

using testing_support::library_world;

// Counts the demos started; the recorder's other operations do nothing.
class counting_demo_recorder : public demo_recorder {
public:
  int32_t get_mode() const override { return mode_off; }
  void filter_value(int32_t, float&, int32_t) override {}
  void frame_advance() override {}
  bool start_for_level(const pooled_string&) override { return false; }
  void reset() override {}
  void play_next_demo() override { ++demos; }
  void pace_frame() override {}
  int demos = 0;
};

// Runs one function of _global_slc with the given words as its stack parameters and returns the
// words it leaves behind: an empty vector for a function without a result, one word for a number
// or a handle. A call that does not finish is reported under its signature.
std::vector<uint32_t> call_global(library_world& w, const char* signature, std::vector<uint32_t> words = {}) {
  testing_support::library_call c(w, "_global_slc", signature, std::move(words));
  EXPECT_TRUE(c.finished) << signature;
  return c.left();
}
// A text parameter travels as the handle of a script string, one word like a number, so texts and
// numbers can share one parameter list.
uint32_t text(const char* s) { return result_string(pooled_string(s)).handle(); }
uint32_t word(float f) { return library_world::word(f); }

class FlowFunctions : public ::testing::Test {
protected:
  // Reads the result as a number. A handle has to be compared as a raw word through call_global
  // instead, since its bits are not a float.
  float num(const char* signature, std::vector<uint32_t> words = {}) {
    return testing_support::library_call(lg.w, "_global_slc", signature, std::move(words)).num();
  }
  // Besides running the function this checks that it leaves no word behind, as a stray result
  // would upset the stack of a calling script.
  void call(const char* signature, std::vector<uint32_t> words = {}) {
    EXPECT_EQ(call_global(lg.w, signature, std::move(words)), std::vector<uint32_t>{}) << signature;
  }

  // Members are built in this order and destroyed in reverse, so the front-end double is there
  // before the game is built and outlives it.
  testing_support::frontend_double front_end;
  testing_support::library_game lg;
};

// The mission number loses its fraction before it is compared with 0: 2.9 becomes mission 2 and
// starts it, while 0.99 becomes 0 and mission 5 stays. The tutorial row passes 7 and still keeps
// 5. Scene and package are judged apart, so one can change while the other stays.
TEST_F(FlowFunctions, load_level_keeps_what_is_empty_and_takes_only_a_mission_above_0_outside_the_tutorial) {
  struct load_case {
    const char* scene;
    const char* package;
    float mission;
    bool tutorial;
    const char* path_after;
    const char* package_after;
    int mission_after;
    bool started;
  } cases[] = {
      {"", "", 0, false, "M1a\\a", "levels\\a", 5, false},
      {"", "levels\\b", -3, false, "M1a\\a", "levels\\b", 5, false},
      {"M2b\\b", "", 2.9f, false, "M2b\\b", "levels\\a", 2, true},
      {"", "", 7, true, "M1a\\a", "levels\\a", 5, false},
      {"M3c\\c", "levels\\c", 0.99f, false, "M3c\\c", "levels\\c", 5, false},
  };
  for (const load_case& c : cases) {
    // One game serves all rows and load_level writes into it, so each row puts its starting state
    // back. advance_to_next_level starts true, because its clearing by a new mission would not
    // show otherwise.
    game& g = lg.g();
    g.level_path = "M1a\\a";
    g.level_package = "levels\\a";
    g.current_mission = 5;
    g.mission_started = false;
    g.advance_to_next_level = true;
    g.tutorial = c.tutorial;
    g.level_change_requested = false;
    call("load_level(str,str,num)", {text(c.scene), text(c.package), word(c.mission)});
    EXPECT_EQ(g.level_path, pooled_string(c.path_after)) << c.scene << "|" << c.package << "|" << c.mission;
    EXPECT_EQ(g.level_package, pooled_string(c.package_after)) << c.mission;
    EXPECT_EQ(num("get_last_loaded_level()"), static_cast<float>(c.mission_after)) << c.mission;
    EXPECT_EQ(g.mission_started, c.started) << c.mission;
    EXPECT_EQ(num("advance_to_next_level()"), c.started ? 0.0f : 1.0f) << "cleared with a new mission";
    EXPECT_TRUE(g.level_change_requested) << "the next play step changes the level";
  }
}

// ingame_menu is no test for non-zero: 1 sets its flag, while 0.999, 2 and -1 clear it. The other
// setters take 0.1 or 0.5 as on. The two enable functions store the opposite of their argument, so
// 0 sets pause_disabled. The row before each clearing row sets the same flag, which makes the
// clearing visible.
TEST_F(FlowFunctions, the_flag_setters_set_their_flags_from_their_numbers) {
  game& g = lg.g();
  struct flag_case {
    const char* signature;
    float argument;
    // Points into the fixture's game, so the row reads the new value after the call without
    // looking the flag up again.
    bool* flag;
    bool expected;
  } cases[] = {
      {"ingame_menu(num)", 1, &g.menu_flag, true},         {"ingame_menu(num)", 0.999f, &g.menu_flag, false},
      {"ingame_menu(num)", 1, &g.menu_flag, true},         {"ingame_menu(num)", 2, &g.menu_flag, false},
      {"ingame_menu(num)", 1, &g.menu_flag, true},         {"ingame_menu(num)", -1, &g.menu_flag, false},
      {"enable_pause(num)", 0, &g.pause_disabled, true},   {"enable_pause(num)", 0.5f, &g.pause_disabled, false},
      {"enable_interface(num)", 0, &g.interface_hidden, true},
      {"enable_interface(num)", -1, &g.interface_hidden, false},
      {"set_advance_to_next_level(num)", 0.1f, &g.advance_to_next_level, true},
      {"set_advance_to_next_level(num)", 0, &g.advance_to_next_level, false},
      {"set_is_demo_playing(num)", 3, &g.demo_playing, true},
      {"set_is_demo_playing(num)", 0, &g.demo_playing, false},
  };
  for (const flag_case& c : cases) {
    call(c.signature, {word(c.argument)});
    EXPECT_EQ(*c.flag, c.expected) << c.signature << " " << c.argument;
  }
  struct mark_case {
    const char* signature;
    bool* flag;
  } marks[] = {{"level_has_intro_scene_anim()", &g.intro_animation}, {"exit_game()", &g.quit_requested}};
  for (const mark_case& m : marks) {
    *m.flag = false;
    call(m.signature);
    EXPECT_TRUE(*m.flag) << m.signature;
  }
}

TEST_F(FlowFunctions, begin_level_complete_screens_stops_the_vibration_and_lets_it_start_again) {
  // Starts are forbidden beforehand, so finding them allowed afterwards shows that the call itself
  // lifted the ban.
  lg.input.effect.starts_allowed = false;
  lg.input.effect.start_constant(0.5f, true);
  call("begin_level_complete_screens()");
  EXPECT_TRUE(lg.g().level_complete_screens);
  EXPECT_EQ(lg.input.effect.stops, 1);
  EXPECT_TRUE(lg.input.effect.starts_allowed);
  // The effect is optional. The flag is cleared as well, or the last check would be met by the
  // first call.
  lg.input.vibration = nullptr;
  lg.g().level_complete_screens = false;
  call("begin_level_complete_screens()");
  EXPECT_TRUE(lg.g().level_complete_screens) << "without a vibration effect too";
}

TEST_F(FlowFunctions, pause_game_pauses_through_the_pause_menu_and_a_second_call_leaves_the_pause) {
  // Serves as the pause menu's script: its functions return at once, so a pause can be entered and
  // left without a real menu.
  lg.w.load("object _t global\nstatic 64\nfunc _t()\n  RET\nfunc run()\n  RET\nfunc activate()\n  RET\n"
            "func deactivate()\n  RET\n");
  world_dynamics_system* world = lg.g().world;
  world->pause_menu_object = lg.w.object();
  world->pause_menu_instance = lg.w.instance();
  struct pause_step {
    float argument;
    bool paused;
  } steps[] = {{0, false}, {1, true}, {1, false}, {0.5f, true}, {0, false}, {0, false}};
  // The steps build on each other: 1 pauses, the second 1 leaves the pause, 0.5 pauses again
  // because it is not 0, the next 0 leaves, and the last 0 finds no pause and changes nothing.
  for (const pause_step& s : steps) {
    call("pause_game(num)", {word(s.argument)});
    EXPECT_EQ(num("is_paused()"), s.paused ? 1.0f : 0.0f) << "pause_game(" << s.argument << ")";
  }
  // The steps end unpaused, so an answer of 0 after this call means that the pause was refused.
  lg.g().pause_disabled = true;
  call("pause_game(num)", {word(1)});
  EXPECT_EQ(num("is_paused()"), 0.0f) << "pausing disabled";
  // Both pointers came from lg.w, so the level lets go of them before the fixture is taken down.
  world->pause_menu_object = nullptr;
  world->pause_menu_instance = nullptr;
}

TEST_F(FlowFunctions, movies_demos_and_the_progress_values) {
  testing_support::scoped_call_log log;
  call("enqueue_movie(str)", {text("movies\\intro")});
  call("enqueue_movie(str)", {text("movies\\outro")});
  ASSERT_EQ(lg.g().get_movie_queue().size(), 2u);
  EXPECT_EQ(lg.g().get_movie_queue()[1], pooled_string("movies\\outro"));
  // The captured output is shared, so it is emptied first and the search sees just what play_movie
  // reports.
  test_support::report_capture::debug_output.clear();
  call("play_movie(str,num)", {text("movies\\intro"), word(1)});
  EXPECT_NE(test_support::report_capture::debug_output.find("play_movie not used anymore, use enqueue_movie instead"),
            std::string::npos);
  EXPECT_EQ(lg.g().get_movie_queue().size(), 2u) << "nothing queued";

  counting_demo_recorder demos;
  demo_recorder* saved = demo_recorder::instance;
  // The recorder lives on this stack frame, so the old pointer must be back before the test
  // returns. The checks inside call() do not leave the test early, so the restoring line is
  // reached.
  demo_recorder::instance = &demos;
  for (const char* scene : {"", "M9x\\x", "anything"}) call("load_demo(str,str)", {text(scene), text("levels\\x")});
  demo_recorder::instance = saved;
  EXPECT_EQ(demos.demos, 3) << "the texts change nothing: the next demo of the table each time";

  front_end.max_level_unlocked = 4;
  EXPECT_EQ(num("get_max_level_unlocked()"), 4.0f);
  // The level is kept as a whole number: 7.8 is stored as 7.
  call("set_max_level_unlocked(num)", {word(7.8f)});
  EXPECT_EQ(front_end.max_level_unlocked, 7);
  lg.g().demo_status = 200;
  EXPECT_EQ(num("get_demo_status()"), 200.0f);
  EXPECT_EQ(num("get_platform()"), 1.0f);
  EXPECT_EQ(num("TARGET_PC()"), 1.0f);
  EXPECT_EQ(call_global(lg.w, "get_game_object()"), std::vector<uint32_t>{lg.g().mfg.script_handle()});
}

// A plain test without the fixture, so no game is set up. Setters must still take their parameters
// and leave nothing, and functions with a result must still leave one word, here 0, or a script's
// stack would no longer match its calls.
TEST(FlowFunctionsWithoutAGame, every_function_does_nothing_and_answers_0) {
  library_world w;
  for (const char* signature : {"exit_game()", "level_has_intro_scene_anim()", "begin_level_complete_screens()"}) {
    EXPECT_EQ(call_global(w, signature), std::vector<uint32_t>{}) << signature;
  }
  EXPECT_EQ(call_global(w, "load_level(str,str,num)", {text(""), text(""), word(2)}), std::vector<uint32_t>{});
  EXPECT_EQ(call_global(w, "pause_game(num)", {word(1)}), std::vector<uint32_t>{});
  for (const char* signature : {"is_paused()", "get_last_loaded_level()", "get_demo_status()", "get_game_object()",
                                "get_max_level_unlocked()"}) {
    EXPECT_EQ(call_global(w, signature), std::vector<uint32_t>{0}) << signature;
  }
}

}  // namespace
}  // namespace zv
