#pragma once
// supermech_idle_goal: the supermech's idle goal ("supermech_idle:"), the IDLE goal of a large
// machine built as a conglomerate: everything IDLE does, and on every frame the AI scores it the
// last-placement record of the entity and of each member, so the parts' motion bookkeeping stays
// current while the machine stands.
//
// Rules of the room:
// - Its type is IDLE, as the IDLE goal's constructor gives it: a later "idle:" block of the same AI
//   configures this goal, while each "supermech_idle:" block makes a new one.
// - The refresh runs in compute_priority, whether or not the goal then runs; members in member
//   order, the entity first.
// - Main thread only.

#include "ai/goals/idle_goal.h"

namespace zv {

class supermech_idle_goal : public idle_goal {
public:
  using idle_goal::idle_goal;

  ai_goal* clone(ai_component* new_owner) override;
  void update_timers(float dt) override;
  float compute_priority(float dt) override;
};

}  // namespace zv
