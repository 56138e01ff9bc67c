#pragma once
// The goals that hold a linked AI still: VEHICLE keeps a driven vehicle out of its own behaviour
// while its driver steers it, GRAPPLE keeps a carried AI still while it is held and makes its
// carrier let go when it ends. Each is also what makes its AI mountable or carriable
// (vehicle_link.h, grapple_link.h).
//
// Rules of the room:
// - Scores: VEHICLE 1002 while the AI has a driver, GRAPPLE 1000.5 while a carrier holds it, 0
//   otherwise; each times priority_mod. Both make their AI's link when it has none.
// - While current each sets the AI's busy bit (18) and stops it where it stands; GRAPPLE also
//   keeps the wounded reaction (bit 9) off and puts it back as it was.
// - They read only the base keys ("priority_mod"). Main thread only.

#include "ai/goals/ai_goal.h"

namespace zv {

class vehicle_goal : public ai_goal {
public:
  static constexpr float driven_priority = 1002.0f;

  explicit vehicle_goal(ai_component* owning_ai);
  ai_goal* clone(ai_component* new_owner) override;
  float compute_priority(float dt) override;
  void activate() override;
  void deactivate() override;
};

class grapple_goal : public ai_goal {
public:
  static constexpr float held_priority = 1000.5f;

  explicit grapple_goal(ai_component* owning_ai);
  ai_goal* clone(ai_component* new_owner) override;
  float compute_priority(float dt) override;
  void activate() override;
  // Still held (a forced goal took over): PUT_DOWN on the own entity and the carrier lets go.
  void deactivate() override;

  bool saved_flag9 = false;
};

}  // namespace zv
