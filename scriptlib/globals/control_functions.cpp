// Control, binding and vibration functions, over the input manager, the key-binding table and the
// vibration effect of the input layer and the controller type in Game.ini. Without the object a
// function reaches (no input manager, no bindings, no vibration effect) it does nothing and
// answers 0.
#include "entity/base/entity.h"
#include "hwl/graphics/gfx_api.h"
#include "hwl/input/input_api.h"
#include "hwl/platform/settings_file.h"
#include "script/script_binding.h"
#include "scriptlib/globals/global_families.h"
#include "scriptlib/scriptlib_services.h"
#include "scriptlib/signals/script_signallers.h"
#include "world/dynamics/world_dynamics_system.h"
#include "world/game/game.h"

namespace zv {

namespace {

// Binds script signatures to small lambdas that read and change the input state. The lambdas go
// through helpers that look up the current input manager, binding table, device or vibration
// effect on each call and supply the answer for a missing one, so nothing is cached between calls.
// Bindings are addressed by kind and slot, while resets go by group number. Some functions answer
// fixed numbers, and wait_keypress holds its script by asking to be called again.
constexpr int32_t action_control = 34;
constexpr int32_t keypress_control = 47;
// Goes to the same gfxGetDisplayInfo and gfxSetDisplayInfo calls as the codes 0 to 11 in
// display_functions.cpp, so a new display code there must not take 12.
constexpr int mouse_sensitivity_code = 12;
constexpr const char* controller_type_key = "CONTROLLER_TYPE";
constexpr int32_t default_controller_type = 2;
// The default-binding group of the joystick table.
constexpr int32_t joystick_defaults = 1;

// The hero's controls the get_..._button() functions name, from 184 on.
struct fixed_control {
  const char* signature;
  int id;
};
constexpr fixed_control fixed_controls[] = {
    {"get_jump_button()", 184},     {"get_kick_button()", 185},        {"get_punch_button()", 186},
    {"get_web_button()", 187},      {"get_web_mod_button()", 188},     {"get_lock_camera_button()", 189},
    {"get_crawl_button()", 190},    {"get_zip_button()", 191},         {"get_swing_button()", 192},
    {"get_user_cam_button()", 193},
};

input_manager* manager() { return input_manager::instance; }

// Without an input manager the change is 0, which neither caller takes for a press, as both
// compare with exactly 1.
float control_delta(int32_t id) { return manager() != nullptr ? manager()->get_control_delta(id) : 0.0f; }

// Answers 0 without a table, which a script cannot tell from a stored 0.
int32_t bound_value(int32_t kind, int32_t slot) {
  return key_bindings::instance != nullptr ? key_bindings::instance->get(kind, 0, slot) : 0;
}
void bind(int32_t kind, int32_t slot, int32_t value) {
  if (key_bindings::instance != nullptr) key_bindings::instance->set(kind, slot, value);
}
void reset_bindings(int32_t group) {
  if (key_bindings::instance != nullptr) key_bindings::instance->reset_defaults(group);
}

// The vibration effect of the current controller, null without one.
vibration_effect* vibration() { return manager() != nullptr ? manager()->vibration : nullptr; }

input_device* device_of(int32_t number) { return manager() != nullptr ? manager()->device(number) : nullptr; }

// The hero is the entity in slot 0 of the world. A frozen or suspended hero cannot act, and
// neither can one that is missing along with its game or world.
bool hero_can_act() {
  const game* g = game::instance;
  if (g == nullptr || g->hero_frozen || g->world == nullptr) return false;
  const entity* hero = g->world->heroes[0];
  return hero != nullptr && (hero->flag_word1 & F1_SUSPENDED) == 0;
}

}  // namespace

void register_control_functions() {
  bind_global("is_controller_plugged_in()", [] { return 1.0f; });
  // The game never reports these presses.
  bind_global("was_start_pressed()", [] { return 0.0f; });
  bind_global("was_A_pressed()", [] { return 0.0f; });
  bind_global("was_B_pressed()", [] { return 0.0f; });
  // Counts only a change of exactly 1 since the last poll, so a button that is merely held down
  // does not answer 1 again.
  bind_global("is_action_button_down()", [] { return control_delta(action_control) == 1.0f && hero_can_act(); });
  bind_global("get_control_state(num)", [](int id) { return manager() != nullptr ? manager()->get_control_state(id) : 0.0f; });
  bind_global("get_control_trigger(num)", [](int id) { return manager() != nullptr ? manager()->control_pressed(id) : 0.0f; });
  // Every call, the first too, looks at the change since the last poll; the text says nothing.
  bind_global("wait_keypress(str)", [](script_call& call, const pooled_string&) {
    // Any change other than a new press sends the script back to waiting. Without an input manager
    // the change stays 0, so the wait goes on.
    if (control_delta(keypress_control) != 1.0f) call.wait();
  });

  bind_global("get_controller_type()", [] { return settings_get_flag(controller_type_key, default_controller_type); });
  bind_global("set_controller_type(num)", [](int type) {
    // The setting is stored before the reload hook runs, so a hook that reads it finds the new
    // type. The hook is optional; the copy in script_controller is updated either way.
    settings_set_flag(controller_type_key, type);
    if (auto* reload = input_layer().load_controller_type) reload();
    script_controller::controller_type = type;
  });
  bind_global("get_controller_button(num)", [](int slot) { return bound_value(key_bindings::kind_joystick, slot); });
  bind_global("set_controller_button(num,num)",
              [](int slot, int button) { bind(key_bindings::kind_joystick, slot, button); });
  bind_global("store_controller_buttons()", [] {
    // None of the set functions here calls save(), so a script that wants its bindings stored
    // calls this afterwards.
    if (key_bindings::instance != nullptr) key_bindings::instance->save();
  });
  bind_global("default_controller_buttons()", [] { reset_bindings(joystick_defaults); });
  bind_global("get_keyboard_button(num)", [](int slot) { return bound_value(key_bindings::kind_keyboard, slot); });
  bind_global("set_keyboard_button(num,num)", [](int slot, int key) { bind(key_bindings::kind_keyboard, slot, key); });
  // The script chooses the group, and 1 is the joystick group: default_keyboard_buttons(1) does
  // the same as default_controller_buttons().
  bind_global("default_keyboard_buttons(num)", [](int group) { reset_bindings(group); });
  bind_global("get_mouse_button(num)", [](int slot) { return bound_value(key_bindings::kind_mouse, slot); });
  bind_global("set_mouse_button(num,num)", [](int slot, int button) { bind(key_bindings::kind_mouse, slot, button); });
  // The same operation as default_keyboard_buttons(num): the number is the group.
  bind_global("default_mouse_buttons(num)", [](int group) { reset_bindings(group); });
  bind_global("reset_control_mappings()", [] {
    if (manager() == nullptr) return;
    // Clearing comes first, so whatever the new enumeration binds is kept. The key_bindings table
    // is not touched here.
    manager()->clear_bindings();
    manager()->enumerate_devices();
  });

  bind_global("keyboard_key_name(num)", [](int key) {
    input_device* keyboard = device_of(keyboard_signaller::device_number);
    // The key is turned into the keyboard's scan code first, because the name is looked up by that
    // code. Without a keyboard the answer is an empty string.
    return keyboard != nullptr ? pooled_string(keyboard->get_input_name(keyboard->key_to_scan_code(key))) : pooled_string();
  });
  // The cast to a signed byte makes characters above 127 negative: 233 comes out as -23.
  bind_global("keyboard_next_char()", [] { return static_cast<int>(static_cast<int8_t>(keyboard_signaller::last_character)); });
  bind_global("keyboard_next_key_down()", [] { return keyboard_signaller::last_key_down; });
  bind_global("keyboard_next_key_up()", [] { return keyboard_signaller::last_key_up; });
  bind_global("clear_keyboard_input()", [] {
    // The hook is optional; without it the last character and keys stay as they are.
    if (auto* clear = get_scriptlib_services().clear_keyboard_input) clear();
  });
  bind_global("mouse_get_sense()", [] { return gfxGetDisplayInfo(mouse_sensitivity_code, 0); });
  bind_global("mouse_set_sense(num)", [](int value) { gfxSetDisplayInfo(mouse_sensitivity_code, value); });
  bind_global("mouse_get_pos()", [] {
    input_device* mouse = device_of(mouse_signaller::device_number);
    if (mouse == nullptr) return vector3d(0.0f, 0.0f, 0.0f);
    // Each code is first resolved to the device's own input, and get_value() takes both. Capturing
    // the pointer is enough, as the lambda is used only within this call.
    auto value = [mouse](int32_t code) { return mouse->get_value(mouse->find_input(code), code); };
    return vector3d(value(mouse_code_x), value(mouse_code_y), value(mouse_code_wheel));
  });
  // Registered without arguments, so it takes none (the input manager's swap takes two and does
  // nothing with them).
  bind_global("swap_button_function()", [] { return manager() != nullptr ? manager()->swap_buttons(0, 0) : 0; });
  for (const fixed_control& c : fixed_controls) {
    // Captured by value, since the bound function outlives this loop. The answer is the constant
    // itself, 184 for get_jump_button(), whatever the state of the button.
    const float id = static_cast<float>(c.id);
    bind_global(c.signature, [id] { return id; });
  }

  bind_global("vibrate_controller(num,num,num,num,num,num)",
              [](float intensity, float duration, float fade_in, float fade_out, int repeats, float pause) {
                // The three overloads share a name and are told apart by the argument list in the
                // signature, so each needs its own binding.
                if (vibration_effect* v = vibration()) v->start(intensity, duration, fade_in, fade_out, repeats, pause);
              });
  bind_global("vibrate_controller(num,num)", [](float intensity, float duration) {
    // The short form has no fades and no pause and runs once.
    if (vibration_effect* v = vibration()) v->start(intensity, duration, 0.0f, 0.0f, 1, 0.0f);
  });
  bind_global("vibrate_controller(num)", [](float intensity) {
    if (vibration_effect* v = vibration()) v->start_constant(intensity, true);
  });
  bind_global("stop_vibration()", [] {
    if (vibration_effect* v = vibration()) v->stop();
  });
  bind_global("set_vibration_resume(num)", [](bool on) {
    // Changes the flag alone; it neither stops a running vibration nor starts one.
    if (vibration_effect* v = vibration()) v->starts_allowed = on;
  });
  bind_global("disable_vibrator()", [] {
    // A vibration effect is only found through a manager, so this one check covers both pointers.
    if (vibration() != nullptr) manager()->disable_vibration();
  });
  bind_global("enable_vibrator()", [] {
    if (vibration() != nullptr) manager()->enable_vibration();
  });
}

}  // namespace zv
