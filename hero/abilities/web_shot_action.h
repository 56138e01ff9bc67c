#pragma once
// web_shot_action: one web shot from a hand, 0.2 s after the start: the quick web shot and the
// aimed web laser (the laser flag changes only the aim). It damages what it hits, defuses a
// grenade, and tells the level's script where it went.
// impact_web_action: the hero's impact web ball thrown by the generic item launch, with an
// animation prefix by movement mode and the web paid when the ball leaves the hand.
//
// Rules of the room:
// - Pooled per class; the hero goal acquires, inits and starts them. Costs go through the hero goal
//   (type ZELVANX) only.
// - The target is held by handle: one gone before the shot fires is not shot at.
// - A quick shot's accuracy is |cos| of the angle between the hero's facing and the target
//   (straight ahead or behind is exact); the laser's is 1.
// - Random draws come from the program-wide generator. Main thread only.

#include <cstdint>

#include "ai/actions/anim_actions.h"
#include "ai/actions/item_actions.h"
#include "entity/base/entity_handle.h"

namespace zv {

class aimer;
class zelvan_ai_goal;

class web_shot_action : public pooled_action<web_shot_action> {
public:
  static constexpr int32_t channel = 5;
  static constexpr int32_t style_bonus = 45;
  static constexpr float fire_delay = 0.2f;
  static constexpr const char* fired_right_hook = "zelvan_web_shot_fired_right(entity,entity,vector3d,vector3d)";
  static constexpr const char* fired_left_hook = "zelvan_web_shot_fired_left(entity,entity,vector3d,vector3d)";
  static constexpr const char* hit_hook = "zelvan_web_shot_hit(entity,entity,vector3d,vector3d)";

  explicit web_shot_action(ai_goal* g = nullptr) : cached(g) {}

  void init(entity* at, bool right, bool is_laser, int32_t shot_damage);

  void start() override;
  bool update(float dt) override;
  void stop() override;

  zelvan_ai_goal* hero_goal = nullptr;
  entity_handle target;
  bool right_arm = true;
  bool laser = false;
  int32_t damage = 0;
  float fire_timer = 0.0f;
  aimer* arm_aimer = nullptr;

private:
  void fire();
};

class impact_web_action : public pooled_action<impact_web_action, item_launch_action> {
public:
  explicit impact_web_action(ai_goal* g = nullptr) : cached(g) {}

  void start() override;
  bool update(float dt) override;
  void stop() override;

  zelvan_ai_goal* hero_goal = nullptr;
  bool cost_spent = false;
};

}  // namespace zv
