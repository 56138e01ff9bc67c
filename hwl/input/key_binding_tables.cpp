/*
 * Holds the keyboard, joystick and mouse bindings in memory and mirrors them to the settings file.
 * load starts from the defaults, lays the stored values over them and then saves, so keys missing
 * from the file are written out. set changes memory alone, and save must follow to keep the
 * change. Buttons are 0-based in the tables and pass through stored_form and decoded_form on their
 * way to and from the file.
 */
#include "hwl/input/key_binding_tables.h"

#include "hwl/platform/settings_file.h"

namespace zv {
namespace {

// Script values reach these unchecked: the sums wrap instead of overflowing.
int32_t plus(int32_t v, int32_t n) { return static_cast<int32_t>(static_cast<uint32_t>(v) + static_cast<uint32_t>(n)); }
// Button 0 is stored as 1 and 10 as 11, while -1 stays -1.
int32_t stored_form(int32_t button) { return button >= 0 ? plus(button, 1) : button; }
// Reverses stored_form: 1 becomes button 0, and 0 becomes -1.
int32_t decoded_form(int32_t value) { return value >= 0 ? value - 1 : value; }
int32_t offset_of(int32_t button) { return plus(button, 48); }

// Each write replaces the file; a key that already holds its value is left alone.
void store(const char* section, const char* key, int32_t value) {
  // The fallback is picked to differ from value, so a missing key compares unequal and gets
  // written. INT32_MIN serves unless value is INT32_MIN itself, when 0 takes its place.
  if (settings_get_int(section, key, value == INT32_MIN ? 0 : INT32_MIN) != value) settings_set_int(section, key, value);
}

}  // namespace

const char* const key_binding_tables::keyboard_keys[keyboard_slots] = {
    "JUMP",         "PUNCH", "KICK", "WEB",  "CROUCH", "START", "WEB_SWING",
    "WEB_ZIP",      "WEB_MODIFIER",  "CAMERA_LOCK",    "TARGET_CAMERA", "UP",
    "DOWN",         "LEFT",  "RIGHT", "R_UP", "R_DOWN", "R_LEFT", "R_RIGHT"};

const char* const key_binding_tables::button_keys[button_slots] = {
    "JUMP", "PUNCH", "KICK", "WEB_ATTACK", "CROUCH", "START", "WEB_SWING", "WEB_ZIP", "WEB_MODIFIER",
    "CAMERA_LOCK", "TARGET_CAMERA"};

// Space, keypad 4, 6, 8, C, escape, keypad 5, 7, left shift, keypad 2, 9, W, S, A, D, the arrows.
const int32_t key_binding_tables::default_keys[keyboard_slots] = {49, 96, 98, 100, 3,  46, 97, 99, 37, 94,
                                                                  101, 23, 19, 1,  4,  86, 85, 84, 83};

key_binding_tables::key_binding_tables() {
  for (int32_t k = 0; k <= 3; ++k) reset_defaults(k);
}

key_binding_tables::~key_binding_tables() {
  if (instance == this) instance = nullptr;
}

// The keyboard table is reset in two parts: kind 0 covers slots 0 to 10, kind 2 the direction keys
// from slot 11 on. Kind 1 is the joystick and kind 3 the mouse, which starts with no buttons
// bound. Other kinds change nothing.
void key_binding_tables::reset_defaults(int32_t kind) {
  switch (kind) {
    case 0:
      for (int32_t i = 0; i <= 10; ++i) keyboard_[i] = default_keys[i];
      break;
    case 1:
      for (int32_t i = 0; i < button_slots; ++i) joystick_[i] = {i, i + 48};
      break;
    case 2:
      for (int32_t i = 11; i < keyboard_slots; ++i) keyboard_[i] = default_keys[i];
      break;
    case 3:
      for (int32_t i = 0; i < button_slots; ++i) mouse_[i] = {-1, -1};
      break;
    default:
      break;
  }
}

void key_binding_tables::load() {
  // The reset must come first, because the current entries are the fallbacks for the reads below.
  for (int32_t k = 0; k <= 3; ++k) reset_defaults(k);
  {
    for (int32_t i = 0; i < keyboard_slots; ++i) {
      keyboard_[i] = settings_get_int("KEYBOARD", keyboard_keys[i], keyboard_[i]);
    }
    for (int32_t i = 0; i < button_slots; ++i) {
      const int32_t b = decoded_form(settings_get_int("JOYSTICK", button_keys[i], stored_form(joystick_[i].button)));
      joystick_[i] = {b, offset_of(b)};
    }
    for (int32_t i = 0; i < button_slots; ++i) {
      const int32_t b = decoded_form(settings_get_int("MOUSE", button_keys[i], stored_form(mouse_[i].button)));
      mouse_[i].button = b;
      // An unbound button needs no update, as the reset already left its code at -1.
      if (b != -1) mouse_[i].code = mouse_code_of(b);
    }
  }
  save();
}

void key_binding_tables::save() {
  // Lives to the end of the function, so its scope spans all the writes below.
  const settings_batch one_replace;
  for (int32_t i = 0; i < keyboard_slots; ++i) store("KEYBOARD", keyboard_keys[i], keyboard_[i]);
  for (int32_t i = 0; i < button_slots; ++i) {
    store("JOYSTICK", button_keys[i], stored_form(joystick_[i].button));
  }
  for (int32_t i = 0; i < button_slots; ++i) store("MOUSE", button_keys[i], stored_form(mouse_[i].button));
}

// A nonzero form asks for the device-side number, zero for the stored form: joystick button 2
// gives 50 or 3. The keyboard ignores form. A bad kind or slot gives 0.
int32_t key_binding_tables::get(int32_t kind, int32_t form, int32_t slot) {
  switch (kind) {
    case kind_keyboard:
      return slot >= 0 && slot < keyboard_slots ? keyboard_[slot] : 0;
    case kind_joystick:
      if (slot < 0 || slot >= button_slots) return 0;
      return form ? joystick_[slot].offset : stored_form(joystick_[slot].button);
    case kind_mouse:
      if (slot < 0 || slot >= button_slots) return 0;
      return form ? mouse_[slot].code : stored_form(mouse_[slot].button);
    default:
      return 0;
  }
}

// value is the raw 0-based button or key code, not the stored form that get returns for form 0.
void key_binding_tables::set(int32_t kind, int32_t slot, int32_t value) {
  switch (kind) {
    case kind_keyboard: {
      if (slot < 0 || slot >= keyboard_slots) return;
      const int32_t old = keyboard_[slot];
      keyboard_[slot] = value;
      // The slot that already had this key takes the old one. With JUMP on 49 and PUNCH on 96,
      // setting JUMP to 96 moves PUNCH to 49.
      for (int32_t i = 0; i < keyboard_slots; ++i) {
        if (i != slot && keyboard_[i] == value) {
          keyboard_[i] = old;
          break;
        }
      }
      break;
    }
    case kind_joystick: {
      if (slot < 0 || slot >= button_slots) return;
      const int32_t old = joystick_[slot].button;
      joystick_[slot] = {value, offset_of(value)};
      for (int32_t i = 0; i < button_slots; ++i) {
        if (i != slot && joystick_[i].button == value) {
          // The offset is recomputed together with the button, since get hands out either of them.
          joystick_[i] = {old, offset_of(old)};
          break;
        }
      }
      break;
    }
    case kind_mouse: {
      if (slot < 0 || slot >= button_slots) return;
      const int32_t old = mouse_[slot].button;
      mouse_[slot] = {value, mouse_code_of(value)};
      // Several slots may be unbound at once, so a negative value is not a duplicate and starts no
      // swap.
      if (value < 0) return;
      for (int32_t i = 0; i < button_slots; ++i) {
        if (i != slot && mouse_[i].button == value) {
          mouse_[i] = {old, mouse_code_of(old)};
          break;
        }
      }
      break;
    }
    default:
      break;
  }
}

}  // namespace zv
