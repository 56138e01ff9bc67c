#pragma once
// gravity_controller: pulls every body of the frame's collected entities down, once per world frame
// and before the entities take their own steps.
//
// Rules of the room:
// - It reads the list it was made with (the world's active_this_frame) and pulls only bodies that
//   are enabled, have gravity on, are not stationary and do not stand on a floor.
// - The pull is a velocity change of 9.8 x GRAVITY_MULTIPLIER x the entity's time scale x dt,
//   handed to the body as a force (times its mass) without an application point.
// - A body that asked to skip gravity once (physical_interface::SKIP_GRAVITY) is passed over for
//   one frame; the request is cleared on every body the controller looked at.
// - The start-up flag GRAVITY off switches it off entirely.
// - Main thread only.

#include "core/base/memory.h"
#include "world/controllers/entity_controller.h"

namespace zv {

class entity;

class gravity_controller : public entity_controller {
public:
  static constexpr float gravity = 9.8f;
  // The point argument that tells a body "no application point".
  static constexpr float no_point = 1e11f;

  explicit gravity_controller(const node_vector<entity*>& frame_entities) : entities_(frame_entities) {}

  void frame_advance(float dt) override;

private:
  const node_vector<entity*>& entities_;
};

}  // namespace zv
