#pragma once
// throw_action: the hero throws the manipulable object he holds, or (a snatch throw) takes a light
// one from where it lies into his right hand and throws it in one move. The object leaves the hand
// on the animation's ANIM_ACTION or ATTACK (or at its end) on a ballistic arc at the target, or is
// smashed on the wall when a wall stands between the hero and the object.
//
// Rules of the room:
// - Pooled per class; the hero goal acquires it, calls init and starts it (channel 12).
// - The target and the object are handles: a target gone before the release throws straight ahead,
//   an object gone before it is simply not thrown.
// - The flight: 10 units per second horizontally, t = max(0.1 L, 0.1) seconds for a horizontal
//   distance L (never 0, even straight above the object), under g = 9.8 x 0.45.
// - A throw stopped before the release smashes the object it holds.
// - Main thread only.

#include <cstdint>

#include "ai/actions/anim_actions.h"
#include "core/math/vector3d.h"
#include "entity/base/entity_handle.h"

namespace zv {

class manip_obj;

class throw_action : public pooled_action<throw_action> {
public:
  static constexpr int32_t channel = 12;
  static constexpr float horizontal_speed = 10.0f;
  static constexpr float gravity = 9.8f * 0.45f;
  static constexpr float min_flight_time = 0.1f;

  explicit throw_action(ai_goal* g = nullptr) : cached(g) {}

  // What to throw at (null: straight ahead), the object, and whether it is a snatch throw.
  void init(entity* aim_at, manip_obj* thrown, bool snatch);

  void start() override;
  bool update(float dt) override;
  void stop() override;

  // The velocity change of a throw from the object's position at point t.
  static vector3d throw_impulse(const vector3d& from, const vector3d& to);

  entity_handle target;
  entity_handle object;  // a manip_obj; null once thrown
  bool fast = false;
  bool released = false;
  float time_since_release = 0.0f;

private:
  manip_obj* held() const;
  void let_go();
};

}  // namespace zv
