#pragma once
// The script library's signal sources and the classes through which scripts reach signallers: the
// class "signaller" (switching any signaller's signals off and on, dropping the callbacks a script
// hung on them), the two game pads CONTROLLER_1 and CONTROLLER_2 (script_controller), the keyboard
// KEYBOARD_1 and the mouse MOUSE_1, and the game's MFG.
//
// Rules of the room:
// - The game makes the four input objects through scriptlib_services::make_input_signaller and owns
//   them; the MFG is the game's own member (world/game/game.h). Scripts find them by their names,
//   compared exactly ("NULL" and every other text give null, without a report); read_value takes
//   a token upper-cased first.
// - Once a frame the game polls CONTROLLER_1, the keyboard and the mouse, in that order. They read
//   the devices of the input manager, not its controls: a demo that answers the controls does not
//   reach them. The pad raises while the game is active and not paused; the keyboard reports at
//   most one key event a frame, the lowest-numbered key that changed, and during play only presses;
//   the mouse raises only in the front end and in the in-game menu. CONTROLLER_2 never raises.
// - While the game loads a level (its all-controllers flag) the pad reads the joysticks 1 to 8: the
//   device that produced a signal becomes the current controller and each signal is raised at
//   most once, after the scan, in number order. Otherwise it reads the current controller alone.
// - A raise goes through the signaller's raise_signal, so disable_signals() stops it.
// - The last-key values (last_key_down, last_key_up, last_character) are 0 at start and keep their
//   values from event to event and from level to level.
// - Main thread only.

#include <cstdint>

#include "core/base/memory.h"
#include "hwl/input/input_api.h"
#include "script/script_binding.h"
#include "scriptlib/scriptlib_services.h"

namespace zv {

class mfg_signaller;

// Input indices of a device for a fixed list of input codes, looked up again only when another
// device (or one with another input count) is read. A signaller keeps its own, so a cache never
// outlives the signaller that reads through it.
class input_index_cache {
public:
  // The index of codes[i] on device (-1 when it has none).
  const int32_t* indices(input_device& device, const int32_t* codes, int count);

private:
  const input_device* device_ = nullptr;
  int32_t inputs_ = -1;
  node_vector<int32_t> indices_;
};

// The rounded current value of an input minus its rounded previous value: +1 pressed this frame,
// -1 released. An input that kept its value (almost every input, almost every frame) changed by
// nothing, which one read tells.
int32_t rounded_change(input_device& device, int32_t index, int32_t code);
inline int32_t input_change(input_device& device, int32_t index, int32_t code) {
  return device.get_delta(index, code) == 0.0f ? 0 : rounded_change(device, index, code);
}

class script_controller final : public script_input_signaller {
public:
  enum : int {
    X_PRESSED = 0, SQUARE_PRESSED = 2, TRIANGLE_PRESSED = 4, CIRCLE_PRESSED = 6, L1_PRESSED = 8,
    L2_PRESSED = 10, R1_PRESSED = 12, R2_PRESSED = 14, L3_PRESSED = 16, R3_PRESSED = 18,
    LEFT_PRESSED = 20, RIGHT_PRESSED = 22, UP_PRESSED = 24, DOWN_PRESSED = 26, START_PRESSED = 28,
    SELECT_PRESSED = 30, SIGNAL_COUNT = 64  // each RELEASED is its PRESSED + 1; 32-63 never raised
  };
  static constexpr float stick_threshold = 0.8f;
  static constexpr int32_t stick_x_code = 2;
  static constexpr int32_t stick_y_code = 3;  // negative is up

  void construct_signal_list() override { make_signal_list(SIGNAL_COUNT); }
  // While the game is active and not paused: scan(the game's all-controllers flag).
  void poll() override;
  // One frame's scan of the polled devices (see the rules above).
  void scan(bool all_controllers);

  // For the polled devices in number order: true at the first whose change of the input is +1.
  static bool is_button_down(int32_t code);
  // The first polled device whose axis value passes the test.
  static bool axis_at_or_below(int32_t code, float limit);
  static bool axis_at_or_above(int32_t code, float limit);

  // The controller type scripts last gave (set_controller_type).
  static inline int32_t controller_type = 0;

private:
  // By joystick number; slot 0 serves a current controller of any other number.
  input_index_cache pads_[9];
};

class keyboard_signaller final : public script_input_signaller {
public:
  enum : int { KEY_DOWN = 0, KEY_UP = 1, CHARACTER = 2, SIGNAL_COUNT = 3 };
  static constexpr int32_t device_number = 9;

  void construct_signal_list() override { make_signal_list(SIGNAL_COUNT); }
  // Without a game or a keyboard device nothing; else scan(front end or in-game menu).
  void poll() override;
  void scan(bool in_menus);

  static inline int32_t last_key_down = 0;
  static inline int32_t last_key_up = 0;
  static inline int32_t last_character = 0;

private:
  input_index_cache keys_;
  node_vector<int32_t> codes_;
};

class mouse_signaller final : public script_input_signaller {
public:
  enum : int { MSE_MOVED = 0, SIGNAL_COUNT = 17 };  // button b (1-8): PRESSED 2b - 1, RELEASED 2b
  static constexpr int32_t device_number = 10;

  void construct_signal_list() override { make_signal_list(SIGNAL_COUNT); }
  // Only in the front end or the in-game menu: scan().
  void poll() override;
  void scan();

private:
  input_index_cache inputs_;
};

template <>
struct script_handle_kind<script_controller> {
  static constexpr const char* class_name = "script_controller";
  static script_controller* find(uint32_t handle) {
    return dynamic_cast<script_controller*>(signaller::from_script_handle(handle));
  }
  static uint32_t handle_of(script_controller& c) { return c.script_handle(); }
};

template <>
struct script_handle_kind<mfg_signaller> {
  static constexpr const char* class_name = "script_mfg";
  static mfg_signaller* find(uint32_t handle);
  static uint32_t handle_of(mfg_signaller& m);
};

// A class whose instances are a few signallers that the game owns, found by their exact names:
// "NULL" and every name the lookup does not know give null (0) without a report.
class named_signaller_class final : public script_library_class {
public:
  using lookup = signaller* (*)(const pooled_string& name);
  named_signaller_class(const char* class_name, lookup find);
  uint32_t find_instance(const pooled_string& instance_name) override;
  // Reads a string token, upper-cases it and stores what find_instance answers for it.
  void read_value(script_value_source& source, void* destination) override;

private:
  lookup find_;
};

// The maker of scriptlib_services: controllers 1 and 2, the mouse and the keyboard.
script_input_signaller* make_script_input_signaller(script_input_kind kind);
// The signal names of "script_controller", "script_mouse", "script_keyboard" or "script_mfg" into
// the signal manager; another name registers nothing.
void register_script_signal_names(const char* class_name);
// Drops pending keyboard input: there is none to drop.
void clear_script_keyboard_input();

// The registration steps.
void register_signaller_class();
void register_script_controller_class();
void register_script_mouse_class();
void register_script_keyboard_class();
void register_script_mfg_class();

}  // namespace zv
