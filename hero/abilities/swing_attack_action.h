#pragma once
// swing_attack_action: the kick while swinging on a web line. Every enemy (and every damageable
// object) the hero sweeps past within reach is struck once; the attack lasts while the same swing
// side lasts, up to the swing phase 3584.
//
// Rules of the room:
// - Pooled per class; the hero goal acquires it, calls init and starts it (channel 7).
// - Each victim is hit at most once per swing attack; a flying one (its locomotion, or that of the
//   vehicle it rides, winged or helicopter) from 1.5 times as far.
// - Main thread only.

#include <cstdint>

#include "ai/actions/anim_actions.h"
#include "core/base/memory.h"
#include "entity/base/entity_handle.h"

namespace zv {

class zelvan_ai_goal;

class swing_attack_action : public pooled_action<swing_attack_action> {
public:
  static constexpr int32_t channel = 7;
  static constexpr int style_bonus = 48;
  static constexpr float phase_limit = 3584.0f;

  explicit swing_attack_action(ai_goal* g = nullptr) : cached(g) { hit_list.reserve(8); }

  void init(bool punch_move);

  void start() override;
  bool update(float dt) override;
  void stop() override;

  bool punch = true;
  bool right_side = true;
  int32_t damage = 0;
  node_vector<entity_handle> hit_list;
  zelvan_ai_goal* hero_goal = nullptr;

private:
  void try_hit(entity& hero, entity& candidate, bool flying);
  bool already_hit(const entity* e) const;
};

}  // namespace zv
