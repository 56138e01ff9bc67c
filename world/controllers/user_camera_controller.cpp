/*
 * Translates the state of the input controls into moves for the camera's mover and rates for its
 * turner. The speed is settled first, since both the turns and the moves are scaled by it. Results
 * are assigned rather than added, so an idle frame writes zeros.
 */
#include "world/controllers/user_camera_controller.h"

#include "core/config/startup_options.h"
#include "hwl/input/input_api.h"
#include "world/controllers/camera_rig_hooks.h"
#include "world/controllers/user_camera.h"

namespace zv {

namespace {

// Mouse changes turn by the speed over this.
constexpr float turn_divisor = 300.0f;
// Keys turn as a mouse moving this far a second would.
constexpr float key_turn_rate = 100.0f;

float state(int control) {
  return input_manager::instance != nullptr ? input_manager::instance->get_control_state(control) : 0.0f;
}
float change(int control) {
  return input_manager::instance != nullptr ? input_manager::instance->get_control_delta(control) : 0.0f;
}
// A partly pressed control, say 0.99, counts as released.
float held(int control) { return state(control) == 1.0f ? 1.0f : 0.0f; }
// +1, -1 or 0 from a pair of controls.
float pair(int plus, int minus) { return held(plus) - held(minus); }

bool flag(int index) { return startup_options::instance != nullptr && startup_options::instance->flags[index]; }
int camera_state() {
  return startup_options::instance != nullptr ? startup_options::instance->ints[startup_int::CAMERA_STATE] : 0;
}

}  // namespace

void user_camera_controller::frame_advance(float dt) {
  const bool second_set = camera_state() == 2;
  const int fast = second_set ? 111 : 86, slow = second_set ? 112 : 87;
  float speed = second_set ? 5.0f : 10.0f;
  if (held(fast) != 0.0f) speed = second_set ? 25.0f : 50.0f;
  // Applied after the fast choice, so both together give 50 x 0.2 = 10.
  if (held(slow) != 0.0f) speed *= 0.2f;

  if (!second_set || held(113) != 0.0f) {
    // No dt here: the change is already the movement of one frame.
    turner_->yaw_rate = -speed * change(85) / turn_divisor;
    const float pitch = speed * change(84) / turn_divisor;
    turner_->pitch_rate = flag(startup_flag::FLAG_INVERT_MOUSE_Y) ? -pitch : pitch;
  } else {
    const float a = pair(107, 108), b = pair(110, 109);
    // Keys report a state, not a movement, so dt is needed: at speed 5 and dt 0.5 this is 100 x
    // 0.5 x 5 / 300, about 0.83.
    const float pitch = a * key_turn_rate * dt * speed / turn_divisor;
    turner_->pitch_rate = flag(startup_flag::FLAG_INVERT_KEYBOARD_Y) ? -pitch : pitch;
    turner_->yaw_rate = b * -key_turn_rate * dt * speed / turn_divisor;
  }

  float forward, side, up;
  if (second_set) {
    forward = pair(101, 102);
    side = pair(104, 103);
    up = pair(105, 106);
  } else {
    forward = pair(78, 79);
    side = pair(81, 80);
    // A value of -1 on 83 means up and does not count as held, giving 1 - 0; with 82 and 83 both
    // at 1 the two cancel.
    up = (held(82) != 0.0f || state(83) == -1.0f ? 1.0f : 0.0f) - held(83);
  }
  mover_->forward = forward * speed * dt;
  mover_->side = side * speed * dt;
  mover_->up = up * speed * dt;
}

void install_user_camera_controller() {
  camera_rig_hooks_table().make_user_camera_controller = [](user_camera_mover* mover,
                                                            user_camera_turner* turner) -> player_controller_base* {
    return new user_camera_controller(mover, turner);
  };
}

}  // namespace zv
