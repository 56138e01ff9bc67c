#pragma once
// A scripted device system under di_input for tests: the devices' objects, state buffers and
// results are the test's, and so are the cursor and the window. With it a test reads the real
// devices (di_device) through the real input manager, as the program does: a mouse answers its
// axes' value as the cursor's place and their delta as the movement of the poll. Header-only.

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "core/base/memory.h"
#include "core/base/pooled_string.h"
#include "hwl/input/di_backend.h"
#include "hwl/input/di_input.h"

namespace zv::testing {

// A constant-force effect that logs the magnitudes sent to it (-1 for each stop).
struct scripted_di_effect : di_effect {
  node_vector<int32_t>* log;
  explicit scripted_di_effect(node_vector<int32_t>* l) : log(l) {}
  bool is_constant_force() const override { return true; }
  di_result set_magnitude(int32_t m) override { return log->push_back(m), di_result::ok; }
  di_result download() override { return di_result::ok; }
  di_result start(int32_t) override { return di_result::ok; }
  di_result stop() override { return log->push_back(-1), di_result::ok; }
};

// One device: its objects, its state buffer and the results its calls answer.
struct scripted_di_device : di_raw_device {
  node_vector<di_object> objects;
  node_vector<uint8_t> state;
  int32_t range_lo = 0, range_hi = 65535;
  di_result acquire_result = di_result::ok;
  di_result poll_result = di_result::ok;
  di_result state_result = di_result::ok;
  di_result format_result = di_result::ok;
  bool effect_fails = false;
  node_vector<int32_t> effect_log;
  int acquires = 0;

  di_result set_data_format(di_format) override { return format_result; }
  di_result set_cooperative_level(uint32_t) override { return di_result::ok; }
  di_result set_axis_mode_absolute() override { return di_result::ok; }
  di_result get_capabilities(di_caps& c) override {
    c.force_feedback = true;
    return di_result::ok;
  }
  di_result enum_objects(node_vector<di_object>& out) override {
    out = objects;
    return di_result::ok;
  }
  di_result get_range(int32_t, int32_t& lo, int32_t& hi) override {
    lo = range_lo;
    hi = range_hi;
    return di_result::ok;
  }
  di_result acquire() override {
    ++acquires;
    return acquire_result;
  }
  di_result poll() override { return poll_result; }
  di_result get_state(void* buffer, int32_t size) override {
    if (di_failed(state_result)) return state_result;
    std::memset(buffer, 0, static_cast<size_t>(size));
    std::memcpy(buffer, state.data(), std::min<size_t>(state.size(), static_cast<size_t>(size)));
    return di_result::ok;
  }
  di_effect* create_constant_effect(int32_t m) override {
    if (effect_fails) return nullptr;
    effect_log.push_back(m);
    return new scripted_di_effect(&effect_log);
  }
  // A 32-bit field of the state buffer (an axis, or a hat).
  void put(int32_t at, int32_t v) { std::memcpy(state.data() + at, &v, 4); }
};

// The system: the instances it reports, the devices it made (owned by their di_devices), the cursor
// and the window rectangle in screen pixels.
struct scripted_di_backend : di_backend {
  node_vector<di_device_instance> instances;
  node_vector<scripted_di_device*> made;
  scripted_di_device* next = nullptr;  // handed to the next create_device instead of a standard one
  int32_t cx = 0, cy = 0, left = 0, top = 0, width = 640, height = 480;

  di_result enum_devices(node_vector<di_device_instance>& out) override {
    out = instances;
    return di_result::ok;
  }
  di_result create_device(const di_device_instance& inst, di_raw_device*& d) override {
    scripted_di_device* raw = next ? next : standard(inst.kind);
    next = nullptr;
    made.push_back(raw);
    d = raw;
    return di_result::ok;
  }
  bool cursor_and_window(int32_t& x, int32_t& y, int32_t& l, int32_t& t, int32_t& w, int32_t& h) override {
    x = cx, y = cy, l = left, t = top, w = width, h = height;
    return true;
  }
  bool windowed() override { return true; }

  static di_object object(di_object_kind k, int32_t offset, uint32_t type) {
    di_object o;
    o.kind = k;
    o.offset = offset;
    o.type = type;
    return o;
  }
  // Two axes, one hat and twelve buttons for a joystick; relative x, y and wheel and eight buttons
  // for a mouse; every key of the key-code table for a keyboard.
  static scripted_di_device* standard(uint8_t kind) {
    auto* r = new scripted_di_device;
    if (kind == di_kind_joystick) {
      r->state.assign(di_joystick_state_size, 0);
      r->objects.push_back(object(di_object_kind::x_axis, 0, di_abs_axis));
      r->objects.push_back(object(di_object_kind::y_axis, 4, di_abs_axis));
      r->objects.push_back(object(di_object_kind::pov, 32, di_pov));
      for (int i = 0; i < 12; ++i) r->objects.push_back(object(di_object_kind::button, 48 + i, di_push_button));
      r->put(32, -1);
    } else if (kind == di_kind_mouse) {
      r->state.assign(di_mouse_state_size, 0);
      r->objects.push_back(object(di_object_kind::x_axis, 0, di_rel_axis));
      r->objects.push_back(object(di_object_kind::y_axis, 4, di_rel_axis));
      r->objects.push_back(object(di_object_kind::z_axis, 8, di_rel_axis));
      for (int i = 0; i < 8; ++i) r->objects.push_back(object(di_object_kind::button, 12 + i, di_push_button));
    } else {
      r->state.assign(di_keyboard_state_size, 0);
      for (int k = 1; k < key_code_count; ++k) {
        r->objects.push_back(object(di_object_kind::key, key_code_scan_code(k), di_push_button));
      }
    }
    return r;
  }
};

inline di_device_instance di_instance(uint8_t kind, bool system_keyboard = false) {
  di_device_instance i;
  i.kind = kind;
  i.system_keyboard = system_keyboard;
  i.name = pooled_string("scripted");
  return i;
}

}  // namespace zv::testing
