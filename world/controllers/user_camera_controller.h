#pragma once
// user_camera_controller: the player controller of the free-flying camera USER_CAM. Each frame it
// reads the game's controls (the keyboard and mouse set, or with CAMERA_STATE 2 the second set) and
// gives the camera's mover its amounts and the turner its rates.
//
// Rules of the room:
// - The mover and turner are the rig's (not owned); the world owns the controller in its list of
//   player controllers and runs it while the entry is enabled.
// - A control is held when its value is exactly 1.
// - Main thread only.

#include "world/controllers/entity_controller.h"

namespace zv {

class user_camera_mover;
class user_camera_turner;

class user_camera_controller : public player_controller_base {
public:
  user_camera_controller(user_camera_mover* mover, user_camera_turner* turner) : mover_(mover), turner_(turner) {}

  // The speed from the speed controls, the turn rates from the mouse's changes (or the keys) and
  // this frame's moves (speed x dt along each control pair).
  void frame_advance(float dt) override;

private:
  user_camera_mover* mover_;
  user_camera_turner* turner_;
};

// Makes the user camera's controller for a rig (the rig's player-controller hook).
void install_user_camera_controller();

}  // namespace zv
