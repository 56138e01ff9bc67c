#pragma once
// spin_attack_action: the light mech's spinning charge. It winds up, spins for a random time and
// strikes its current target once when the target comes within 3 units, or else recovers for a
// random time and ends. Where the mech goes meanwhile is its goal's business.
//
// Rules of the room:
// - Pooled per class (action_cache.h). start draws the spin time, plays SPIN_ATTACK_START on
//   channel 7, tells the level script "lightmech_spin_start(entity)" and starts the looping
//   "spin_attack" sound; stop stops that sound, plays SPIN_ATTACK_END and tells
//   "lightmech_spin_end(entity)". The loop animation waits for channel 2 to finish.
// - The strike is kind 6 with the damage truncated; a hero target in its swing attack strikes the
//   mech back by the same amount, and the mech's AI keeps that hit's record.
// - Without a current target there is no contact; the timers still run out.
// - Main thread only.

#include <cstdint>

#include "ai/actions/anim_actions.h"

namespace zv {

class spin_attack_action : public pooled_action<spin_attack_action> {
public:
  static constexpr int32_t channel = 7;
  static constexpr float reach2 = 9.0f;  // 3 units

  explicit spin_attack_action(ai_goal* g = nullptr) : cached(g) {}

  void init(float damage) { spin_damage = damage; }

  void start() override;
  bool update(float dt) override;
  void stop() override;

  float spin_timer = 0.0f;
  float recover_timer = 0.0f;
  float spin_time = 3.0f;
  float recover_time = 3.0f;
  float spin_time_var = 1.0f;
  float recover_time_var = 1.0f;
  int32_t loop_sound = 0;  // the looping sound's instance id, 0 for none
  float spin_damage = 0.0f;
  bool spinning = false;
  bool done = false;
  bool recovering = false;

private:
  void strike(entity& mech, entity& target);
};

}  // namespace zv
