#pragma once
// The fight scenarios' end: steady blows from the hero on a boss or enemy until it is dead and its
// DEATH goal has taken over (the goal whose death script tells the scenario's level script).

#include <functional>

#include "ai/component/ai_component.h"
#include "core/math/vector3d.h"
#include "core/text/packed_name.h"
#include "entity/base/entity.h"
#include "entity/damage/damage_interface.h"

namespace zv::testing_support {

struct steady_blows {
  int amount = 25;         // each blow, a melee strike (damage kind 3)
  int frames_apart = 15;   // a blow every quarter second at 60 frames a second
  int max_frames = 60 * 180;
};

inline bool death_has_taken_over(const ai_component& ai) {
  static const packed_name death("DEATH");
  return ai.owner != nullptr && !ai.owner->is_alive() && ai.current_goal != nullptr &&
         ai.current_goal->type_name == death;
}

// Blows from the hero on the AI's entity while frame(1) runs the scenario a frame at a time, until
// DEATH has taken over (and then 60 frames more, for its script) or max_frames have run. Answers
// the frames it took to take over, or -1.
inline int beat_until_dead(ai_component& ai, entity* hero, const std::function<void(int)>& frames,
                           const steady_blows& blows = {}) {
  constexpr int melee_strike = 3;
  for (int frame = 0; frame < blows.max_frames; ++frame) {
    entity* e = ai.owner;
    auto* d = e != nullptr ? static_cast<damage_interface*>(e->damage.base()) : nullptr;
    if (d == nullptr) return -1;
    if (frame % blows.frames_apart == 0 && e->is_alive()) {
      vector3d toward = e->get_abs_position() - (hero != nullptr ? hero->get_abs_position() : vector3d(0, 0, 0));
      if (toward.length2() > 1e-6f) toward = toward * (1.0f / toward.length());
      d->apply_damage(hero, blows.amount, melee_strike, e->get_abs_position(), toward, 0, packed_name(),
                      vector3d(0.0f, 0.0f, 0.0f));
    }
    frames(1);
    if (death_has_taken_over(ai)) {
      frames(60);
      return frame + 1;
    }
  }
  return -1;
}

}  // namespace zv::testing_support
