#pragma once
// camera_rig_hooks: the player controller of a free camera rig (the user camera's, which reads the
// game's controls), made through this table by the code that builds it. Null: a rig without one
// (its mover and turner keep what they are given).

namespace zv {

class player_controller_base;
class user_camera_mover;
class user_camera_turner;

struct camera_rig_hooks {
  // The controller that feeds the mover's amounts and the turner's rates every frame.
  player_controller_base* (*make_user_camera_controller)(user_camera_mover* mover, user_camera_turner* turner) = nullptr;
};

inline camera_rig_hooks& camera_rig_hooks_table() {
  static camera_rig_hooks table;
  return table;
}

}  // namespace zv
