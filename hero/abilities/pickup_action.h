#pragma once
// pickup_action: the hero lifts a manipulable object into his right hand. On the animation's
// ANIM_ACTION (or at its end) the object is linked to the hand, out of physics and collisions;
// from then on the hero goal carries it.
//
// Rules of the room:
// - Pooled per class; the hero goal acquires it, calls init and starts it (channel 12).
// - The object is a handle: one gone before it reached the hand is forgotten.
// - A pickup stopped before the object reached the hand smashes the object.
// - Main thread only.

#include <cstdint>

#include "ai/actions/anim_actions.h"
#include "entity/base/entity_handle.h"

namespace zv {

class manip_obj;

class pickup_action : public pooled_action<pickup_action> {
public:
  static constexpr int32_t channel = 12;

  explicit pickup_action(ai_goal* g = nullptr) : cached(g) {}

  void init(manip_obj* lifted);

  void start() override;
  bool update(float dt) override;
  void stop() override;

  entity_handle object;  // a manip_obj; null once in the hand

private:
  manip_obj* held() const;
  void take_into_hand(entity& hero, manip_obj& o);
};

}  // namespace zv
