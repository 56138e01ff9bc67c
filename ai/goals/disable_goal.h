#pragma once
// disable_goal: DISABLE, the goal every AI component makes for itself and runs while it is
// disabled (suspended), invisible and alive: the AI stops and stands in its idle pose. It keeps
// IDLE's keys, named values and added operations, but thinks only its actions (no fidgets, no
// voice).
//
// Rules of the room: made by the AI component only (never by a label); its score is 999 while the
// disable count is above 0, else the smallest positive float, whatever priority_mod was set to.

#include "ai/goals/idle_goal.h"

namespace zv {

class disable_goal : public idle_goal {
public:
  static constexpr uint32_t play_flags = 0x805;

  explicit disable_goal(ai_component* owning_ai);

  float think(float dt) override { return ai_goal::think(dt); }
  ai_goal* clone(ai_component* new_owner) override;
  float compute_priority(float dt) override;
  void activate() override;
  void deactivate() override;
};

}  // namespace zv
