#pragma once
// entity_controller and player_controller_base: the world's per-frame actors.
//
// Rules of the room:
// - The world keeps controllers in three lists and player controllers in one, owns them all and
//   deletes them with itself. Each world frame runs every controller that reports itself active
//   (player controllers: whose enabled byte is set) once, with the frame's step, at the list's
//   fixed place in the frame.
// - A controller is active from its construction on; only set_active changes that.
// - The controllers themselves (gravity, the user camera's mover and turner, the camera rigs'
//   player controllers) derive from these.
// - Main thread only.

#include <cstdint>

namespace zv {

class entity_controller {
public:
  entity_controller() = default;
  entity_controller(const entity_controller&) = delete;
  entity_controller& operator=(const entity_controller&) = delete;
  virtual ~entity_controller() = default;

  virtual bool is_active() const { return active; }
  virtual void set_active(bool on) { active = on; }
  // One frame of dt seconds (the world frame's unscaled step).
  virtual void frame_advance(float dt) = 0;

  bool active = true;
};

class player_controller_base {
public:
  player_controller_base() = default;
  player_controller_base(const player_controller_base&) = delete;
  player_controller_base& operator=(const player_controller_base&) = delete;
  virtual ~player_controller_base() = default;

  virtual void frame_advance(float dt) = 0;

  uint8_t enabled = 1;
};

}  // namespace zv
