#pragma once
// di_input: the input layer's one device kind and the system that owns the devices.
//
// Rules of the room:
// - di_system reports every attached device once at each enumeration: the mouse is device 10, the
//   system keyboard 9 (another keyboard is ignored), joysticks 1 to 8 in the order reported (a ninth
//   is ignored). The system holds one reference to each device it made; the input manager only
//   refers to them.
// - A di_device reads its whole state once per poll and converts every input to a float: hats an
//   angle in radians (0 forward, clockwise) or -1 when centred, absolute axes -1..1 around their
//   centre, relative axes half the movement (previous value 0), buttons 0 or 1.
// - Input codes are translated to inputs when a binding is made: key codes (0 to 104) through the
//   key-code table, mouse codes 0 to 10, pad codes through the layout of the controller type
//   (CONTROLLER_TYPE in Game.ini: 0 to 4, -1 from the JOYSTICK bindings, 99 raw; others no input).
// - A device that loses access (focus, another program, unplugged) keeps its values, reads no
//   change, and is acquired again at every poll. A failure while setting a device up is fatal:
//   "DirectInput failure: <code text>, <file> line <n>".
// - Vibration is one constant-force effect whose magnitude follows the level; devices without
//   force feedback ignore it, and failures of the effect calls are ignored.

#include <cstdint>

#include "core/base/memory.h"
#include "hwl/input/di_backend.h"
#include "hwl/input/input_api.h"
#include "hwl/input/input_manager_impl.h"

namespace zv {

// The layer's controller type, read by load_controller_type and applied by find_input.
extern int32_t di_controller_type;
// The key-binding tables the layout of controller type -1 reads (key_bindings::instance when null).
// Kind 2, form 1: the joystick state offset of a JOYSTICK slot.

// Key codes 0 to 104: scan code and name.
inline constexpr int32_t key_code_count = 105;
uint8_t key_code_scan_code(int32_t key_code);  // 0 for codes outside 0..104
const char* key_code_name(int32_t key_code);    // "" outside 0..104
// Name of a scan code (0..255); "" for one no key code reaches.
const char* scan_code_name(int32_t scan_code);

// The joystick state offset a pad code names under a controller type, -1 when none.
int32_t pad_code_offset(int32_t controller_type, int32_t pad_code);

[[noreturn]] void di_fatal(di_result r, const char* file, int line);

class di_device final : public input_device {
public:
  // Sets the device up (fatal on a failing call); the device number is 1 for a joystick until the
  // system numbers it. A device of another kind is left without a format or inputs.
  di_device(di_backend& backend, const di_device_instance& instance);
  ~di_device() override;

  void add_ref() { ++refs_; }
  void release() {
    if (--refs_ == 0) delete this;
  }
  void set_device_number(int32_t n) { number_ = n; }
  uint8_t kind() const { return instance_.kind; }

  const char* get_input_name(int32_t raw_code) override { return scan_code_name(raw_code); }
  const char* get_name() override { return instance_.name.c_str(); }
  int32_t get_device_number() override { return number_; }
  int32_t get_input_count() override { return static_cast<int32_t>(inputs_.size()); }
  int32_t find_input(int32_t input_code) override;
  float get_value(int32_t index, int32_t input_code) override;
  float get_previous_value(int32_t index, int32_t input_code) override;
  float get_delta(int32_t index, int32_t input_code) override;
  void poll() override;
  uint8_t key_to_scan_code(int32_t key_code) override { return key_code_scan_code(key_code); }
  uint8_t scan_code_to_key(int32_t scan_code) override;
  void play_effect_hook(int32_t, int32_t, int32_t, int32_t) override {}
  void set_vibration(float level) override;
  void stop_vibration() override;
  bool supports_vibration() override { return force_feedback_; }

  struct input_record {
    di_object object;
    int32_t minimum = 0;
    int32_t maximum = 0;
    int32_t centre = 0;
    float value = 0.0f;
    float previous = 0.0f;
  };
  const node_vector<input_record>& inputs() const { return inputs_; }

private:
  // Acquires after a lost read; false (poll over, values kept) when access is not back.
  bool reacquire();
  void keep_values();  // a poll without new state: no change to read
  int32_t offset_for_code(int32_t input_code) const;

  di_backend& backend_;
  di_device_instance instance_;
  di_raw_device* device_ = nullptr;
  di_effect* effect_ = nullptr;
  int32_t number_ = -1;
  int32_t refs_ = 0;
  int32_t state_size_ = 0;
  node_vector<uint8_t> current_;
  node_vector<uint8_t> previous_state_;
  node_vector<input_record> inputs_;
  bool force_feedback_ = false;
};

// Owns the devices; the input manager's source of devices.
class di_system final : public input_device_source {
public:
  static inline di_system* instance = nullptr;

  // backend must outlive the system. Becomes the instance.
  explicit di_system(di_backend& backend);
  ~di_system() override;  // drops every device reference
  di_system(const di_system&) = delete;
  di_system& operator=(const di_system&) = delete;

  void enumerate(input_manager& manager) override;
  int32_t device_count() const { return static_cast<int32_t>(handles_.size()); }

private:
  di_backend& backend_;
  node_vector<di_device*> handles_;
};

}  // namespace zv
