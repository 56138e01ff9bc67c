#pragma once
// The police helicopter's weapon actions: ulmar_machine_gun_action fires the carried gun
// "ULMARCHOPPER_MACHINEGUN" from its two barrels in turn; ulmar_strafe_rocket_action and
// ulmar_rocket_action launch salvos from the rocket pod "ULMARCHOPPER_ROCKET".
//
// Rules of the room:
// - Pooled per class (action_cache.h). The owner sets duration, count and homing after taking the
//   action from its cache and before starting it; start puts the counters back to 0.
// - A helicopter without the item an action fires is bad data: start ends the program with
//   "<ITEM> item was not added as a brain weapon to <entity>".
// - Items are held by handle and re-read each update: an item gone meanwhile ends the action.
// - The gun fires 10 shots a second (the first on the first update), alternating the muzzle node
//   "BARRELBASER" / "BARRELBASEL"; rockets go out one per 0.25 s, also from the first update.
// - A rocket's launch record (target, point, zero direction, pending) is written through the launch
//   globals just before the trigger; after it, only a projectile that is new (not the one the pod
//   had before the trigger) and not null gets its guidance settings, so a launch that made nothing
//   never changes an older rocket.
// - Guidance: a strafe rocket flies at the point where the target stood (point guidance, cone
//   factor 0.99); a homing rocket follows the target entity, aimed 4000 units along the line to it;
//   an unguided one flies 4000 units along the helicopter's nose.
// - Main thread only.

#include <cstdint>

#include "ai/actions/action_cache.h"
#include "ai/actions/ai_action.h"
#include "ai/actions/anim_actions.h"
#include "entity/base/entity_handle.h"

namespace zv {

inline constexpr const char* ulmar_machine_gun_item = "ULMARCHOPPER_MACHINEGUN";
inline constexpr const char* ulmar_rocket_item = "ULMARCHOPPER_ROCKET";

class ulmar_machine_gun_action : public pooled_action<ulmar_machine_gun_action> {
public:
  static constexpr float shot_interval = 0.1f;

  explicit ulmar_machine_gun_action(ai_goal* g = nullptr) : cached(g) {}

  void start() override;
  bool update(float dt) override;
  void stop() override;

  float shot_timer = 0.0f;
  float duration = -1.0f;  // below 0: until its goal releases it
  float elapsed = 0.0f;
  int32_t barrel = 0;  // 0 right, 1 left
  entity_handle gun;
};

// What both rocket actions share: the pod, the salvo count and the launch step.
class ulmar_rocket_base : public ai_action {
public:
  static constexpr float launch_interval = 0.25f;
  static constexpr float aim_reach = 4000.0f;

  using ai_action::ai_action;

  void start() override;

  float shot_timer = 0.0f;
  int32_t count = 4;
  int32_t fired = 0;
  entity_handle gun;

protected:
  // Writes the launch record, triggers the pod for the helicopter and answers the rocket that
  // launch made (null when the pod made none).
  entity* launch(entity& heli, entity& pod, entity* target, const vector3d& point);
  // The salvo step after the checks: the clock, and whether a launch is due now.
  bool launch_due(float dt, bool& done);
};

class ulmar_strafe_rocket_action : public pooled_action<ulmar_strafe_rocket_action, ulmar_rocket_base> {
public:
  static constexpr float cone_factor = 0.99f;

  explicit ulmar_strafe_rocket_action(ai_goal* g = nullptr) : cached(g) {}

  bool update(float dt) override;
};

class ulmar_rocket_action : public pooled_action<ulmar_rocket_action, ulmar_rocket_base> {
public:
  explicit ulmar_rocket_action(ai_goal* g = nullptr) : cached(g) {}

  bool update(float dt) override;

  bool homing = false;
};

}  // namespace zv
