/*
 * Drives the joystick, keyboard and mouse code against a scripted backend. A test builds a
 * di_device, reaches the raw object behind it through backend.made, writes bytes into the raw
 * state at fixed offsets and calls poll; values and deltas are then read by input index and code.
 * Further tests cover the mapping from pad codes to state offsets, lost access, force feedback,
 * enumeration through di_system and the fatal set-up errors. The controller type and the key
 * bindings instance are globals, so whoever sets them has to put them back.
 */
#include "hwl/input/di_input.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "core/testing/temp_folder.h"
#include "hwl/input/key_binding_tables.h"
#include "hwl/input/testing/scripted_di_backend.h"

namespace zv {
namespace {

// The scripted device system of hwl/input/testing: its objects and state are the test's.
using fake_raw = testing::scripted_di_device;
using fake_backend = testing::scripted_di_backend;

di_device_instance instance(uint8_t kind, bool system = false) { return testing::di_instance(kind, system); }

class DiDevice : public ::testing::Test {
protected:
  // The controller type outlives the fixture; left at 1 it would change the pad layout of the
  // tests that run later.
  ~DiDevice() override { di_controller_type = 0; }
  fake_backend backend;
};

// Each side of the centre has its own full scale. 65535 lies only 32767 above 32768, and dividing
// that by 32768 would give 0.99997, which the comparison rejects; 16384 lies half way down and
// gives -0.5.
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

// The hat's angle comes in hundredths of a degree, clockwise from forward. Code 0 reads its sine
// and code 1 its negated cosine: 9000 is 90 degrees, giving 1 and 0. A centred hat has no angle,
// so both codes read 0 and code 6 reads -1, which no real angle in radians can be.
TEST_F(DiDevice, a_hat_reads_by_code) {
  di_controller_type = 1;
  di_device pad(backend, instance(di_kind_joystick));
  fake_raw& raw = *backend.made[0];
  // find_input returns an index into the device's inputs, not a state offset: the two axes take 0
  // and 1, so the hat is 2.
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

// Offsets from 48 up are buttons, one byte each, so 55 is button 7. Type 99 passes buttons
// straight through from code 12: code 43 gives 48 + 31 = 79, the last of 32 buttons, and code 44
// has none left.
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
  // The global points at a local object, so it must be cleared before this test returns. Without
  // an instance the lookup answers -1.
  key_bindings::instance = &tables;
  tables.set(2, 0, 7);  // JUMP on button 7
  EXPECT_EQ(pad_code_offset(-1, 10), 55);
  tables.set(2, 2, -1);  // KICK unbound
  EXPECT_EQ(pad_code_offset(-1, 11), -1);
  key_bindings::instance = nullptr;
  EXPECT_EQ(pad_code_offset(-1, 10), -1);
}

// A delta is the current poll's value minus that of the poll before. The second poll finds the
// same pressed state, so the value stays 1 while the delta falls to 0.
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

// Key codes run from 1 to 104; 0 and 105 are the first ones outside at either end. They are the
// game's own numbers, apart from the scan codes: key 49 is scan code 0x39, and scan code 0x1E is
// key 1.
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
  // Movement is halved: 10 raw units read as 5.
  EXPECT_EQ(mouse.get_delta(0, 0), 5.0f);
  EXPECT_EQ(mouse.get_previous_value(0, 0), 0.0f);
  backend.left = 100;
  backend.width = 1280;
  backend.cx = 740;
  backend.top = 0;
  backend.height = 960;
  backend.cy = 480;
  // The cursor is scaled from the window to a 640 by 480 space: (740 - 100) / 1280 * 640 = 320,
  // and 480 / 960 * 480 = 240. A window of zero size has no scale, so the value is 0.
  EXPECT_FLOAT_EQ(mouse.get_value(0, 0), 320.0f);
  EXPECT_FLOAT_EQ(mouse.get_value(1, 1), 240.0f);
  backend.width = backend.height = 0;  // minimised
  EXPECT_EQ(mouse.get_value(0, 0), 0.0f);
  EXPECT_EQ(mouse.find_input(2), 2);   // wheel
  EXPECT_EQ(mouse.find_input(10), 10); // button 7
  EXPECT_EQ(mouse.find_input(11), -1);
}

// A failed poll or state read must leave the old values in place and make the previous value equal
// to the current one. Otherwise the press seen before the loss would be reported again on each
// frame without access.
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
    // In the cases where the state read would succeed, going on after the failed poll would pick
    // up this 0 and show a release.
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
  // The release is reported now, as the difference between the kept 1 and the fresh 0.
  EXPECT_EQ(pad.get_delta(3, 10), -1.0f);
}

TEST_F(DiDevice, vibration_drives_one_constant_force_effect) {
  di_device pad(backend, instance(di_kind_joystick));
  fake_raw& raw = *backend.made[0];
  pad.set_vibration(0.5f);
  pad.set_vibration(0.75f);
  pad.set_vibration(std::nanf(""));  // no force rather than a stop of the program
  pad.stop_vibration();
  // Forces are scaled by 10000, so 0.5 logs 5000; NaN logs 0, and the stop logs -1.
  EXPECT_EQ(raw.effect_log, (node_vector<int32_t>{5000, 7500, 0, -1}));

  fake_raw* silent = fake_backend::standard(di_kind_joystick);
  silent->effect_fails = true;
  backend.next = silent;
  di_device quiet(backend, instance(di_kind_joystick));
  quiet.set_vibration(1.0f);  // cannot be made: nothing happens
  quiet.stop_vibration();
  EXPECT_TRUE(silent->effect_log.empty());
}

// Joysticks take the numbers 1 to 8, the system keyboard 9 and the mouse 10. The ninth joystick,
// the second keyboard and the unknown kind get no number, so 10 of the 13 instances remain.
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

// The device is built in a child process, so the parent's backend never hands out the scripted
// object and the test has to delete it itself. The pattern accepts whatever line number is
// reported, so edits to the source don't break it.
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
