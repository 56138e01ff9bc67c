#pragma once
// jump_attack_action: the flying punch or kick from a jump, a fall or a swing. With a target the
// hero flies at 40 units per second along a direction that bends toward it, up to overshoot past
// where it stood, the animation's time following the flight; without one the animation plays
// freely and the nearest enemy within reach is struck.
//
// Rules of the room:
// - Pooled per class; the hero goal acquires it, calls init and starts it (channel 7).
// - The target is a handle: a target gone mid-flight ends the homing where the hero is (the path
//   counts as flown).
// - The animation's time is 1.5 times the flown fraction of the distance to where the target
//   stood, held at 0.99 of its length; a target at the hero's own position counts as reached.
// - Gravity is off during a targeted flight and back on at the stop, with a bounce off the victim
//   and the goal's jump-attack timer (or a forced FALL while that timer still runs).
// - Main thread only.

#include <cstdint>

#include "ai/actions/anim_actions.h"
#include "core/math/vector3d.h"
#include "entity/base/entity_handle.h"

namespace zv {

class zelvan_ai_goal;
class zelvan_locomotion;

class jump_attack_action : public pooled_action<jump_attack_action> {
public:
  static constexpr int32_t channel = 7;
  static constexpr float speed = 40.0f;
  enum : int { PUNCH_STYLE = 47, KICK_STYLE = 46 };

  explicit jump_attack_action(ai_goal* g = nullptr) : cached(g) {}

  // turn_rate is at least 0 and overshoot at least 1.0.
  void init(bool punch_move, entity* homing_target, float turn, float past);

  void start() override;
  bool update(float dt) override;
  void stop() override;

  bool punch = true;
  entity_handle target;
  bool has_target = false;  // started with a target (it may have gone since)
  int32_t damage = 0;
  vector3d direction{0.0f, 0.0f, 1.0f};
  float travelled = 0.0f;
  float path_length = 0.0f;
  bool has_hit = false;
  float overshoot = 5.0f;
  float turn_rate = 10.0f;
  zelvan_ai_goal* hero_goal = nullptr;
  zelvan_locomotion* hero_locomotion = nullptr;

private:
  // The nearest enemy an untargeted attack may strike, with its hit radius.
  entity* nearest_candidate(entity& hero, float& radius);
  void land(entity& hero, entity* victim);
};

}  // namespace zv
