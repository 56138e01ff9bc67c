#pragma once
// user_commando_goal: the soldier the player drives with the game controls ("user_commando:").
// It takes over the commando's hands (draw and put away guns, fire, reload), turns and walks it,
// while the commando's aiming keeps its guns on its target.
//
// Rules of the room:
// - Priority 1.0 always. The first frame it is scored, and whenever the hero's AI stands enabled
//   again, it pushes a disable on the player's hero's AI; the hero stays disabled after the goal
//   ends. When the goal is destroyed and its disable is still there, it pops it, so a disable is
//   never left behind by a goal that no longer exists.
// - Controls (right hand, left hand): draw or put away 0xB0 / 0xAD (pressed), fire 0xAF / 0xAC
//   (held), reload 0xA9 / 0xAB (held); turn 0xB3 and walk 0xB2 (values). Without an input manager
//   every control reads 0.
// - The commando's update (timers, holstering, aim error) runs from its priority; its weapon
//   choice, fight step and combat movement do not run. Guns aim only while there is a target.
// - A clone is a plain COMMANDO goal. Main thread only.

#include <cstdint>

#include "enemies/soldiers/commando_goal.h"
#include "entity/base/entity_handle.h"

namespace zv {

class user_commando_goal : public commando_goal {
public:
  static constexpr int32_t draw_control[arms] = {0xB0, 0xAD};
  static constexpr int32_t fire_control[arms] = {0xAF, 0xAC};
  static constexpr int32_t reload_control[arms] = {0xA9, 0xAB};
  static constexpr int32_t turn_control = 0xB3;
  static constexpr int32_t walk_control = 0xB2;

  explicit user_commando_goal(ai_component* owning_ai);
  // Pops the disable it left on the hero when that is still there.
  ~user_commando_goal() override;

  float think(float dt) override;
  float compute_priority(float dt) override;

  // The hero whose AI this goal disabled, while it lives.
  entity_handle disabled_hero;

private:
  void drive_hand(int arm, float dt, float yaw, float distance);
};

}  // namespace zv
