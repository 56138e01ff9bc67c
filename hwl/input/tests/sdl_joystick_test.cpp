// SDL virtual joysticks through the real device system: the layouts of every controller type and
// the rumble of the vibration effect.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>

#include "hwl/input/di_input.h"
#include "hwl/input/input_manager_impl.h"
#include "hwl/input/sdl_input_backend.h"

namespace zv {
namespace {

node_vector<float>* rumble_log = nullptr;
int rumble(void*, Uint16 low, Uint16) {
  if (rumble_log) rumble_log->push_back(static_cast<float>(low) / 65535.0f);
  return 0;
}

class SdlJoystick : public ::testing::Test {
protected:
  void SetUp() override {
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    backend = std::make_unique<sdl_input_backend>(nullptr, true);
    ASSERT_TRUE(backend->ok()) << SDL_GetError();
    SDL_zero(desc);
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = 2;
    desc.nbuttons = 12;
    desc.nhats = 1;
    desc.name = "virtual pad";
    desc.Rumble = rumble;
    index = SDL_JoystickAttachVirtualEx(&desc);
    ASSERT_GE(index, 0) << SDL_GetError();
    // Set the virtual device's inputs through an open handle of our own.
    handle = SDL_JoystickOpen(index);
    ASSERT_NE(handle, nullptr);
    rumble_log = &levels;
  }
  void TearDown() override {
    rumble_log = nullptr;
    manager.reset();
    system.reset();
    if (handle) SDL_JoystickClose(handle);
    if (index >= 0) SDL_JoystickDetachVirtual(index);
    backend.reset();
    di_controller_type = 0;
  }
  void make_layer(int32_t type) {
    di_controller_type = type;
    manager.reset();
    system.reset();
    system = std::make_unique<di_system>(*backend);
    manager = std::make_unique<input_manager_impl>(system.get());
  }
  void frame() { manager->poll_devices(); }
  // The pad's value for a pad code bound as a control (digital off: raw values).
  float read(int32_t code) {
    game_control c;
    c.id = 1000 + code;
    c.analog = 1;
    manager->add_control(c);
    manager->bind_control(c.id, 1, code);
    return manager->get_control_state(c.id);
  }

  std::unique_ptr<sdl_input_backend> backend;
  std::unique_ptr<di_system> system;
  std::unique_ptr<input_manager_impl> manager;
  // Unplugs the virtual pad, or plugs a pad of that description in (with an open handle to set it).
  void unplug() {
    if (handle) SDL_JoystickClose(handle);
    handle = nullptr;
    SDL_JoystickDetachVirtual(index);
    index = -1;
  }
  void plug(const SDL_VirtualJoystickDesc& d) {
    index = SDL_JoystickAttachVirtualEx(&d);
    ASSERT_GE(index, 0) << SDL_GetError();
    handle = SDL_JoystickOpen(index);
    ASSERT_NE(handle, nullptr);
  }

  SDL_VirtualJoystickDesc desc;
  int index = -1;
  SDL_Joystick* handle = nullptr;
  node_vector<float> levels;
};

TEST_F(SdlJoystick, axes_hat_and_buttons_read_as_each_layout_says) {
  SDL_JoystickSetVirtualAxis(handle, 0, 32767);   // x full right
  SDL_JoystickSetVirtualAxis(handle, 1, -32768);  // y full up
  SDL_JoystickSetVirtualHat(handle, 0, SDL_HAT_RIGHT);
  SDL_JoystickSetVirtualButton(handle, 2, 1);
  SDL_JoystickSetVirtualButton(handle, 8, 1);
  // pad code -> value, per controller type: 10 (X) and 20 (START) differ by layout.
  struct {
    int32_t type;
    float code0, code1, code2, code10, code20, code17;
  } cases[] = {
      {0, 1.0f, -1.0f, 1.0f, 0.0f, 1.0f, 1.0f},  // 0/1 are the stick; 10 button 0; 20 button 8; 17 button 2
      {1, 1.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f},   // 0 the hat's x; 1 a second hat (none); 20 button 12
      {2, 1.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f},   // 10 is button 2
      {99, 1.0f, -1.0f, 0.0f, 0.0f, 1.0f, 0.0f}, // raw: 0 x, 1 y, 2 z (none); 10 slider; 20 button 8
  };
  for (auto c : cases) {
    make_layer(c.type);
    SDL_JoystickUpdate();
    frame();
    EXPECT_NEAR(read(0), c.code0, 1e-4f) << c.type;
    EXPECT_NEAR(read(1), c.code1, 1e-4f) << c.type;
    EXPECT_NEAR(read(2), c.code2, 1e-4f) << c.type;
    EXPECT_EQ(read(10), c.code10) << c.type;
    EXPECT_EQ(read(20), c.code20) << c.type;
    EXPECT_EQ(read(17), c.code17) << c.type;
  }
}

TEST_F(SdlJoystick, a_hat_pushed_forward_reads_zero_and_minus_one) {
  make_layer(1);
  SDL_JoystickSetVirtualHat(handle, 0, SDL_HAT_UP);
  frame();
  input_device* pad = manager->device(1);
  const int32_t hat = pad->find_input(0);
  ASSERT_GE(hat, 0);
  EXPECT_NEAR(pad->get_value(hat, 0), 0.0f, 1e-6f);
  EXPECT_NEAR(pad->get_value(hat, 1), -1.0f, 1e-6f);
  SDL_JoystickSetVirtualHat(handle, 0, SDL_HAT_CENTERED);
  frame();
  EXPECT_EQ(pad->get_value(hat, 1), 0.0f);
  EXPECT_EQ(pad->get_value(hat, 6), -1.0f);
}

TEST_F(SdlJoystick, a_button_press_is_a_delta_of_one_for_one_frame) {
  make_layer(0);
  game_control jump;
  jump.id = 7;
  manager->add_control(jump);
  manager->bind_control(7, 1, 10);  // button 0
  frame();
  SDL_JoystickSetVirtualButton(handle, 0, 1);
  frame();
  EXPECT_EQ(manager->get_control_state(7), 1.0f);
  EXPECT_EQ(manager->get_control_delta(7), 1.0f);
  frame();
  EXPECT_EQ(manager->get_control_delta(7), 0.0f);
}

TEST_F(SdlJoystick, a_pad_unplugged_and_plugged_in_again_comes_back_in_its_old_slot) {
  make_layer(0);
  game_control jump;
  jump.id = 7;
  manager->add_control(jump);
  manager->bind_control(7, 1, 10);  // button 0
  input_device* pad = manager->device(1);
  frame();
  unplug();
  frame();
  EXPECT_EQ(manager->get_control_state(7), 0.0f);
  // Another pad in the socket is not this one: the slot waits for its own.
  SDL_VirtualJoystickDesc stranger = desc;
  stranger.name = "another pad";
  plug(stranger);
  SDL_JoystickSetVirtualButton(handle, 0, 1);
  frame();
  frame();
  EXPECT_EQ(manager->get_control_state(7), 0.0f);
  unplug();
  plug(desc);
  SDL_JoystickSetVirtualButton(handle, 0, 1);
  frame();
  EXPECT_EQ(manager->device(1), pad);
  EXPECT_EQ(manager->get_control_state(7), 1.0f);
  EXPECT_EQ(manager->get_control_delta(7), 1.0f);
  SDL_JoystickSetVirtualButton(handle, 0, 0);
  frame();
  EXPECT_EQ(manager->get_control_state(7), 0.0f);
  // The rumble goes to the pad that came back.
  manager->vibration->start(1.0f, 0.5f, 0.0f, 0.0f, 1, 0.3f);
  ASSERT_FALSE(levels.empty());
  EXPECT_FLOAT_EQ(levels.back(), 1.0f);
}

TEST_F(SdlJoystick, vibration_reaches_the_rumble_motors) {
  make_layer(0);
  ASSERT_TRUE(manager->device(1)->supports_vibration());
  manager->vibration->start(1.0f, 0.5f, 0.0f, 0.0f, 1, 0.3f);
  for (int i = 0; i < 12; ++i) manager->frame_advance(0.05f);
  ASSERT_GE(levels.size(), 2u);
  EXPECT_FLOAT_EQ(levels[levels.size() - 2], 1.0f);
  EXPECT_EQ(levels.back(), 0.0f);  // stopped after the pulse
}

}  // namespace
}  // namespace zv
