#pragma once
// search_action: an AI looking around for a while, its head turning to a new spot ahead of it every
// 1.5 seconds; done when its time runs out.
//
// Rules of the room: pooled per class (action_cache.h); the head's look-at order it gives is
// released when it stops. Random spots come from the program-wide generator. Main thread only.

#include "ai/actions/anim_actions.h"

namespace zv {

class search_action : public pooled_action<search_action> {
public:
  static constexpr float glance_time = 1.5f;
  static constexpr float glance_distance = 5.0f;

  explicit search_action(ai_goal* g = nullptr) : cached(g) {}

  void set_duration(float seconds) { duration = seconds; }
  void start() override;
  bool update(float dt) override;
  void stop() override;

  float duration = 0.0f;
  float time_left = 0.0f;
  float glance_timer = 0.0f;

private:
  void glance();
};

}  // namespace zv
