/*
 * Applies a frame's moves and turns to a camera by rewriting its relative po, following each write
 * with dirty_family and then po_changed.
 */
#include "world/controllers/user_camera.h"

#include <algorithm>
#include <numbers>

#include "entity/base/entity.h"
#include "hwl/input/input_api.h"

namespace zv {

namespace {

constexpr float half_pi = std::numbers::pi_v<float> / 2.0f;

// Reads the position anew on each call, so the three moves of a frame add up.
void move_by(entity& camera, const vector3d& offset) {
  camera.rel_po.set_position(camera.get_abs_position() + offset);
  camera.dirty_family(false);
  camera.po_changed();
}

float control_value(int control) {
  return input_manager::instance != nullptr ? input_manager::instance->get_control_state(control) : 0.0f;
}

}  // namespace

void user_camera_mover::frame_advance(float) {
  if (entity* c = camera.get()) {
    move_by(*c, c->get_abs_po()->get_z_facing() * forward);
    move_by(*c, c->get_abs_po()->xform_vector(vector3d(1.0f, 0.0f, 0.0f)) * side);
    move_by(*c, vector3d(0.0f, up, 0.0f));
  }
  forward = side = up = 0.0f;
}

void user_camera_turner::frame_advance(float) {
  // Leaves before the rates are added, so turns requested while held are not caught up later.
  if (control_value(hold_control) >= hold_value) return;
  yaw += yaw_rate;
  // Clamping the stored sum means that reversing at the limit takes effect at once.
  pitch = std::clamp(pitch + pitch_rate, -half_pi, half_pi);
  entity* c = camera.get();
  if (c == nullptr) return;
  po pitch_turn, yaw_turn, turn;
  pitch_turn.make_rotate_x(pitch);
  yaw_turn.make_rotate_y(yaw);
  pitch_turn.multiply(yaw_turn, turn);
  matrix3x3 rotation;
  c->rel_po.set_rotation3x3(turn.get_rotation3x3(rotation));
  c->dirty_family(false);
  c->po_changed();
}

}  // namespace zv
