#include "hwl/input/di_input.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "core/testing/temp_folder.h"
#include "hwl/input/key_binding_tables.h"

namespace zv {
namespace {

// A device of the scripted system: its objects and state are the test's.
struct fake_effect : di_effect {
  node_vector<int32_t>* log;
  explicit fake_effect(node_vector<int32_t>* l) : log(l) {}
  bool is_constant_force() const override { return true; }
  di_result set_magnitude(int32_t m) override { return log->push_back(m), di_result::ok; }
  di_result download() override { return di_result::ok; }
  di_result start(int32_t) override { return di_result::ok; }
  di_result stop() override { return log->push_back(-1), di_result::ok; }
};

struct fake_raw : di_raw_device {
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
    return new fake_effect(&effect_log);
  }
  void put(int32_t at, int32_t v) { std::memcpy(state.data() + at, &v, 4); }
};

struct fake_backend : di_backend {
  node_vector<di_device_instance> instances;
  node_vector<fake_raw*> made;  // owned by the devices
  fake_raw* next = nullptr;     // handed to the next create_device
  int32_t cx = 0, cy = 0, left = 0, top = 0, width = 640, height = 480;

  di_result enum_devices(node_vector<di_device_instance>& out) override {
    out = instances;
    return di_result::ok;
  }
  di_result create_device(const di_device_instance& inst, di_raw_device*& d) override {
    fake_raw* raw = next ? next : standard(inst.kind);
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

  static di_object obj(di_object_kind k, int32_t offset, uint32_t type) {
    di_object o;
    o.kind = k;
    o.offset = offset;
    o.type = type;
    return o;
  }
  // Two axes, one hat and twelve buttons for a joystick; the usual inputs for the others.
  static fake_raw* standard(uint8_t kind) {
    auto* r = new fake_raw;
    if (kind == di_kind_joystick) {
      r->state.assign(di_joystick_state_size, 0);
      r->objects.push_back(obj(di_object_kind::x_axis, 0, di_abs_axis));
      r->objects.push_back(obj(di_object_kind::y_axis, 4, di_abs_axis));
      r->objects.push_back(obj(di_object_kind::pov, 32, di_pov));
      for (int i = 0; i < 12; ++i) r->objects.push_back(obj(di_object_kind::button, 48 + i, di_push_button));
      r->put(32, -1);
    } else if (kind == di_kind_mouse) {
      r->state.assign(di_mouse_state_size, 0);
      r->objects.push_back(obj(di_object_kind::x_axis, 0, di_rel_axis));
      r->objects.push_back(obj(di_object_kind::y_axis, 4, di_rel_axis));
      r->objects.push_back(obj(di_object_kind::z_axis, 8, di_rel_axis));
      for (int i = 0; i < 8; ++i) r->objects.push_back(obj(di_object_kind::button, 12 + i, di_push_button));
    } else {
      r->state.assign(di_keyboard_state_size, 0);
      for (int k = 1; k < key_code_count; ++k) {
        r->objects.push_back(obj(di_object_kind::key, key_code_scan_code(k), di_push_button));
      }
    }
    return r;
  }
};

di_device_instance instance(uint8_t kind, bool system = false) {
  di_device_instance i;
  i.kind = kind;
  i.system_keyboard = system;
  i.name = pooled_string("fake");
  return i;
}

class DiDevice : public ::testing::Test {
protected:
  ~DiDevice() override { di_controller_type = 0; }
  fake_backend backend;
};

TEST_F(DiDevice, axes_convert_around_their_centre) {
  di_device pad(backend, instance(di_kind_joystick));
  fake_raw& raw = *backend.made[0];
  EXPECT_EQ(pad.inputs()[0].centre, 32768);
  struct {
    int32_t raw;
    float value;
  } cases[] = {{0, -1.0f}, {32768, 0.0f}, {65535, 1.0f}, {16384, -0.5f}};
  for (auto c : cases) {
    raw.put(0, c.raw);
    pad.poll();
    EXPECT_FLOAT_EQ(pad.get_value(0, 2), c.value) << c.raw;
  }
  EXPECT_EQ(pad.get_value(99, 0), 0.0f);  // out of range
  EXPECT_EQ(pad.get_delta(-1, 0), 0.0f);
}

TEST_F(DiDevice, a_hat_reads_by_code) {
  di_controller_type = 1;
  di_device pad(backend, instance(di_kind_joystick));
  fake_raw& raw = *backend.made[0];
  const int32_t hat = pad.find_input(0);
  ASSERT_EQ(hat, 2);
  EXPECT_EQ(pad.find_input(1), -1);  // the second hat: this pad has one
  struct {
    int32_t pov;
    float code0, code1;
  } cases[] = {{0, 0.0f, -1.0f}, {9000, 1.0f, 0.0f}, {18000, 0.0f, 1.0f}, {-1, 0.0f, 0.0f}};
  for (auto c : cases) {
    raw.put(32, c.pov);
    pad.poll();
    EXPECT_NEAR(pad.get_value(hat, 0), c.code0, 1e-5f) << c.pov;
    EXPECT_NEAR(pad.get_value(hat, 1), c.code1, 1e-5f) << c.pov;
  }
  raw.put(32, 9000);
  pad.poll();
  EXPECT_NEAR(pad.get_value(hat, 6), 1.5707963f, 1e-5f);  // the angle itself
  raw.put(32, 0x0001FFFF);  // low word 0xFFFF: centred
  pad.poll();
  EXPECT_EQ(pad.get_value(hat, 6), -1.0f);
}

TEST_F(DiDevice, pad_codes_follow_the_controller_type) {
  // code -> expected state offset, for the types 0, 1, 2, 3, 4 and 99.
  struct {
    int32_t code;
    int32_t offsets[6];
  } cases[] = {
      {0, {0, 32, 32, 32, 32, 0}},   {7, {12, 20, 8, 20, 20, 36}},  {10, {48, 55, 50, 48, 48, 24}},
      {13, {51, 52, 48, 50, 51, 49}}, {20, {56, 60, 59, 60, 56, 56}}, {12, {-1, -1, -1, -1, -1, 48}},
      {43, {-1, -1, -1, -1, -1, 79}}, {44, {-1, -1, -1, -1, -1, -1}},
  };
  const int32_t types[6] = {0, 1, 2, 3, 4, 99};
  for (auto c : cases) {
    for (int t = 0; t < 6; ++t) EXPECT_EQ(pad_code_offset(types[t], c.code), c.offsets[t]) << c.code << " " << types[t];
  }
  EXPECT_EQ(pad_code_offset(5, 10), -1);  // an unlisted type has no inputs
}

TEST_F(DiDevice, type_minus_one_reads_the_players_joystick_buttons) {
  key_binding_tables tables;
  key_bindings::instance = &tables;
  tables.set(2, 0, 7);  // JUMP on button 7
  EXPECT_EQ(pad_code_offset(-1, 10), 55);
  tables.set(2, 2, -1);  // KICK unbound
  EXPECT_EQ(pad_code_offset(-1, 11), -1);
  key_bindings::instance = nullptr;
  EXPECT_EQ(pad_code_offset(-1, 10), -1);
}

TEST_F(DiDevice, buttons_read_one_when_pressed_and_deltas_show_the_press) {
  di_device pad(backend, instance(di_kind_joystick));
  fake_raw& raw = *backend.made[0];
  const int32_t b = pad.find_input(10);  // type 0: button 0
  raw.state[48] = 0x80;
  pad.poll();
  EXPECT_EQ(pad.get_value(b, 10), 1.0f);
  EXPECT_EQ(pad.get_delta(b, 10), 1.0f);
  pad.poll();
  EXPECT_EQ(pad.get_delta(b, 10), 0.0f);
}

TEST_F(DiDevice, keyboard_codes_name_their_keys) {
  di_device keys(backend, instance(di_kind_keyboard, true));
  EXPECT_EQ(keys.get_device_number(), 9);
  const int32_t space = keys.find_input(49);
  ASSERT_GE(space, 0);
  EXPECT_EQ(keys.inputs()[space].object.offset, 0x39);
  EXPECT_EQ(keys.find_input(0), -1);
  EXPECT_EQ(keys.find_input(105), -1);
  EXPECT_STREQ(keys.get_input_name(keys.key_to_scan_code(49)), "SPACE");
  EXPECT_STREQ(keys.get_input_name(0), "NULL");
  EXPECT_STREQ(key_code_name(104), "OEM_102");
  EXPECT_STREQ(key_code_name(91), "PAD PLUS");
  EXPECT_EQ(keys.key_to_scan_code(105), 0);
  EXPECT_EQ(keys.scan_code_to_key(0x1E), 1);
}

TEST_F(DiDevice, the_mouse_reads_movement_as_delta_and_the_cursor_as_value) {
  di_device mouse(backend, instance(di_kind_mouse));
  EXPECT_EQ(mouse.get_device_number(), 10);
  fake_raw& raw = *backend.made[0];
  raw.put(0, 10);
  mouse.poll();
  EXPECT_EQ(mouse.get_delta(0, 0), 5.0f);
  EXPECT_EQ(mouse.get_previous_value(0, 0), 0.0f);
  backend.left = 100;
  backend.width = 1280;
  backend.cx = 740;
  backend.top = 0;
  backend.height = 960;
  backend.cy = 480;
  EXPECT_FLOAT_EQ(mouse.get_value(0, 0), 320.0f);
  EXPECT_FLOAT_EQ(mouse.get_value(1, 1), 240.0f);
  backend.width = backend.height = 0;  // minimised
  EXPECT_EQ(mouse.get_value(0, 0), 0.0f);
  EXPECT_EQ(mouse.find_input(2), 2);   // wheel
  EXPECT_EQ(mouse.find_input(10), 10); // button 7
  EXPECT_EQ(mouse.find_input(11), -1);
}

TEST_F(DiDevice, lost_access_keeps_the_values_and_reads_no_change) {
  di_device pad(backend, instance(di_kind_joystick));
  fake_raw& raw = *backend.made[0];
  raw.state[48] = 0x80;
  raw.put(0, 65535);
  pad.poll();
  ASSERT_EQ(pad.get_delta(3, 10), 1.0f);
  const struct {
    di_result poll, state, acquire;
  } cases[] = {
      {di_result::input_lost, di_result::ok, di_result::access_denied},
      {di_result::not_acquired, di_result::ok, di_result::unplugged},
      {di_result::ok, di_result::input_lost, di_result::access_denied},
      {di_result::ok, di_result::not_acquired, di_result::input_lost},
      {di_result::generic, di_result::ok, di_result::ok},
  };
  for (auto c : cases) {
    raw.poll_result = c.poll;
    raw.state_result = c.state;
    raw.acquire_result = c.acquire;
    raw.state[48] = 0;  // released meanwhile, but not read
    pad.poll();
    EXPECT_EQ(pad.get_value(3, 10), 1.0f);
    EXPECT_EQ(pad.get_delta(3, 10), 0.0f);
    EXPECT_EQ(pad.get_value(0, 2), 1.0f);
    raw.state[48] = 0x80;
  }
  raw.poll_result = raw.state_result = raw.acquire_result = di_result::ok;
  raw.state[48] = 0;
  pad.poll();  // access back
  EXPECT_EQ(pad.get_delta(3, 10), -1.0f);
}

TEST_F(DiDevice, vibration_drives_one_constant_force_effect) {
  di_device pad(backend, instance(di_kind_joystick));
  fake_raw& raw = *backend.made[0];
  pad.set_vibration(0.5f);
  pad.set_vibration(0.75f);
  pad.set_vibration(std::nanf(""));  // no force rather than a stop of the program
  pad.stop_vibration();
  EXPECT_EQ(raw.effect_log, (node_vector<int32_t>{5000, 7500, 0, -1}));

  fake_raw* silent = fake_backend::standard(di_kind_joystick);
  silent->effect_fails = true;
  backend.next = silent;
  di_device quiet(backend, instance(di_kind_joystick));
  quiet.set_vibration(1.0f);  // cannot be made: nothing happens
  quiet.stop_vibration();
  EXPECT_TRUE(silent->effect_log.empty());
}

TEST_F(DiDevice, enumeration_numbers_joysticks_and_ignores_extras) {
  backend.instances.push_back(instance(di_kind_mouse));
  backend.instances.push_back(instance(di_kind_keyboard, true));
  backend.instances.push_back(instance(di_kind_keyboard, false));  // not the system keyboard
  for (int i = 0; i < 9; ++i) backend.instances.push_back(instance(di_kind_joystick));
  backend.instances.push_back(instance(7));
  di_system system(backend);
  input_manager_impl manager(&system);
  EXPECT_EQ(system.device_count(), 10);
  for (int32_t n = 1; n <= 10; ++n) {
    ASSERT_NE(manager.device(n), nullptr) << n;
    EXPECT_EQ(manager.device(n)->get_device_number(), n);
  }
  EXPECT_EQ(manager.find_device(11), nullptr);
}

using DiDeviceDeathTest = DiDevice;

TEST_F(DiDeviceDeathTest, a_failing_set_up_call_is_fatal_with_its_code) {
  testing_support::quiet_clipboard();
  fake_raw* bad = fake_backend::standard(di_kind_joystick);
  bad->format_result = di_result::device_full;
  backend.next = bad;
  ZV_EXPECT_FATAL(di_device(backend, instance(di_kind_joystick)),
                  "DirectInput failure: DIERR_DEVICEFULL: The device is full\\., .*di_input\\.cpp line [0-9]+");
  delete bad;  // only the child process took it
  fake_raw* odd = fake_backend::standard(di_kind_joystick);
  odd->acquire_result = di_result::invalid_param;
  backend.next = odd;
  ZV_EXPECT_FATAL(di_device(backend, instance(di_kind_joystick)), "DIERR_INVALIDPARAM");
  delete odd;
}

TEST(DiResult, codes_outside_the_table_read_unknown) {
  EXPECT_STREQ(di_result_text(di_result::pending), "E_PENDING: Data is not yet available.");
  EXPECT_STREQ(di_result_text(di_result::unknown), "Unknown");
}

}  // namespace
}  // namespace zv
