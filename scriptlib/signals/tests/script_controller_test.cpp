// CONTROLLER_1 as the game polls it: buttons held over frames, the stick's thresholds, the pause,
// the all-controllers scan of a level load, and the five members scripts ask directly.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scriptlib/signals/script_signallers.h"
#include "scriptlib/testing/library_game.h"

namespace zv {
namespace {

using testing_support::library_world;
using testing_support::raise_log;
using sc = script_controller;

// Input codes of the scripted pad, the numbers a script passes to is_button_pressed(num). They are
// not signal numbers: X is input 10 but raises signal 0 going down.
constexpr int32_t x_button = 10;
constexpr int32_t start_button = 20;

// Each test gets its own game and a log on the first controller signaller. The usual step is
// frame() to change inputs and poll, then pad.take() for the signals raised since the last take,
// or ask() for what a member answers at that moment.
class ScriptController : public ::testing::Test {
protected:
  ScriptController() { pad.watch(*lg.g().controller_signallers[0], sc::SIGNAL_COUNT); }

  // One frame of the game's polls with these pad-1 inputs changed and the rest held.
  void frame(std::vector<std::pair<int32_t, float>> pad1, std::vector<std::pair<int32_t, float>> pad2 = {}) {
    // An input named in neither list keeps its value, so frame({}) after a press is a frame with
    // the button held.
    lg.settle();
    for (auto [i, v] : pad1) lg.pad1.set_value(i, v);
    for (auto [i, v] : pad2) lg.pad2.set_value(i, v);
    lg.frame();
  }
  // A member of CONTROLLER_1 called through the harness.
  float ask(const char* signature, std::initializer_list<uint32_t> args = {}) {
    // The instance's handle is the first word and the arguments follow as raw 32-bit words, so a
    // num has to be packed with library_world::word() by the caller.
    std::vector<uint32_t> words = {lg.g().controller_signallers[0]->script_handle()};
    words.insert(words.end(), args.begin(), args.end());
    return testing_support::library_call(lg.w, "script_controller", signature, words).num();
  }

  // Declared before the log, so it is built first and destroyed last: the game outlives the log
  // that watches one of its signallers.
  testing_support::library_game lg;
  raise_log pad;
};

TEST_F(ScriptController, a_button_held_over_frames_raises_once_going_down_and_once_coming_up) {
  // One list per frame. The release signal is the press signal plus one, and the frames where the
  // value stays at 1 or at 0 expect an empty list.
  const std::vector<std::vector<int>> expected = {{sc::X_PRESSED}, {}, {}, {sc::X_PRESSED + 1}, {}};
  const float values[] = {1, 1, 1, 0, 0};
  for (size_t f = 0; f < expected.size(); ++f) {
    frame({{x_button, values[f]}});
    EXPECT_EQ(pad.take(), expected[f]) << "frame " << f;
  }
}

TEST_F(ScriptController, every_button_has_its_pair_of_signals_in_scan_order) {
  // START, SELECT, X, CIRCLE, SQUARE, TRIANGLE, L1, L2, R1, R2, L3, R3 all down in one frame.
  frame({{20, 1}, {21, 1}, {10, 1}, {11, 1}, {13, 1}, {14, 1}, {16, 1}, {18, 1}, {17, 1}, {19, 1}, {6, 1}, {9, 1}});
  // The order is that of the scan, neither of the signal numbers nor of the inputs as set: START
  // gives 28 first, X gives 0 third. In the release below START gives 28 + 1 and R3 18 + 1.
  EXPECT_EQ(pad.take(), (std::vector<int>{28, 30, 0, 6, 2, 4, 8, 10, 12, 14, 16, 18}));
  frame({{20, 0}, {9, 0}});
  EXPECT_EQ(pad.take(), (std::vector<int>{29, 19}));
}

TEST_F(ScriptController, the_stick_passes_its_thresholds_on_both_axes) {
  struct axis_case {
    int32_t axis;
    float values[5];
    std::vector<int> raised[5];
  } cases[] = {
      {sc::stick_x_code, {0.9f, 0.85f, 0.5f, 0.8f, 0.8f},
       {{sc::RIGHT_PRESSED}, {}, {sc::RIGHT_PRESSED + 1}, {sc::RIGHT_PRESSED}, {}}},
      {sc::stick_x_code, {-0.9f, -0.85f, -0.5f, -1.0f, 1.0f},
       {{sc::LEFT_PRESSED}, {}, {sc::LEFT_PRESSED + 1}, {sc::LEFT_PRESSED}, {sc::RIGHT_PRESSED, sc::LEFT_PRESSED + 1}}},
      // Coming back to exactly -0.8 is a release, though -0.8 itself reads as up.
      {sc::stick_y_code, {0.9f, 0.85f, 0.5f, -0.9f, -0.8f},
       {{sc::DOWN_PRESSED}, {}, {sc::DOWN_PRESSED + 1}, {sc::UP_PRESSED}, {sc::UP_PRESSED + 1}}},
      // From exactly -0.8 the stick must first pass it to be released.
      {sc::stick_y_code, {-0.8f, -0.79f, 1.0f, 0.0f, 0.0f},
       {{sc::UP_PRESSED}, {}, {sc::DOWN_PRESSED}, {sc::DOWN_PRESSED + 1}, {}}},
  };
  for (const axis_case& c : cases) {
    // Both the current and the previous value go back to rest, or the end of one case would leak
    // into the next: the third case ends at -0.8 and the fourth starts there, so its first frame
    // would hold no change to raise UP_PRESSED.
    lg.pad1.set_value(c.axis, 0.0f);
    lg.pad1.set_previous(c.axis, 0.0f);
    for (int f = 0; f < 5; ++f) {
      frame({{c.axis, c.values[f]}});
      EXPECT_EQ(pad.take(), c.raised[f]) << "axis " << c.axis << " to " << c.values[f];
    }
  }
}

TEST_F(ScriptController, a_paused_or_inactive_game_raises_nothing_but_the_members_still_answer) {
  for (bool paused : {true, false}) {
    lg.g().paused = paused;
    // Each round leaves one reason for silence: first paused but active, then running but
    // inactive.
    lg.g().active = paused;
    frame({{x_button, 1}, {sc::stick_x_code, 0.9f}});
    EXPECT_EQ(pad.take(), std::vector<int>{}) << (paused ? "paused" : "inactive");
    EXPECT_EQ(ask("is_right_pressed()"), 1.0f);
    EXPECT_EQ(ask("is_button_pressed(num)", {library_world::word(10.7f)}), 1.0f) << "X, truncated";
    // Back to rest, so that X in the second round is a new press; is_button_pressed answers 1 just
    // on the frame of the change.
    frame({{x_button, 0}, {sc::stick_x_code, 0.0f}});
  }
}

TEST_F(ScriptController, the_members_read_the_current_controller_or_in_a_load_every_pad) {
  struct ask_case {
    const char* signature;
    std::vector<std::pair<int32_t, float>> pad1, pad2;
    float alone, all_pads;  // the current controller 1 alone; pads 1 to 8
  } cases[] = {
      {"is_up_pressed()", {{3, -0.8f}}, {}, 1, 1},
      {"is_up_pressed()", {{3, -0.79f}}, {{3, -1.0f}}, 0, 1},
      {"is_down_pressed()", {}, {{3, 0.8f}}, 0, 1},
      {"is_left_pressed()", {{2, -0.95f}}, {}, 1, 1},
      {"is_right_pressed()", {{2, 0.5f}}, {{2, 0.81f}}, 0, 1},
      {"is_right_pressed()", {{3, 0.9f}}, {}, 0, 0},
  };
  for (const ask_case& c : cases) {
    lg.g().paused = true;  // no signals in the way
    // frame() keeps whatever an earlier row set, so both axes of both pads are cleared before the
    // row's own values go in.
    for (int32_t axis : {2, 3}) {
      lg.pad1.set_value(axis, 0.0f);
      lg.pad2.set_value(axis, 0.0f);
    }
    frame(c.pad1, c.pad2);
    // The same frame is asked twice with the flag alone changed. In the second row pad 1 at -0.79
    // falls short of -0.8 and gives 0, while pad 2 at -1.0 makes the answer 1 once every pad
    // counts.
    lg.g().all_controllers = false;
    EXPECT_EQ(ask(c.signature), c.alone) << c.signature << " on controller 1";
    lg.g().all_controllers = true;
    EXPECT_EQ(ask(c.signature), c.all_pads) << c.signature << " on every pad";
  }
  // A button goes down on the frame it changes, on any pad during a load.
  lg.g().paused = true;
  frame({}, {{start_button, 1}});
  lg.g().all_controllers = false;
  EXPECT_EQ(ask("is_button_pressed(num)", {library_world::word(20)}), 0.0f);
  lg.g().all_controllers = true;
  EXPECT_EQ(ask("is_button_pressed(num)", {library_world::word(20)}), 1.0f);
  // Start stays down on pad 2 without a change, so the answer falls back to 0 even with all pads
  // read.
  frame({});
  EXPECT_EQ(ask("is_button_pressed(num)", {library_world::word(20)}), 0.0f) << "held";
}

TEST_F(ScriptController, while_a_level_loads_every_pad_counts_and_each_signal_is_raised_once) {
  lg.g().all_controllers = true;
  lg.input.current_controller = 1;
  // X is down on both pads but raised once, and START, first in the single-pad scan, comes after X
  // here because 28 is above 0.
  frame({{x_button, 1}}, {{x_button, 1}, {start_button, 1}});
  EXPECT_EQ(pad.take(), (std::vector<int>{sc::X_PRESSED, sc::START_PRESSED})) << "once each, in number order";
  EXPECT_EQ(lg.input.current_controller, 2) << "the last pad that produced one";
  frame({{x_button, 0}}, {{x_button, 0}});
  EXPECT_EQ(pad.take(), std::vector<int>{sc::X_PRESSED + 1});
  lg.input.current_controller = 1;
  frame({});
  EXPECT_EQ(lg.input.current_controller, 1) << "nothing produced: unchanged";

  // Out of the load only the current controller is read.
  lg.g().all_controllers = false;
  lg.input.current_controller = 1;
  frame({}, {{x_button, 1}});
  EXPECT_EQ(pad.take(), std::vector<int>{});
  // CONTROLLER_1's signaller follows the current controller, not pad 1. Pad 2's X went down unseen
  // in the frame before, yet its release is raised now.
  lg.input.current_controller = 2;
  frame({}, {{x_button, 0}});
  EXPECT_EQ(pad.take(), std::vector<int>{sc::X_PRESSED + 1});
}

TEST_F(ScriptController, a_pad_that_is_missing_or_unnumbered_is_skipped) {
  testing::scripted_input_device unnumbered{-1, 32};
  lg.input.slots[1] = &unnumbered;
  unnumbered.set(x_button, 1.0f);
  lg.frame();
  EXPECT_EQ(pad.take(), std::vector<int>{});
  // The slot must let go of the local device before the test ends, since the fixture's game
  // outlives it.
  lg.input.slots[1] = nullptr;
  lg.input.devices.erase(1);
  lg.frame();
  EXPECT_EQ(ask("is_button_pressed(num)", {library_world::word(10)}), 0.0f);
}

TEST_F(ScriptController, only_the_exact_names_give_the_two_controllers) {
  script_library_class* cls = lg.w.table.find_class(pooled_string("script_controller"));
  ASSERT_NE(cls, nullptr);
  EXPECT_EQ(cls->parent_name, pooled_string("signaller"));
  const uint32_t one = lg.g().controller_signallers[0]->script_handle();
  const uint32_t two = lg.g().controller_signallers[1]->script_handle();
  struct name_case {
    const char* name;
    uint32_t handle;
  } cases[] = {{"NULL", 0}, {"CONTROLLER_1", one}, {"CONTROLLER_2", two}, {"controller_1", 0}, {"CONTROLLER_3", 0}, {"", 0}};
  // An unknown name gives the same 0 as NULL, and the match is by case: controller_1 finds nothing
  // here, though read_value below accepts controller_2.
  for (const name_case& c : cases) EXPECT_EQ(cls->find_instance(pooled_string(c.name)), c.handle) << c.name;
  EXPECT_NE(one, two);
  // A chunk file's token is upper-cased first.
  struct token : script_value_source {
    float read_float() override { return 0.0f; }
    pooled_string read_string() override { return pooled_string("controller_2"); }
    pooled_string position_text() const override { return pooled_string("test"); }
  } source;
  uint32_t value = 0;
  cls->read_value(source, &value);
  EXPECT_EQ(value, two);
}

}  // namespace
}  // namespace zv
