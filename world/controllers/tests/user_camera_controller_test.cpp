// The free camera's controls: speeds, turn rates from the mouse or the keys, and the moves handed to
// the mover.
#include "world/controllers/user_camera_controller.h"

#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <vector>

#include "core/config/startup_options.h"
#include "core/testing/scoped_install.h"
#include "entity/base/entity.h"
#include "entity/base/entity_id.h"
#include "hwl/input/testing/scripted_input.h"
#include "world/controllers/camera_rig_hooks.h"
#include "world/controllers/user_camera.h"

namespace zv {
namespace {

// The input of one frame: option values plus control states and changes keyed by control number.
// Controls not listed are simply absent from the maps.
struct controls {
  // The rows give the leading fields only; the rest stay empty.
  controls(int camera_state_value = 0, std::map<int, float> held = {}, std::map<int, float> changes = {},
           bool invert_mouse_y = false, bool invert_key_turns = false)
      : camera_state(camera_state_value), states(std::move(held)), deltas(std::move(changes)),
        invert_mouse(invert_mouse_y), invert_keys(invert_key_turns) {}
  int camera_state;
  std::map<int, float> states;
  std::map<int, float> deltas;
  bool invert_mouse, invert_keys;
};

// The five values the controller writes, in the order the rows list them: three moves for the
// mover, then two rates for the turner.
struct expected {
  float forward, side, up, yaw_rate, pitch_rate;
};

// One frame of the controls and what the mover and turner get.
struct row {
  const char* what;
  controls in;
  expected out;
};

class UserCameraController : public ::testing::Test {
protected:
  // Plays one frame and returns what the controller left in the mover and turner. Neither of those
  // is advanced, so the camera stays put and the amounts are not cleared. Rows can share the
  // fixture because the controller assigns all five values each frame.
  expected run(const controls& c, float dt = 0.5f) {
    options->ints[startup_int::CAMERA_STATE] = c.camera_state;
    options->flags[startup_flag::FLAG_INVERT_MOUSE_Y] = c.invert_mouse;
    options->flags[startup_flag::FLAG_INVERT_KEYBOARD_Y] = c.invert_keys;
    // The input manager is shared by the rows of a test, so controls held by the previous row must
    // be dropped first.
    input.states.clear();
    input.deltas.clear();
    for (auto [id, v] : c.states) input.states[id] = v;
    for (auto [id, v] : c.deltas) input.deltas[id] = v;
    controller.frame_advance(dt);
    return {mover.forward, mover.side, mover.up, turner.yaw_rate, turner.pitch_rate};
  }

  testing_support::scoped_instance<startup_options> options{startup_options::defaults_only{}};
  testing::scripted_input_manager input;
  testing::scoped_input_manager installed{&input};
  entity camera{entity_id("USER_CAM"), entity_flavor::CAMERA, 0u};
  // The order of these members matters: the mover and turner are built on the camera, and the
  // controller on the addresses of both.
  user_camera_mover mover{&camera};
  user_camera_turner turner{&camera, 0.0f, 0.0f};
  user_camera_controller controller{&mover, &turner};
};

// The float comparison allows for rounding and treats -0 as 0, which an idle yaw can produce
// through its negated speed.
void expect(const expected& got, const expected& want, const char* what) {
  EXPECT_FLOAT_EQ(got.forward, want.forward) << what;
  EXPECT_FLOAT_EQ(got.side, want.side) << what;
  EXPECT_FLOAT_EQ(got.up, want.up) << what;
  EXPECT_FLOAT_EQ(got.yaw_rate, want.yaw_rate) << what;
  EXPECT_FLOAT_EQ(got.pitch_rate, want.pitch_rate) << what;
}

// For the mouse row the speed is 10, so yaw is -10 x 30 / 300 = -1 and pitch is 10 x -60 / 300 =
// -2; dt plays no part. Slow applies on top of fast, so 50 x 0.2 gives 10 and a move of 5.
TEST_F(UserCameraController, speeds_moves_and_mouse_turns_of_the_keyboard_set) {
  // dt 0.5: a move is speed / 2.
  const row rows[] = {
      {"nothing held stops the camera", {}, {0, 0, 0, 0, 0}},
      {"forward at 10", {0, {{78, 1}}}, {5, 0, 0, 0, 0}},
      {"fast: 50", {0, {{78, 1}, {86, 1}}}, {25, 0, 0, 0, 0}},
      {"slow: 10 x 0.2", {0, {{79, 1}, {87, 1}}}, {-1, 0, 0, 0, 0}},
      {"fast and slow: 50 x 0.2", {0, {{81, 1}, {86, 1}, {87, 1}}}, {0, 5, 0, 0, 0}},
      {"held means exactly 1", {0, {{78, 0.99f}, {80, 1}}}, {0, -5, 0, 0, 0}},
      {"up", {0, {{82, 1}}}, {0, 0, 5, 0, 0}},
      {"down", {0, {{83, 1}}}, {0, 0, -5, 0, 0}},
      {"83 at -1 goes up", {0, {{83, -1}}}, {0, 0, 5, 0, 0}},
      {"mouse turns: speed x change / 300", {0, {}, {{85, 30}, {84, -60}}}, {0, 0, 0, -1, -2}},
      {"inverted mouse y", {0, {}, {{84, 60}}, true}, {0, 0, 0, 0, -2}},
  };
  for (const row& r : rows) expect(run(r.in), r.out, r.what);
}

// At speed 5 a key turns by 100 x 0.5 x 5 / 300 = 250 / 300. While 113 is held the keys are
// ignored, so the held 107 adds no pitch and the mouse gives -5 x 60 / 300 = -1 of yaw. Each
// inversion row sets one flag only, showing that mouse and keys have separate ones.
TEST_F(UserCameraController, the_second_set_turns_by_keys_unless_its_mouse_control_is_held) {
  // dt 0.5: key turns are +-100 x 0.5 x speed / 300.
  const row rows[] = {
      {"forward at 5", {2, {{101, 1}}}, {2.5f, 0, 0, 0, 0}},
      {"fast: 25", {2, {{102, 1}, {111, 1}}}, {-12.5f, 0, 0, 0, 0}},
      {"fast and slow: 25 x 0.2", {2, {{104, 1}, {111, 1}, {112, 1}}}, {0, 2.5f, 0, 0, 0}},
      {"side the other way and up and down", {2, {{103, 1}, {105, 1}}}, {0, -2.5f, 2.5f, 0, 0}},
      {"down", {2, {{106, 1}}}, {0, 0, -2.5f, 0, 0}},
      {"keys turn", {2, {{107, 1}, {110, 1}}}, {0, 0, 0, -250.0f / 300.0f, 250.0f / 300.0f}},
      {"keys turn the other way", {2, {{108, 1}, {109, 1}}}, {0, 0, 0, 250.0f / 300.0f, -250.0f / 300.0f}},
      {"inverted keys", {2, {{107, 1}}, {}, false, true}, {0, 0, 0, 0, -250.0f / 300.0f}},
      {"the mouse while 113 is held", {2, {{113, 1}, {107, 1}}, {{85, 60}}}, {0, 0, 0, -1, 0}},
      {"the mouse's inversion", {2, {{113, 1}}, {{84, 60}}, true, false}, {0, 0, 0, 0, -1}},
  };
  for (const row& r : rows) expect(run(r.in), r.out, r.what);
}

TEST_F(UserCameraController, the_rig_makes_it_through_its_hook) {
  install_user_camera_controller();
  player_controller_base* made = camera_rig_hooks_table().make_user_camera_controller(&mover, &turner);
  // A null or wrongly typed result ends the test here, before the pointer is used.
  ASSERT_NE(dynamic_cast<user_camera_controller*>(made), nullptr);
  EXPECT_EQ(made->enabled, 1);
  // The hook hands back a newly allocated controller, so the test has to delete it.
  delete made;
  camera_rig_hooks_table().make_user_camera_controller = nullptr;
}

}  // namespace
}  // namespace zv
