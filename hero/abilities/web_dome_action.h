#pragma once
// web_dome_action: the web dome, the hero's pooled defensive ability. The hero stands wrapped in a
// web shell for a few seconds, invulnerable and out of object collision, then the shell bursts and
// hurts the enemies around him, the nearer the more. While it stands, the web button with the
// camera stick pushed right (or, in classic controls, the stick) asks the goal for the upgrade.
//
// Rules of the room:
// - Pooled per class (ai/actions/action_cache.h); the hero goal acquires it, calls init, starts it
//   and keeps it as its dome_action until it is done.
// - Costs, tuning and the upgrade request go through the hero goal (type ZELVANX) only; started by
//   another goal the dome spends nothing.
// - The burst needs both shells; without them the dome ends with its animation and hurts nobody.
//   A dome stopped before its burst destroys the shells through the level's hook without damage.
// - Victims lie strictly within range; a victim at the hero's own position is hit along his facing.
// - Main thread only.

#include <cstdint>

#include "ai/actions/anim_actions.h"
#include "core/base/memory.h"
#include "entity/base/entity_handle.h"

namespace zv {

class ai_component;
class vm_thread;
class zelvan_ai_goal;
class zelvan_locomotion;

class web_dome_action : public pooled_action<web_dome_action> {
public:
  static constexpr int32_t channel = 10;
  static constexpr int32_t style_bonus = 44;
  static constexpr const char* init_hook = "zelvan_web_dome_init(entity,entity,num)";
  static constexpr const char* adv_init_hook = "zelvan_web_dome_adv_init(entity,entity,entity,num)";
  static constexpr const char* destroy_hook = "zelvan_web_dome_destroy(entity,entity,entity,num,num)";

  explicit web_dome_action(ai_goal* g = nullptr) : cached(g) {}

  void init(entity* dome_shell, entity* adv_shell, bool nuke, float centre_damage, float burst_range, float duration);
  // The advanced dome: stronger, wider, at least duration long; once, and only when unlocked.
  void upgrade(float centre_damage, float burst_range, float nuke_mod, float duration);

  void start() override;
  bool update(float dt) override;
  void stop() override;

  zelvan_ai_goal* hero_goal = nullptr;
  zelvan_locomotion* hero_locomotion = nullptr;
  float time_left = 3.0f;
  entity_handle dome;
  entity_handle adv_dome;
  float damage = 0.0f;
  float range = 0.0f;
  bool advanced = false;
  bool nuked = false;
  bool stick_rearmed = false;
  bool cam_stick_rearmed = false;
  bool saved_object_collision = true;
  vm_thread* adv_script_thread = nullptr;
  uint32_t adv_script_serial = 0;

private:
  void burst();
  void call_destroy_hook();
  void hold_hero(entity& hero);
  // The AI's hero locomotion now (null once the AI let it go).
  zelvan_locomotion* live_locomotion() const;
  node_vector<entity_handle> victims_;  // kept between bursts: no allocation once grown
};

// Who the hero's web hurts: never the hero, the invisible or his team; an AI of a team he fights, or
// an object that takes web (flag word 2 bit 31).
bool is_web_victim(entity& e, entity& hero, const ai_component* hero_ai);

// The advanced dome is unlocked: its game info flag, the start-up option COMBOS_ENABLED or
// bonus 16.
bool adv_web_dome_unlocked();

}  // namespace zv
