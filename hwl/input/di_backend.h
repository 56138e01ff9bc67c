#pragma once
// The device system under di_input, shaped like the polled device interface the input layer was
// designed on: attached devices reported as instances, a device set up with a data format, a
// cooperative level, its capabilities, its objects (each at a data offset of the device's state
// layout) and their ranges, acquired, polled and read as a whole state buffer, with a constant-force
// effect for vibration. Every call answers a di_result. The real one is on SDL2
// (sdl_input_backend.h); tests give scripted ones.

#include <cstdint>

#include "core/base/memory.h"
#include "core/base/pooled_string.h"

namespace zv {

enum class di_result : int32_t {
  ok,
  buffer_overflow,  // also "no effect", "not attached", "property had no effect"
  polled_device,
  download_skipped,
  effect_restarted,
  truncated,
  settings_not_saved,
  truncated_and_restarted,
  write_protect,
  pending,
  unsupported,
  no_interface,
  pointer,
  generic,
  no_aggregation,
  device_not_registered,
  device_full,
  more_data,
  not_downloaded,
  has_effects,
  not_exclusive_acquired,
  incomplete_effect,
  not_buffered,
  effect_playing,
  unplugged,
  report_full,
  map_file_fail,
  not_found,        // also "object not found"
  access_denied,    // "other application has priority", also "read only", "handle exists"
  handle,
  not_acquired,
  out_of_memory,
  not_initialized,
  input_lost,
  invalid_param,
  bad_driver_version,
  acquired,
  old_version,
  beta_version,
  already_initialized,
  unknown,          // not in the text table
};

// "NAME: meaning", or "Unknown".
const char* di_result_text(di_result r);
inline bool di_failed(di_result r) { return r > di_result::write_protect; }

// Device kinds (the low byte of a device type).
enum : uint8_t { di_kind_mouse = 2, di_kind_keyboard = 3, di_kind_joystick = 4 };

struct di_device_instance {
  uint8_t kind = 0;
  bool system_keyboard = false;  // the system's own keyboard (the only one set up)
  int32_t backend_index = 0;     // what the backend needs to open it
  pooled_string name;
};

// Object type kinds (the object's type GUID).
enum class di_object_kind : uint8_t { button, key, pov, x_axis, y_axis, z_axis, rx_axis, ry_axis, rz_axis, slider, other };

// Object type flags.
enum : uint32_t {
  di_abs_axis = 1,
  di_rel_axis = 2,
  di_push_button = 4,
  di_toggle_button = 8,
  di_pov = 16,
};

struct di_object {
  di_object_kind kind = di_object_kind::other;
  int32_t offset = 0;     // in the state layout
  uint32_t type = 0;      // di_* type flags
  int32_t type_id = 0;    // names the object for range queries
  pooled_string name;
};

// State layouts.
enum class di_format : uint8_t { mouse, keyboard, joystick };
inline constexpr int32_t di_mouse_state_size = 20;      // x, y, wheel (int32), 8 button bytes
inline constexpr int32_t di_keyboard_state_size = 256;  // one byte per scan code
inline constexpr int32_t di_joystick_state_size = 272;  // the joystick layout below
// Joystick layout: six axes, two sliders, four hats (int32 each), 128 button bytes, then fields
// nothing reads.
namespace joy_offset {
inline constexpr int32_t x = 0, y = 4, z = 8, rx = 12, ry = 16, rz = 20, slider0 = 24, slider1 = 28;
inline constexpr int32_t pov0 = 32, pov1 = 36, pov2 = 40, pov3 = 44, buttons = 48;
}  // namespace joy_offset

// Cooperative levels.
enum : uint32_t { di_coop_exclusive = 1, di_coop_nonexclusive = 2, di_coop_foreground = 4, di_coop_no_win_key = 8 };

inline constexpr int32_t di_range_no_min = INT32_MIN;
inline constexpr int32_t di_range_no_max = INT32_MAX;

struct di_caps {
  bool force_feedback = false;
  int32_t axes = 0;
  int32_t buttons = 0;
  int32_t povs = 0;
};

// A constant-force effect on one device.
class di_effect {
public:
  virtual ~di_effect() = default;  // releases it
  virtual bool is_constant_force() const = 0;
  virtual di_result set_magnitude(int32_t magnitude) = 0;  // 0..10000
  virtual di_result download() = 0;
  virtual di_result start(int32_t iterations) = 0;
  virtual di_result stop() = 0;
};

class di_raw_device {
public:
  virtual ~di_raw_device() = default;  // unacquires and releases it
  virtual di_result set_data_format(di_format format) = 0;
  virtual di_result set_cooperative_level(uint32_t flags) = 0;
  virtual di_result set_axis_mode_absolute() = 0;
  virtual di_result get_capabilities(di_caps& caps) = 0;
  virtual di_result enum_objects(node_vector<di_object>& objects) = 0;
  virtual di_result get_range(int32_t type_id, int32_t& minimum, int32_t& maximum) = 0;
  virtual di_result acquire() = 0;
  virtual di_result poll() = 0;
  virtual di_result get_state(void* buffer, int32_t size) = 0;
  // A constant-force effect at a magnitude (0..10000) over the x and y axes; null when it cannot
  // be made.
  virtual di_effect* create_constant_effect(int32_t magnitude) = 0;
};

class di_backend {
public:
  virtual ~di_backend() = default;
  // Every attached device, in the order the system reports them.
  virtual di_result enum_devices(node_vector<di_device_instance>& devices) = 0;
  virtual di_result create_device(const di_device_instance& instance, di_raw_device*& device) = 0;
  // The cursor and the main window's rectangle, in screen pixels; false without a window.
  virtual bool cursor_and_window(int32_t& x, int32_t& y, int32_t& left, int32_t& top, int32_t& width,
                                 int32_t& height) = 0;
  // Whether the main window is windowed (the keyboard's cooperative level depends on it).
  virtual bool windowed() = 0;
};

}  // namespace zv
