#pragma once
// The thrummer's goals. thrummer_test_goal ("thrummer_test:", type THRUMMER_TEST) tries its attacks
// out in a level: a strong ring, a weak ring, the spinner and a volley, then two empty turns, each
// followed by a 2 s pause counted from the end of the action; the first comes 5 s after the goal
// first runs without an action.
//
// Rules of the room:
// - The test goal is an IDLE goal underneath (its keys, named values and idling) that always asks
//   for priority 1.0; its own state is only the step and the pause.
// - Main thread only.

#include <cstdint>

#include "ai/goals/idle_goal.h"

namespace zv {

class thrummer_test_goal : public idle_goal {
public:
  static constexpr float first_pause = 5.0f;
  static constexpr float pause = 2.0f;

  explicit thrummer_test_goal(ai_component* owning_ai);

  float think(float dt) override;
  ai_goal* clone(ai_component* new_owner) override;
  float compute_priority(float dt) override;

  int32_t step = 0;
  float pause_timer = first_pause;
};

}  // namespace zv
