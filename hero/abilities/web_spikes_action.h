#pragma once
// web_spikes_action: the web spikes, the hero's pooled melee boost: spiked web gloves grow on his
// forearms while the create animation plays (channel 9); the goal then counts the spiked hits down
// and has the gloves taken off by the level's script.
//
// Rules of the room:
// - Pooled per class, derived from the plain animation action; the hero goal acquires it, calls
//   init and starts it.
// - The cost goes through the hero goal (type ZELVANX) only. The level's grow hook gets the four
//   plain gloves, or all eight for the advanced spikes; without all eight gloves it is not called.
// - Main thread only.

#include <cstdint>

#include "ai/actions/anim_actions.h"
#include "entity/base/entity_handle.h"

namespace zv {

class zelvan_ai_goal;
class zelvan_locomotion;

class web_spikes_action : public pooled_action<web_spikes_action, anim_action> {
public:
  static constexpr int32_t channel_used = 9;
  static constexpr const char* init_hook = "zelvan_web_spike_init(entity,entity,entity,entity,entity,num)";
  static constexpr const char* adv_init_hook =
      "zelvan_web_spike_adv_init(entity,entity,entity,entity,entity,entity,entity,entity,entity,num)";

  explicit web_spikes_action(ai_goal* g = nullptr) : cached(g) {}

  // The gloves in the goal's order (left forearm, left hand, right forearm, right hand; plain, then
  // advanced) and the two flags.
  void init(const entity_handle (&glove_set)[8], bool adv, bool nuke);

  void start() override;
  void stop() override;

  zelvan_ai_goal* hero_goal = nullptr;
  entity_handle gloves[8];
  bool advanced = false;
  bool nuked = false;

private:
  zelvan_locomotion* live_locomotion() const;
};

}  // namespace zv
