// The keyboard, the mouse and the MFG as a game holds them: what each frame's key and button
// changes raise in play and in menus, the MFG's script-raised signals, and the signaller class's
// switches and callback removal, through scripts on the real interpreter.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/signal/signal_manager.h"
#include "scriptlib/signals/script_signallers.h"
#include "scriptlib/testing/library_game.h"

namespace zv {
namespace {

using testing_support::library_world;
using testing_support::one_token;
using testing_support::raise_log;
using changes = std::vector<std::pair<int32_t, float>>;

// One log per source, so a raise from the wrong signaller shows up in the wrong list. frame()
// drives the keyboard and mouse inputs, while run() reaches the signallers the way a script does,
// through compiled calls on the interpreter.
class SignalSources : public ::testing::Test {
protected:
  SignalSources() {
    keys.watch(*lg.g().keyboard_signaller, keyboard_signaller::SIGNAL_COUNT);
    clicks.watch(*lg.g().mouse_signaller, mouse_signaller::SIGNAL_COUNT);
    mfg.watch(lg.g().mfg, mfg_signaller::SIGNAL_COUNT);
    // These are static members, shared by every test in the process, so values left by an earlier
    // test would otherwise show up in the first expectations.
    keyboard_signaller::last_key_down = keyboard_signaller::last_key_up = keyboard_signaller::last_character = 0;
  }
  // One frame: the inputs changed, the others kept, then the game's polls.
  void frame(const changes& keys_set, const changes& mouse_set = {}) {
    // The game is settled before the new values are written; inputs not named here stay as they
    // were, so a key remains held until a later frame sets it to 0.
    lg.settle();
    for (auto [k, v] : keys_set) lg.keyboard.set_value(k, v);
    for (auto [i, v] : mouse_set) lg.mouse.set_value(i, v);
    lg.frame();
  }
  // Runs body in run() of a fresh script (a thread that ends in the pass).
  void run(const std::string& body) {
    // The closing RET is appended straight after body, so body must end with a newline. Each call
    // loads a new script, but what it does to a signaller, such as disabling it, lasts beyond the
    // script.
    lg.w.load("object _t global\nstatic 64\nfunc _t()\n  RET\nfunc run()\n" + body + "  RET\n");
    lg.w.thread();
    lg.w.pass(0.1f);
  }

  testing_support::library_game lg;
  raise_log keys, clicks, mfg;
};

TEST_F(SignalSources, the_keyboard_reports_one_key_event_a_frame) {
  // The character is the key code plus 64 for the letters: 26 gives 90 and 3 gives 67. Code 40 is
  // past them and raises KEY_DOWN alone, leaving last_character at 67.
  constexpr int down = keyboard_signaller::KEY_DOWN, up = keyboard_signaller::KEY_UP, chr = keyboard_signaller::CHARACTER;
  struct step {
    const char* what;
    bool front_end;
    changes set;
    std::vector<int> raised;
    int32_t last_down, last_up, last_character;
  } steps[] = {
      {"A pressed during play", false, {{1, 1}}, {down}, 1, 0, 0},
      {"A released during play", false, {{1, 0}}, {}, 1, 0, 0},
      {"Z pressed in the front end", true, {{26, 1}}, {down, chr}, 26, 0, 90},
      {"Z released in the front end", true, {{26, 0}}, {up}, 26, 26, 90},
      {"5 and 3 pressed together", true, {{5, 1}, {3, 1}}, {down, chr}, 3, 26, 67},
      {"both held: 5 is never reported", true, {}, {}, 3, 26, 67},
      {"a key past the letters", true, {{40, 1}}, {down}, 40, 26, 67},
      {"3 released while 2 goes down: the lower wins", true, {{3, 0}, {2, 1}}, {down, chr}, 2, 26, 66},
      {"then 3's release is gone too", true, {}, {}, 2, 26, 66},
  };
  // The steps share one game and build on each other's held keys, so their order matters. One
  // event is reported a frame and the lowest changed key wins; a change that loses is gone,
  // because by the next frame that key no longer differs from its previous value.
  for (const step& s : steps) {
    lg.g().in_front_end = s.front_end;
    frame(s.set);
    EXPECT_EQ(keys.take(), s.raised) << s.what;
    // The last_ values keep their number until the next event of their kind: the release of A
    // during play is neither raised nor recorded, so last_key_up is still 0 in the third step.
    EXPECT_EQ(keyboard_signaller::last_key_down, s.last_down) << s.what;
    EXPECT_EQ(keyboard_signaller::last_key_up, s.last_up) << s.what;
    EXPECT_EQ(keyboard_signaller::last_character, s.last_character) << s.what;
  }
}

TEST_F(SignalSources, the_mouse_raises_buttons_then_the_move_and_only_in_menus) {
  // Button n raises 2n - 1 going down and 2n coming up, so button 8 pressed is 15. The move is
  // signal 0 but comes last, and buttons come in number order even where the step sets the second
  // one first.
  constexpr int32_t b1 = mouse_code_first_button, b2 = mouse_code_first_button + 1, b8 = mouse_code_first_button + 7;
  struct step {
    const char* what;
    bool front_end, menu;
    changes set;
    std::vector<int> raised;
  } steps[] = {
      {"buttons 1 and 2 with a move in the front end", true, false, {{b2, 1}, {b1, 1}, {mouse_code_x, 3}}, {1, 3, 0}},
      {"held still: nothing", true, false, {}, {}},
      {"released and 8 pressed, y moved, in the in-game menu", false, true, {{b1, 0}, {b2, 0}, {b8, 1}, {mouse_code_y, 2}},
       {2, 4, 15, 0}},
      {"during play nothing", false, false, {{b8, 0}, {b1, 1}, {mouse_code_x, -4}}, {}},
      {"a move of less than half a unit is no move", true, false, {{mouse_code_x, -4.4f}}, {}},
  };
  for (const step& s : steps) {
    // Either flag is enough to let the mouse raise. A change made while both are false is not made
    // up later: button 1 goes down during play, and the last step, back in the front end, still
    // expects nothing. That step moves x from -4 to -4.4, a change of 0.4.
    lg.g().in_front_end = s.front_end;
    lg.g().menu_flag = s.menu;
    frame({}, s.set);
    EXPECT_EQ(clicks.take(), s.raised) << s.what;
  }
}

TEST_F(SignalSources, the_mfg_raises_what_scripts_ask_for_0_to_31_and_warns_for_the_rest) {
  struct raise_case {
    const char* number;
    std::vector<int> raised;
    const char* warning;
  } cases[] = {
      {"31.9", {31}, nullptr},
      {"-0.5", {0}, nullptr},
      {"3", {3}, nullptr},
      {"32", {}, "The MFG only has 0-31 as valid signals, you passed in 32"},
      {"-1", {}, "The MFG only has 0-31 as valid signals, you passed in -1"},
      {"33", {}, "The MFG only has 0-31 as valid signals, you passed in 33"},
  };
  // The number is truncated toward zero before the range check, so 31.9 passes as 31 and -0.5 as
  // 0. Signals 32 and 33 do exist, for the music, but a script is refused them with the warning.
  for (const raise_case& c : cases) {
    // The captured output is shared, so it is emptied before each run; otherwise a warning from
    // one case would satisfy or spoil the next.
    test_support::report_capture::debug_output.clear();
    // The instance is pushed first, then the argument, then the call by signature. The number goes
    // in as text, which lets a case hold a fraction.
    run(std::string("  PSH CLV script_mfg MFG\n  PSH NUM ") + c.number + "\n  BSL LFR script_mfg raise_signal(num)\n");
    EXPECT_EQ(mfg.take(), c.raised) << c.number;
    if (c.warning != nullptr) {
      EXPECT_NE(test_support::report_capture::debug_output.find(c.warning), std::string::npos)
          << c.number << ": " << test_support::report_capture::debug_output;
    } else {
      EXPECT_EQ(test_support::report_capture::debug_output, "") << c.number;
    }
  }
}

TEST_F(SignalSources, the_music_tells_the_mfg_when_a_track_starts_and_when_it_ends) {
  lg.aud.define_sound("THEME");
  // The sound has to be loaded before it can be played as music; a failure here would make the
  // signals below meaningless, so the test stops.
  ASSERT_NE(sound_load("theme"), 0);
  lg.g().play_music(game::music_track_name(pooled_string("music\\theme.wav")));
  // The switch is raised inside play_music itself: no frame has been advanced yet.
  EXPECT_EQ(mfg.take(), std::vector<int>{mfg_signaller::MUSIC_TRACK_SWITCH});
  // The layer is advanced before the game's music step, so that music_step looks at the new state
  // of the track. The same pair is repeated after finish(), and there it is what raises
  // MUSIC_FINISHED.
  audFrameAdvance(0.1f);
  lg.g().music_step(0.1f);
  EXPECT_EQ(mfg.take(), std::vector<int>{}) << "playing";
  lg.aud.finish(lg.g().music_track);
  audFrameAdvance(0.1f);
  lg.g().music_step(0.1f);
  EXPECT_EQ(mfg.take(), std::vector<int>{mfg_signaller::MUSIC_FINISHED});
}

TEST_F(SignalSources, disable_signals_stops_every_raise_of_its_signaller_until_enable_signals) {
  run("  PSH CLV script_keyboard KEYBOARD_1\n  BSL LFR script_keyboard disable_signals()\n");
  // The keyboard is still polled while disabled and last_key_down is updated; just the raise is
  // dropped.
  frame({{1, 1}});
  EXPECT_EQ(keys.take(), std::vector<int>{}) << "disabled";
  EXPECT_EQ(keyboard_signaller::last_key_down, 1) << "the key is still seen";
  run("  PSH CLV script_mfg MFG\n  BSL LFR script_mfg disable_signals()\n"
      "  PSH CLV script_mfg MFG\n  PSH NUM 4\n  BSL LFR script_mfg raise_signal(num)\n");
  EXPECT_EQ(mfg.take(), std::vector<int>{});
  run("  PSH CLV script_keyboard KEYBOARD_1\n  BSL LFR script_keyboard enable_signals()\n");
  // A is still held from before, so the single KEY_DOWN belongs to key 2. The press missed while
  // disabled is not raised afterwards.
  frame({{2, 1}});
  EXPECT_EQ(keys.take(), std::vector<int>{keyboard_signaller::KEY_DOWN});
}

TEST_F(SignalSources, clear_callback_removes_the_first_script_callback_of_that_function_from_each_signal) {
  // Two callbacks of on_key() and one of other() on KEY_DOWN, one of on_key() on KEY_UP; the
  // engine's own callbacks (the log's) stay whatever is cleared.
  lg.w.load(
      "object _t global\nstatic 64\nfunc _t()\n  RET\nfunc run()\n"
      "  PSH CLV script_keyboard KEYBOARD_1\n  PSH PSIG script_keyboard::KEY_DOWN\n  SCB SFR _t on_key()\n"
      "  PSH CLV script_keyboard KEYBOARD_1\n  PSH PSIG script_keyboard::KEY_DOWN\n  SCB SFR _t other()\n"
      "  PSH CLV script_keyboard KEYBOARD_1\n  PSH PSIG script_keyboard::KEY_DOWN\n  SCB SFR _t on_key()\n"
      "  PSH CLV script_keyboard KEYBOARD_1\n  PSH PSIG script_keyboard::KEY_UP\n  SCB SFR _t on_key()\n"
      "  RET\nfunc on_key()\n  RET\nfunc other()\n  RET\nfunc clear_one()\n"
      "  PSH CLV script_keyboard KEYBOARD_1\n  PSH STR \"on_key\"\n  BSL LFR script_keyboard clear_callback(str)\n"
      "  RET\nfunc clear_all()\n"
      "  PSH CLV script_keyboard KEYBOARD_1\n  BSL LFR script_keyboard clear_callbacks()\n  RET\n");
  signaller& kb = *lg.g().keyboard_signaller;
  // Callbacks on KEY_DOWN and on KEY_UP. The log holds one on each, so three script callbacks make
  // 4 on the first and one makes 2 on the second.
  auto counts = [&] {
    return std::vector<size_t>{kb.find_signal(keyboard_signaller::KEY_DOWN)->callbacks().size(),
                               kb.find_signal(keyboard_signaller::KEY_UP)->callbacks().size()};
  };
  // Starts a function on the instance already loaded, where run() would load a new script and lose
  // sight of the callbacks set here. The signature must be one defined in the text above, since
  // the index found is used directly.
  auto start = [&](const char* signature) {
    const int f = lg.w.object()->find_function(pooled_string(signature));
    lg.w.instance()->spawn_thread(lg.w.object()->functions[static_cast<size_t>(f)].get());
    lg.w.pass(0.1f);
  };
  start("run()");
  EXPECT_EQ(counts(), (std::vector<size_t>{4, 2}));
  // The function is named without parentheses and one match goes from each signal: KEY_DOWN's
  // on_key, other, on_key becomes other, on_key. The second call takes the remaining on_key, and
  // clear_all() then removes other.
  start("clear_one()");
  EXPECT_EQ(counts(), (std::vector<size_t>{3, 1})) << "one on_key() from each";
  start("clear_one()");
  EXPECT_EQ(counts(), (std::vector<size_t>{2, 1})) << "the second on_key(); KEY_UP has none left";
  start("clear_all()");
  EXPECT_EQ(counts(), (std::vector<size_t>{1, 1})) << "only the engine's own";
  // The log still receives the signal, which shows that its callback survived and not just that
  // the count is right.
  frame({{7, 1}});
  EXPECT_EQ(keys.take(), std::vector<int>{keyboard_signaller::KEY_DOWN});
}

TEST_F(SignalSources, each_class_finds_only_its_own_name_and_reads_it_in_any_case) {
  const uint32_t keyboard = lg.g().keyboard_signaller->script_handle();
  const uint32_t mouse = lg.g().mouse_signaller->script_handle();
  const uint32_t the_mfg = lg.g().mfg.script_handle();
  // found is the exact-name lookup and read is what a chunk file's token gives. They differ where
  // case is the only difference: mfg finds 0 but reads as the MFG. Another class's name gives 0
  // both ways, and the parent class signaller knows none of them.
  struct name_case {
    const char* class_name;
    const char* name;
    uint32_t found, read;
  } cases[] = {
      {"script_keyboard", "KEYBOARD_1", keyboard, keyboard}, {"script_keyboard", "keyboard_1", 0, keyboard},
      {"script_keyboard", "NULL", 0, 0},                     {"script_keyboard", "MOUSE_1", 0, 0},
      {"script_mouse", "MOUSE_1", mouse, mouse},             {"script_mouse", "Mouse_1", 0, mouse},
      {"script_mfg", "MFG", the_mfg, the_mfg},               {"script_mfg", "mfg", 0, the_mfg},
      {"script_mfg", "KEYBOARD_1", 0, 0},                    {"signaller", "MFG", 0, 0},
  };
  for (const name_case& c : cases) {
    script_library_class* cls = lg.w.table.find_class(pooled_string(c.class_name));
    ASSERT_NE(cls, nullptr) << c.class_name;
    EXPECT_EQ(cls->find_instance(pooled_string(c.name)), c.found) << c.class_name << " " << c.name;
    uint32_t value = 0;
    one_token token(c.name);
    cls->read_value(token, &value);
    EXPECT_EQ(value, c.read) << c.class_name << " reads " << c.name;
  }
}

// Scripts refer to signals by these qualified names, so each must map to the number the engine
// raises. Presses and releases alternate, as in CIRCLE_RELEASED 7, but the DI_B signals have one
// number each: 32 + 31 gives DI_B31_PRESSED 63.
TEST_F(SignalSources, the_signal_names_have_their_numbers) {
  struct named {
    const char* name;
    int index;
  } names[] = {
      {"script_keyboard::KEY_DOWN", 0},         {"script_keyboard::CHARACTER", 2},
      {"script_mouse::MSE_MOVED", 0},           {"script_mouse::B1_PRESSED", 1},
      {"script_mouse::B5_RELEASED", 10},        {"script_mouse::B8_RELEASED", 16},
      {"script_mfg::SIGNAL_0", 0},              {"script_mfg::SIGNAL_31", 31},
      {"script_mfg::MUSIC_TRACK_SWITCH", 32},   {"script_mfg::MUSIC_FINISHED", 33},
      {"script_controller::X_PRESSED", 0},      {"script_controller::CIRCLE_RELEASED", 7},
      {"script_controller::R3_PRESSED", 18},    {"script_controller::DOWN_RELEASED", 27},
      {"script_controller::SELECT_RELEASED", 31}, {"script_controller::DI_B0_PRESSED", 32},
      {"script_controller::DI_B31_PRESSED", 63},
  };
  for (const named& n : names) EXPECT_EQ(lg.w.signals.find_signal(pooled_string(n.name)), n.index) << n.name;
}

}  // namespace
}  // namespace zv

namespace zv {
namespace {

// Runs on a bare library_world instead of the fixture, so the classes are registered but there is
// no game behind them.
TEST(NamedSignallerClass, every_signal_source_class_is_a_signaller_of_4_bytes) {
  library_world w;
  struct made {
    const char* name;
    const char* parent;
  } classes[] = {{"signaller", nullptr},       {"script_controller", "signaller"}, {"script_keyboard", "signaller"},
                 {"script_mouse", "signaller"}, {"script_mfg", "signaller"},       {"sound_instance", nullptr}};
  for (const made& m : classes) {
    script_library_class* cls = w.table.find_class(pooled_string(m.name));
    ASSERT_NE(cls, nullptr) << m.name;
    EXPECT_EQ(cls->value_size, 4) << m.name;
    // Compares pointers, so the parent has to be the very class in the table and not just one with
    // the same name; a null parent means the class stands alone.
    EXPECT_EQ(cls->parent, m.parent != nullptr ? w.table.find_class(pooled_string(m.parent)) : nullptr) << m.name;
  }
  // Without a game every name gives null.
  for (const char* name : {"script_controller", "script_keyboard", "script_mouse", "script_mfg"}) {
    EXPECT_EQ(w.table.find_class(pooled_string(name))->find_instance(pooled_string("CONTROLLER_1")), 0u) << name;
  }
  // The loop above gives CONTROLLER_1 to all four classes, which is a real name for one of them,
  // so the MFG is asked here by its own name as well.
  EXPECT_EQ(w.table.find_class(pooled_string("script_mfg"))->find_instance(pooled_string("MFG")), 0u);
}

}  // namespace
}  // namespace zv
