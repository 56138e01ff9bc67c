/*
 * Checks how the input manager turns device inputs into game controls. The fixture lists two pads
 * and a keyboard in a source, from which the manager gets its devices; tests add a control, bind
 * it to a device number and an input, change the scripted values and read the control's state or
 * delta. The last tests cover frame_advance, which turns signals raised on the scene camera into
 * vibration, and the player's vibration option. Both reach the game through a global input_host,
 * which they reset at the end.
 */
#include "hwl/input/input_manager_impl.h"

#include <gtest/gtest.h>

#include "hwl/input/testing/scripted_input.h"

namespace zv {
namespace {

using testing::scripted_input_device;

// Hands the test's devices to the manager at each enumeration.
struct list_source : input_device_source {
  // Plain pointers that the list does not own; the devices are members of the fixture.
  node_vector<input_device*> devices;
  void enumerate(input_manager& m) override {
    for (input_device* d : devices) m.add_device(d);
  }
};

class InputManager : public ::testing::Test {
protected:
  InputManager() : pad1(1, 4), pad2(2, 4), keyboard(9, 8) {
    source.devices = {&pad1, &pad2, &keyboard};
    // Built only after the source has its devices, because no test asks for another enumeration.
    manager = std::make_unique<input_manager_impl>(&source);
  }
  void add(int32_t id, bool analog) {
    game_control c;
    c.id = id;
    c.analog = analog ? 1 : 0;
    manager->add_control(c);
  }

  // Members are destroyed in reverse order, so the manager goes before the source and the devices
  // it points to. Keep it last.
  scripted_input_device pad1, pad2, keyboard;
  list_source source;
  std::unique_ptr<input_manager_impl> manager;
};

// Exactly 0.75 still reads 0, on either side of zero; a value must pass it to become 1 or -1.
TEST_F(InputManager, digital_reads_round_strictly_beyond_three_quarters) {
  add(1, false);
  manager->bind_control(1, 1, 0);
  struct {
    float raw;
    float expected;
  } cases[] = {{0.75f, 0.0f}, {0.76f, 1.0f}, {-0.76f, -1.0f}, {-0.75f, 0.0f}, {1.0f, 1.0f}, {0.2f, 0.0f}};
  for (auto c : cases) {
    pad1.set_value(0, c.raw);
    EXPECT_EQ(manager->get_control_state(1), c.expected) << c.raw;
  }
}

// An analog control adds raw values, 0.8 + 0.7 = 1.5, with no clamp. A digital one rounds each
// binding first and then adds, so a key and a button held together read 2, and so does their
// delta.
TEST_F(InputManager, controls_sum_their_bindings) {
  add(1, true);
  manager->bind_control(1, 1, 0);
  manager->bind_control(1, 1, 1);
  pad1.set_value(0, 0.8f);
  pad1.set_value(1, 0.7f);
  EXPECT_FLOAT_EQ(manager->get_control_state(1), 1.5f);  // analog: above 1

  add(2, false);
  manager->bind_control(2, 9, 3);  // a key
  manager->bind_control(2, 1, 2);  // a pad button
  keyboard.set(3, 1.0f);
  pad1.set(2, 1.0f);
  EXPECT_EQ(manager->get_control_state(2), 2.0f);
  EXPECT_EQ(manager->get_control_delta(2), 2.0f);
}

// control_pressed answers only while state and delta agree. On the press both are 1; while held
// they are 1 and 0, and on release 0 and -1, so both of those read 0.
TEST_F(InputManager, digital_delta_is_the_press_of_this_frame_only) {
  add(5, false);
  manager->bind_control(5, 9, 0);
  keyboard.set(0, 1.0f);
  EXPECT_EQ(manager->get_control_delta(5), 1.0f);
  EXPECT_EQ(manager->control_pressed(5), 1.0f);
  keyboard.set(0, 1.0f);  // held over the next poll
  EXPECT_EQ(manager->get_control_delta(5), 0.0f);
  EXPECT_EQ(manager->control_pressed(5), 0.0f);
  keyboard.set(0, 0.0f);
  EXPECT_EQ(manager->get_control_delta(5), -1.0f);
  EXPECT_EQ(manager->control_pressed(5), 0.0f);  // state 0 differs from the delta
}

// A binding to a pad number is not tied to that pad: the read goes to the device that
// current_controller names at that moment. The binding made for device 1 therefore gives pad2's
// -0.5 once the controller is 2.
TEST_F(InputManager, binding_below_nine_reads_the_current_controller) {
  add(3, true);
  manager->bind_control(3, 1, 0);
  pad1.set_value(0, 0.25f);
  pad2.set_value(0, -0.5f);
  EXPECT_FLOAT_EQ(manager->get_control_state(3), 0.25f);
  manager->current_controller = 2;
  EXPECT_FLOAT_EQ(manager->get_control_state(3), -0.5f);
  manager->current_controller = 7;  // no such device: the binding adds nothing
  EXPECT_EQ(manager->get_control_state(3), 0.0f);
}

TEST_F(InputManager, bindings_that_cannot_be_made_are_not_added) {
  add(4, false);
  manager->bind_control(4, 5, 0);     // no device 5
  manager->bind_control(4, 1, 99);    // no such input
  manager->bind_control(77, 1, 0);    // no such control
  EXPECT_TRUE(manager->find_control(4)->bindings.empty());
  EXPECT_EQ(manager->find_control(77), nullptr);
  manager->bind_control(4, 1, 0);
  manager->bind_control(4, 1, 0);  // twice: both count
  pad1.set_value(0, 1.0f);
  EXPECT_EQ(manager->get_control_state(4), 2.0f);
  // Only the bindings go; the control itself stays and can be bound again.
  manager->clear_bindings();
  EXPECT_EQ(manager->get_control_state(4), 0.0f);
  EXPECT_NE(manager->find_control(4), nullptr);
}

// Adding an id again also drops its bindings, so controls have to be added before they are bound.
TEST_F(InputManager, add_control_replaces_a_control_whole) {
  add(6, false);
  manager->bind_control(6, 1, 0);
  add(6, true);
  EXPECT_EQ(manager->find_control(6)->analog, 1);
  EXPECT_TRUE(manager->find_control(6)->bindings.empty());
}

// An override is asked before the control is looked up. Control 10 reads 0 although its button is
// down, and the id 12345, which was never added, gets an answer too. A null override brings the
// normal reading back.
TEST_F(InputManager, overrides_answer_every_read) {
  add(192, false);
  add(10, false);
  manager->bind_control(10, 1, 0);
  pad1.set(0, 1.0f);
  manager->set_state_override(input_manager_impl::monkey_override);
  manager->set_delta_override(input_manager_impl::monkey_override);
  EXPECT_EQ(manager->get_control_state(192), 1.0f);
  EXPECT_EQ(manager->get_control_delta(192), 1.0f);
  EXPECT_EQ(manager->get_control_state(10), 0.0f);
  EXPECT_EQ(manager->get_control_state(12345), 0.0f);
  manager->set_state_override(nullptr);
  EXPECT_EQ(manager->get_control_state(10), 1.0f);
}

TEST_F(InputManager, devices_poll_in_number_order_and_slots_fill) {
  manager->poll_devices();
  EXPECT_EQ(pad1.polls, 1);
  EXPECT_EQ(keyboard.polls, 1);
  EXPECT_EQ(manager->slots[9], &keyboard);
  EXPECT_EQ(manager->device(2), &pad2);
  EXPECT_EQ(manager->find_device(10), nullptr);
  scripted_input_device far(42, 1);
  manager->add_device(&far);
  EXPECT_EQ(manager->device(42), &far);
}

// A signaller standing in for the scene camera.
struct camera : signaller {};

TEST_F(InputManager, scene_requests_take_one_rumble_signal_per_frame) {
  // Static, so that the lambda below can name it without a capture.
  static camera cam;
  input_host host;
  host.scene_camera = [] { return static_cast<signaller*>(&cam); };
  set_input_host(host);
  cam.raised_mask_low = signaller::raised_bit(rumble_signal_high) | signaller::raised_bit(rumble_signal_low);
  manager->scene_requests_enabled = 1;
  // One frame takes one signal and clears only its bit. The other stays raised and is served by
  // the next frame, so two requests raised together are played one after the other, 0.4 and then
  // 1.0.
  manager->frame_advance(0.05f);
  EXPECT_FLOAT_EQ(manager->vibration->get_level(), 0.4f);  // LOW comes before HIGH
  EXPECT_FALSE(cam.test_raised(rumble_signal_low));
  EXPECT_TRUE(cam.test_raised(rumble_signal_high));
  manager->frame_advance(0.05f);
  EXPECT_FLOAT_EQ(manager->vibration->get_level(), 1.0f);
  EXPECT_EQ(cam.raised_mask_low, 0u);

  // Requests switched off: the pending ones are dropped and the motor stops.
  cam.raised_mask_low = signaller::raised_bit(rumble_signal_medium);
  // Medium is raised but must not play: the frame that finds requests switched off clears the mask
  // and stops the running vibration, which the pad logs as -1.
  manager->scene_requests_enabled = 0;
  manager->frame_advance(0.05f);
  EXPECT_FALSE(manager->vibration->is_running());
  EXPECT_EQ(cam.raised_mask_low, 0u);
  EXPECT_EQ(manager->scene_requests_were_enabled, 0);
  EXPECT_EQ(pad1.levels.back(), -1.0f);
  // The host is global; an empty one keeps later tests from reaching this camera.
  set_input_host(input_host{});
}

// Switching off needs no permission, but switching on asks the host's option, and a host without
// one counts as a refusal.
TEST_F(InputManager, enable_vibration_needs_the_players_option) {
  manager->disable_vibration();
  ASSERT_TRUE(manager->vibration_disabled());
  manager->enable_vibration();  // no option answers: stays off
  EXPECT_TRUE(manager->vibration_disabled());
  input_host host;
  host.vibration_option = [] { return true; };
  set_input_host(host);
  manager->enable_vibration();
  EXPECT_FALSE(manager->vibration_disabled());
  set_input_host(input_host{});
}

}  // namespace
}  // namespace zv
