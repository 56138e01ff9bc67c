#pragma once
// user_camera_mover and user_camera_turner: the two controllers of a free-flying camera rig. The
// rig's player controller writes their amounts and rates every frame; they apply them to the camera
// in the world frame's last controller list.
//
// Rules of the room:
// - Each acts on the camera entity it was made with (not owned, held by handle: once it is gone
//   they move nothing) by rewriting its relative po; the camera is expected to be a root (its
//   relative po is its placement in the world).
// - The mover applies each amount once: after a frame its forward, side and up amounts are 0.
// - The turner keeps its own yaw and pitch (radians) and rebuilds the camera's rotation from them
//   each frame; pitch stays within -pi/2 .. pi/2. While game control 26 is held at 2/3 or more it
//   does nothing.
// - Main thread only.

#include "entity/base/entity_handle.h"
#include "world/controllers/entity_controller.h"

namespace zv {

class entity;

class user_camera_mover : public entity_controller {
public:
  explicit user_camera_mover(entity* moved) : camera(moved) {}

  // Moves the camera forward along its z axis, sideways along its x axis and up along world y,
  // in that order, then clears the amounts. dt is not used.
  void frame_advance(float dt) override;

  entity_handle camera;
  float forward = 0.0f;
  float side = 0.0f;
  float up = 0.0f;
};

class user_camera_turner : public entity_controller {
public:
  // The control whose value freezes the turn, and the value from which it does.
  static constexpr int hold_control = 26;
  static constexpr float hold_value = 0.6666667f;

  user_camera_turner(entity* turned, float start_yaw, float start_pitch)
      : camera(turned), yaw(start_yaw), pitch(start_pitch) {}

  // Adds the rates to yaw and pitch and gives the camera the rotation pitch-about-x then
  // yaw-about-up. dt is not used: the rates are per frame.
  void frame_advance(float dt) override;

  entity_handle camera;
  float yaw;
  float pitch;
  float yaw_rate = 0.0f;
  float pitch_rate = 0.0f;
};

}  // namespace zv
