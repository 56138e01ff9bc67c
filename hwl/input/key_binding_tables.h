#pragma once
// The key-binding tables behind key_bindings: 19 keyboard key codes, 11 joystick buttons and 11
// mouse buttons, kept free of duplicates by swapping, stored in Game.ini.
//
// Game.ini forms: KEYBOARD holds the key code; JOYSTICK and MOUSE hold button + 1, or the button
// itself when it is negative (-1 none). On reading, v >= 0 is the button v - 1 (so 0 also reads as
// none) and a negative value stays. Access goes through the settings file (hwl/platform); a
// missing key leaves the default, a failed write is ignored.

#include <cstdint>

#include "hwl/input/input_api.h"

namespace zv {

class key_binding_tables final : public key_bindings {
public:
  struct joystick_entry {
    int32_t button;  // 0-based, -1 none
    int32_t offset;  // joystick state offset of the button: button + 48
  };
  struct mouse_entry {
    int32_t button;  // 0-based, -1 none
    int32_t code;    // mouse input code: button + 3 for 0 to 7, else -1
  };

  // Tables at their defaults.
  key_binding_tables();
  ~key_binding_tables() override;

  void load() override;
  void save() override;
  int32_t get(int32_t kind, int32_t form, int32_t slot) override;
  void set(int32_t kind, int32_t slot, int32_t value) override;
  void reset_defaults(int32_t kind) override;

  static const char* const keyboard_keys[keyboard_slots];
  static const char* const button_keys[button_slots];
  static const int32_t default_keys[keyboard_slots];

  static int32_t mouse_code_of(int32_t button) { return button >= 0 && button <= 7 ? button + 3 : -1; }

private:
  int32_t keyboard_[keyboard_slots];
  joystick_entry joystick_[button_slots];
  mouse_entry mouse_[button_slots];
};

}  // namespace zv
