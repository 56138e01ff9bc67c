#pragma once
// The glider rider's pooled actions: the release of a bladewing, and the throw and the launch of his
// gourdel weapons, which pay their web cost only once the item has left the hand.
//
// Rules of the room: pooled per class (ai/actions/action_cache.h); they belong to the rider's
// ZELVANX goal, which they find through their owner. Main thread only.

#include "ai/actions/item_actions.h"

namespace zv {

class player_grelk_goal;
class zelvan_ai_goal;

class bladewing_release_action : public pooled_action<bladewing_release_action> {
public:
  static constexpr int channel = 7;
  static constexpr uint32_t play_flags = 0xa09;

  explicit bladewing_release_action(ai_goal* g = nullptr) : cached(g) {}

  void init(bool right) {
    right_hand = right;
    launched = false;
  }
  // "RELEASE_R|L", or "FLY_RELEASE_R|L" while riding or off the ground, on channel 7.
  void start() override;
  // Launches the bladewing at the animation's event (or its end), once; done when it has played.
  bool update(float dt) override;
  void stop() override;

  bool right_hand = true;
  bool launched = false;
};

class player_throw_action : public pooled_action<player_throw_action, item_throw_action> {
public:
  explicit player_throw_action(ai_goal* g = nullptr) : cached(g) {}
  void start() override;
  bool update(float dt) override;
  float cost = 0.0f;  // the web it costs, the cost factor applied
  bool paid = false;
};

class player_launch_action : public pooled_action<player_launch_action, item_launch_action> {
public:
  explicit player_launch_action(ai_goal* g = nullptr) : cached(g) {}
  void start() override;
  bool update(float dt) override;
  float cost = 0.0f;
  bool paid = false;
};

}  // namespace zv
