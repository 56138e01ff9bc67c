#pragma once
// grelk_melee_test_goal ("grelk_melee_test:", its own type GRELK_TEST): the grelk repeats its two
// heavy moves in turn while it has a target, a blur rush first, then a ground zero of two waves, one
// every six seconds, the first on the first think.
//
// Rules of the room:
// - Priority 1.0 while the AI has a target, else 0; reads only "priority_mod".
// - The rush has no action of its own: it ends when the AI reaches its point (a deactivation in the
//   middle leaves the speed modifier at 6.0). A target lost as the rush starts leaves the next move
//   to the ground zero.
// - Main thread only.

#include <cstdint>

#include "ai/goals/ai_goal.h"
#include "world/collision/line_query.h"

namespace zv {

class grelk_ground_zero_action;

class grelk_melee_test_goal : public ai_goal {
public:
  static constexpr float move_interval = 6.0f;
  static constexpr float rush_speed = 6.0f;

  explicit grelk_melee_test_goal(ai_component* owning_ai);

  float think(float dt) override;
  ai_goal* clone(ai_component* new_owner) override;
  void update_timers(float dt) override;
  float compute_priority(float dt) override;
  void activate() override;
  void deactivate() override;

  float attack_timer = 5.0f;
  line_query test_probe;
  grelk_ground_zero_action* ground_zero = nullptr;  // the last one started, while the goal lists it
  int32_t test_step = 0;
  bool blurring = false;

private:
  void next_move();
};

}  // namespace zv
