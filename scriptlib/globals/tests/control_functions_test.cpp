// The control functions on the input layer's doubles, the real key-binding tables and vibration
// effect, and a Game.ini in a temporary folder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/testing/scoped_install.h"
#include "core/testing/temp_folder.h"
#include "entity/base/body_part_table.h"
#include "entity/base/entity.h"
#include "entity/base/entity_id.h"
#include "hwl/input/input_manager_impl.h"
#include "hwl/input/key_binding_tables.h"
#include "hwl/platform/settings_file.h"
#include "script/script_strings.h"
#include "scriptlib/signals/script_signallers.h"
#include "scriptlib/testing/library_game.h"
#include "world/dynamics/world_dynamics_system.h"

namespace zv {
namespace {

using testing_support::library_world;

// Arguments travel to a script function as 32-bit words, so a number is converted here before it
// goes into a call's word list.
uint32_t word(float f) { return library_world::word(f); }
// The text goes through result_string, and the handle of that result is the word a call takes for
// a str argument.
uint32_t text(const char* s) { return result_string(pooled_string(s)).handle(); }

// The constructor body runs once the members exist, and the destructor body runs while they still
// do. That lets the fixture point the global key_bindings::instance at its own member for exactly
// the time the member lives.
class ControlFunctions : public ::testing::Test {
protected:
  // The settings path leads into the temporary folder, so the tests that store bindings or the
  // controller type write a Game.ini of their own.
  ControlFunctions() {
    settings_file_set_path((ini_folder.engine() + "Game.ini").c_str());
    key_bindings::instance = &bindings;
  }
  // The pointer is cleared before bindings is destroyed; otherwise the global would outlast the
  // tables it points at.
  ~ControlFunctions() override { key_bindings::instance = nullptr; }

  // Answers the words on the stack after the function's first run: words of the caller that the
  // function did not take, then its answer. A function that waits is not repeated here; such tests
  // hold a library_call and use again().
  std::vector<uint32_t> call(const char* signature, std::vector<uint32_t> words = {}) {
    return testing_support::library_call(lg.w, "_global_slc", signature, std::move(words)).left();
  }
  float num(const char* signature, std::vector<uint32_t> words = {}) {
    return testing_support::library_call(lg.w, "_global_slc", signature, std::move(words)).num();
  }

  testing_support::temp_folder ini_folder;
  key_binding_tables bindings;
  testing_support::library_game lg;
};

// The answer is the positive change itself and not a flag: a change of 0.6 answers 0.6, a control
// that stays held answers 0, and a release with change -1 also answers 0.
TEST_F(ControlFunctions, get_control_trigger_gives_1_only_on_the_frame_a_held_control_goes_down) {
  struct frame_case {
    float state, delta, trigger;
  } frames[] = {{1, 1, 1}, {1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 0, 0}, {0.6f, 0.6f, 0.6f}};
  for (const frame_case& f : frames) {
    lg.input.set_state(12, f.state);
    lg.input.set_delta(12, f.delta);
    // The control number is truncated, so 12.9 asks for control 12, the one set up above. Rounding
    // would ask for control 13, which this test never sets.
    EXPECT_EQ(num("get_control_trigger(num)", {word(12.9f)}), f.trigger) << f.state << " " << f.delta;
    EXPECT_EQ(num("get_control_state(num)", {word(12)}), f.state);
  }
}

TEST_F(ControlFunctions, wait_keypress_waits_for_control_47_whatever_its_text) {
  for (const char* said : {"", "press X", "ENTER"}) {
    // The change is put back to 0 because the previous text left it at 1, which would end the wait
    // on its first call.
    lg.input.set_delta(47, 0);
    testing_support::library_call wait(lg.w, "_global_slc", "wait_keypress(str)", {text(said)});
    EXPECT_FALSE(wait.finished) << said;
    lg.input.set_delta(47, -1);
    EXPECT_FALSE(wait.again()) << "a release is no press";
    lg.input.set_delta(47, 1);
    EXPECT_TRUE(wait.again()) << said;
    // The change is still 1 here, so a new call finishes without being repeated: the function
    // tests the control before it waits.
    EXPECT_TRUE(testing_support::library_call(lg.w, "_global_slc", "wait_keypress(str)", {text(said)}).finished)
        << "a press already there ends the first call";
  }
}

// Control 34 must report a change of 1: a half press of 0.5 answers 0, as a release does. The
// frozen and suspended rows keep the full press, so the 0 they expect comes from the hero's
// condition alone.
TEST_F(ControlFunctions, is_action_button_down_needs_the_press_a_free_hero_and_one_that_is_not_suspended) {
  // The registry and the body-part table are installed before the hero is built, and being
  // declared first they are also removed after it.
  testing_support::scoped_instance<entity_registry> registry;
  testing_support::scoped_instance<body_part_table> body_parts;
  entity hero(entity_id("ZELVAN"), entity_flavor::ENTITY, 0u);
  lg.g().world->heroes[0] = &hero;
  struct action_case {
    float delta;
    bool frozen, suspended;
    float down;
  } cases[] = {{1, false, false, 1}, {0, false, false, 0}, {0.5f, false, false, 0},
               {1, true, false, 0},  {1, false, true, 0},  {-1, false, false, 0}};
  for (const action_case& c : cases) {
    lg.input.set_delta(34, c.delta);
    lg.g().hero_frozen = c.frozen;
    // Just the F1_SUSPENDED bit changes; the hero's other flags keep what the entity's constructor
    // gave them.
    hero.flag_word1 = c.suspended ? (hero.flag_word1 | F1_SUSPENDED) : (hero.flag_word1 & ~F1_SUSPENDED);
    EXPECT_EQ(num("is_action_button_down()"), c.down) << c.delta << " " << c.frozen << " " << c.suspended;
  }
  // This serves the last check, and it also takes the local hero out of the world, which outlives
  // it. The press is full and the freeze is off, so the missing hero is the one reason left for
  // the answer 0.
  lg.g().world->heroes[0] = nullptr;
  lg.input.set_delta(34, 1);
  lg.g().hero_frozen = false;
  EXPECT_EQ(num("is_action_button_down()"), 0.0f) << "no hero";
}

TEST_F(ControlFunctions, the_binding_functions_edit_the_three_tables) {
  // Slot 3 (WEB) takes the key of slot 7 (WEB_ZIP), which gets slot 3's old key.
  const float web = num("get_keyboard_button(num)", {word(3)});
  // Both keys are read before the change, so the test compares them with each other and does not
  // depend on which keys the defaults are.
  const float zip = num("get_keyboard_button(num)", {word(7)});
  call("set_keyboard_button(num,num)", {word(3), word(zip)});
  EXPECT_EQ(num("get_keyboard_button(num)", {word(3)}), zip);
  EXPECT_EQ(num("get_keyboard_button(num)", {word(7)}), web);

  // Setting a slot trades buttons with the slot that held the new one. Slot 0 takes button 5 and
  // reads 5 + 1 = 6, while slot 5 gets slot 0's old button 0 and reads 1.
  call("set_controller_button(num,num)", {word(0), word(5)});
  EXPECT_EQ(num("get_controller_button(num)", {word(0)}), 6.0f) << "buttons read numbered from 1";
  EXPECT_EQ(num("get_controller_button(num)", {word(5)}), 1.0f) << "the slot that had 5 took 0";
  // Button 1 reads back as 2, by the same numbering from 1. A negative reading stands for a slot
  // without a button, so callers must not take the reading as a button number unchecked.
  call("set_mouse_button(num,num)", {word(2), word(1)});
  EXPECT_EQ(num("get_mouse_button(num)", {word(2)}), 2.0f);
  EXPECT_LT(num("get_mouse_button(num)", {word(3)}), 0.0f) << "unbound";

  // default_keyboard_buttons(1) is the joystick table's group: the keyboard keeps its change.
  call("default_keyboard_buttons(num)", {word(1)});
  EXPECT_EQ(num("get_controller_button(num)", {word(0)}), 1.0f);
  EXPECT_EQ(num("get_keyboard_button(num)", {word(3)}), zip);
  // The number picks the table, not the function's name. Group 0 restores the keyboard even
  // through the mouse function, and slot 2 of the mouse keeps its button.
  call("default_mouse_buttons(num)", {word(0)});
  EXPECT_EQ(num("get_keyboard_button(num)", {word(3)}), web) << "group 0: keyboard slots, the same operation";
  EXPECT_EQ(num("get_mouse_button(num)", {word(2)}), 2.0f);
  // Group 3 is the mouse table, reached here through the keyboard function. Slot 2 had no button
  // by default, so it reads negative again.
  call("default_keyboard_buttons(num)", {word(3)});
  EXPECT_LT(num("get_mouse_button(num)", {word(2)}), 0.0f);
  // This reset takes no group and acts on the controller table: slot 4 leaves button 9 and returns
  // to button 4, read as 5.
  call("set_controller_button(num,num)", {word(4), word(9)});
  call("default_controller_buttons()");
  EXPECT_EQ(num("get_controller_button(num)", {word(4)}), 5.0f);

  // A slot outside its table reads 0 and writes nothing.
  struct bad_slot {
    const char* getter;
    const char* setter;
    float slot;
  } bad[] = {{"get_keyboard_button(num)", "set_keyboard_button(num,num)", 19},
             {"get_keyboard_button(num)", "set_keyboard_button(num,num)", -1},
             {"get_controller_button(num)", "set_controller_button(num,num)", 11},
             {"get_mouse_button(num)", "set_mouse_button(num,num)", 100000}};
  // For the controller a reading of 0 cannot be mistaken for a button, since button 0 reads as 1.
  for (const bad_slot& b : bad) {
    call(b.setter, {word(b.slot), word(2)});
    EXPECT_EQ(num(b.getter, {word(b.slot)}), 0.0f) << b.getter << " " << b.slot;
  }
  EXPECT_EQ(num("get_keyboard_button(num)", {word(3)}), web);
  // The bad calls asked for button 2, which slot 2 holds. Had the write to slot 11 gone through as
  // a trade, slot 2 would have lost its button and would no longer read 2 + 1 = 3.
  EXPECT_EQ(num("get_controller_button(num)", {word(2)}), 3.0f);

  call("store_controller_buttons()");
  EXPECT_NE(ini_folder.read("Game.ini").find("[JOYSTICK]"), std::string::npos);
}

TEST_F(ControlFunctions, the_controller_type_lives_in_the_flags_section_of_game_ini) {
  // The replacement function below is a lambda without captures, as a plain function pointer
  // needs, so its counter has to be static. It is set to 0 again because a static keeps its value
  // when the test is repeated in one process.
  static int reloads = 0;
  reloads = 0;
  input_layer_table saved = input_layer();
  // One entry is replaced in a copy of the layer and the rest stays as installed. The saved table
  // goes back at the end, since the installed layer is global and other tests use it.
  input_layer_table layer = saved;
  layer.load_controller_type = [] { return ++reloads; };
  install_input_layer(layer);
  EXPECT_EQ(num("get_controller_type()"), 2.0f) << "the default without the key";
  // 3.7 is stored as 3. One call writes the file, runs the loader once and updates
  // controller_type; the loader here answers 1, so the 3 found there is not the loader's answer.
  call("set_controller_type(num)", {word(3.7f)});
  EXPECT_NE(ini_folder.read("Game.ini").find("[Flags]\r\nCONTROLLER_TYPE=3\r\n"), std::string::npos)
      << ini_folder.read("Game.ini");
  EXPECT_EQ(reloads, 1);
  EXPECT_EQ(script_controller::controller_type, 3);
  EXPECT_EQ(num("get_controller_type()"), 3.0f);
  // The file is changed behind the function's back, with other letter case and plain line feeds.
  // The getter must find the key all the same, and it must answer the file's -1 and not the 3
  // stored before.
  ini_folder.write("Game.ini", "[flags]\nController_Type=-1\n");
  EXPECT_EQ(num("get_controller_type()"), -1.0f);
  install_input_layer(saved);
}

TEST_F(ControlFunctions, the_keyboard_and_mouse_readers) {
  // A keyboard whose key table sends key k to scan code k + 100.
  class named_keys : public testing::scripted_input_device {
  public:
    named_keys() : scripted_input_device(9, 128) {}
    uint8_t key_to_scan_code(int32_t key) override { return static_cast<uint8_t>(key + 100); }
    // The text is kept in a member because the caller gets a bare pointer, which has to stay valid
    // after the function returns.
    const char* get_input_name(int32_t scan) override {
      name = "SCAN_" + std::to_string(scan);
      return name.c_str();
    }
    std::string name;
  } keys;
  lg.input.add_device(&keys);
  // The key goes through both overrides: key 1 becomes scan code 1 + 100 = 101, and that code is
  // named SCAN_101.
  testing_support::library_call named(lg.w, "_global_slc", "keyboard_key_name(num)", {word(1)});
  ASSERT_EQ(named.left().size(), 1u);
  EXPECT_EQ(named.thread->stack.str_of(named.left()[0]).text, pooled_string("SCAN_101"));
  // The local device dies before lg.input does, so the fixture's own keyboard is added again once
  // the name has been read.
  lg.input.add_device(&lg.keyboard);

  keyboard_signaller::last_key_down = 26;
  keyboard_signaller::last_key_up = 3;
  // 200 does not fit a signed byte and comes out as 200 - 256 = -56; 90 is below 128 and is
  // unchanged.
  keyboard_signaller::last_character = 200;
  EXPECT_EQ(num("keyboard_next_key_down()"), 26.0f);
  EXPECT_EQ(num("keyboard_next_key_up()"), 3.0f);
  EXPECT_EQ(num("keyboard_next_char()"), -56.0f) << "a signed byte";
  keyboard_signaller::last_character = 90;
  EXPECT_EQ(num("keyboard_next_char()"), 90.0f);

  lg.mouse.set_value(mouse_code_x, 12.5f);
  lg.mouse.set_value(mouse_code_y, -3.0f);
  lg.mouse.set_value(mouse_code_wheel, 2.0f);
  // One call leaves three numbers, in the order x, y, wheel.
  const std::vector<uint32_t> pos = call("mouse_get_pos()");
  ASSERT_EQ(pos.size(), 3u);
  EXPECT_EQ(library_world::num(pos[0]), 12.5f);
  EXPECT_EQ(library_world::num(pos[1]), -3.0f);
  EXPECT_EQ(library_world::num(pos[2]), 2.0f);
  // The sensitivity is truncated to 4 and kept in the renderer's display settings under code 12,
  // where the getter finds it.
  call("mouse_set_sense(num)", {word(4.6f)});
  EXPECT_EQ(lg.gfx.display_info[12], 4);
  EXPECT_EQ(num("mouse_get_sense()"), 4.0f);

  call("reset_control_mappings()");
  EXPECT_EQ(lg.input.clears, 1);
  EXPECT_EQ(lg.input.enumerations, 1);
}

TEST_F(ControlFunctions, the_fixed_answers_and_swap_button_function_which_takes_nothing) {
  struct fixed {
    const char* signature;
    float answer;
  } answers[] = {{"get_jump_button()", 184},      {"get_kick_button()", 185},   {"get_punch_button()", 186},
                 {"get_web_button()", 187},       {"get_web_mod_button()", 188}, {"get_lock_camera_button()", 189},
                 {"get_crawl_button()", 190},     {"get_zip_button()", 191},    {"get_swing_button()", 192},
                 {"get_user_cam_button()", 193},  {"is_controller_plugged_in()", 1}, {"was_start_pressed()", 0},
                 {"was_A_pressed()", 0},          {"was_B_pressed()", 0}};
  for (const fixed& f : answers) EXPECT_EQ(num(f.signature), f.answer) << f.signature;
  // The caller's own words below stay where they are.
  EXPECT_EQ(call("swap_button_function()", {0x1111u, 0x2222u}), (std::vector<uint32_t>{0x1111u, 0x2222u, word(0)}));
}

TEST_F(ControlFunctions, the_three_vibration_forms_and_their_switches_reach_the_effect) {
  testing::recording_vibration_effect& effect = lg.input.effect;
  // The fifth number is the count of repeats, truncated from 3.7 to 3, and the sixth is the pause.
  // The checks below list the pause beside the other floats and test the count separately.
  call("vibrate_controller(num,num,num,num,num,num)", {word(0.5f), word(2), word(0.1f), word(0.2f), word(3.7f), word(0.4f)});
  call("vibrate_controller(num,num)", {word(0.8f), word(1.5f)});
  call("vibrate_controller(num)", {word(0.3f)});
  ASSERT_EQ(effect.starts.size(), 3u);
  const vibration_params& full = effect.starts[0];
  EXPECT_EQ((std::vector<float>{full.intensity, full.duration, full.fade_in, full.fade_out, full.pause}),
            (std::vector<float>{0.5f, 2, 0.1f, 0.2f, 0.4f}));
  EXPECT_EQ(full.repeats, 3);
  // The two-number form fills in the rest itself: no fades, no pause and a single run.
  const vibration_params& pulse = effect.starts[1];
  EXPECT_EQ((std::vector<float>{pulse.intensity, pulse.duration, pulse.fade_in, pulse.fade_out, pulse.pause}),
            (std::vector<float>{0.8f, 1.5f, 0, 0, 0}));
  EXPECT_EQ(pulse.repeats, 1);
  // With intensity alone the vibration has no duration to end it, so it is started as constant,
  // and it is marked resumable.
  EXPECT_TRUE(effect.starts[2].constant);
  EXPECT_TRUE(effect.starts[2].resumable);
  EXPECT_EQ(effect.starts[2].intensity, 0.3f);
  call("stop_vibration()");
  EXPECT_EQ(effect.stops, 1);
  call("set_vibration_resume(num)", {word(0)});
  EXPECT_FALSE(effect.starts_allowed);
  call("disable_vibrator()");
  EXPECT_TRUE(lg.input.vibration_disabled());
  call("enable_vibrator()");
  EXPECT_FALSE(lg.input.vibration_disabled());

  // Without a vibration effect none of them does anything.
  const int stops = effect.stops;
  // The recorder itself stays alive and is merely unhooked from the manager, so a call that still
  // reached it would show. The flags are cleared so that a disable taking effect would show as
  // well.
  lg.input.vibration = nullptr;
  lg.input.flags = 0;
  for (const char* signature : {"stop_vibration()", "disable_vibrator()", "enable_vibrator()"}) call(signature);
  call("vibrate_controller(num)", {word(1)});
  call("vibrate_controller(num,num)", {word(1), word(1)});
  call("vibrate_controller(num,num,num,num,num,num)", {word(1), word(1), word(0), word(0), word(1), word(0)});
  call("set_vibration_resume(num)", {word(1)});
  EXPECT_EQ(effect.starts.size(), 3u);
  EXPECT_EQ(effect.stops, stops);
  // It has been false since set_vibration_resume(0) above; the later call with 1 had no effect
  // object to change.
  EXPECT_FALSE(effect.starts_allowed);
  EXPECT_FALSE(lg.input.vibration_disabled()) << "disable_vibrator without an effect";
}

TEST_F(ControlFunctions, set_vibration_resume_0_keeps_the_real_effect_from_starting) {
  // The real manager gets its devices from a source, and this one hands it a single pad. The
  // source is declared before the manager, so it outlives it.
  struct one_pad : input_device_source {
    testing::scripted_input_device pad{1, 32};
    void enumerate(input_manager& m) override { m.add_device(&pad); }
  } source;
  input_manager_impl manager(&source);
  // The script functions now reach this manager and its real vibration effect in place of the
  // fixture's double.
  testing::scoped_input_manager installed(&manager);
  call("set_vibration_resume(num)", {word(0)});
  // Both the constant and the timed form are tried, as the switch has to hold back either kind of
  // start.
  call("vibrate_controller(num)", {word(0.7f)});
  call("vibrate_controller(num,num)", {word(0.7f), word(1)});
  EXPECT_FALSE(manager.vibration->is_running());
  call("set_vibration_resume(num)", {word(1)});
  // The same timed call that was refused above now starts, which shows that the switch was what
  // held it back.
  call("vibrate_controller(num,num)", {word(0.7f), word(1)});
  EXPECT_TRUE(manager.vibration->is_running());
}

}  // namespace
}  // namespace zv
