#pragma once
// hero_goal_link: what the hero's locomotion asks of his goal (type ZELVANX): buttons, webbing,
// the carried object, the current action and the hang requests. The goal class implements it
// beside ai_goal; the locomotion finds it through the AI's goal list by the name ZELVANX.
//
// Rules of the room:
// - The locomotion never owns the goal: both belong to the same AI and go with it.
// - Every query is cheap and has no side effects; the few writes are named set_* or release_*.
// - Main thread only.

#include <cstdint>

#include "core/math/vector3d.h"

namespace zv {

class entity;

class hero_goal_link {
public:
  hero_goal_link() = default;
  hero_goal_link(const hero_goal_link&) = delete;
  hero_goal_link& operator=(const hero_goal_link&) = delete;
  virtual ~hero_goal_link() = default;

  // The object the hero carries, or null; a light one does not slow him down.
  virtual entity* carried_object() const = 0;
  virtual bool carried_is_light() const = 0;
  // The goal's current action (0 none), whether the goal runs that action, and its release
  // (also taking back the locomotion's suspended controls is the caller's).
  virtual int32_t current_action_id() const = 0;
  virtual bool owns_action(int32_t action_id) const = 0;
  virtual void release_current_action() = 0;
  // The goal runs any action at all.
  virtual bool has_actions() const = 0;
  // The goal is the AI's running goal.
  virtual bool is_running_goal() const = 0;
  // One of the goal's own buttons (game controls 185 and 186 in block 0) is held down.
  virtual bool goal_button_down(int32_t control) const = 0;
  // The two hang-request flags that classic controls use, and the flag the hang sets on entry.
  virtual bool hang_requested() const = 0;
  virtual void set_hang_entered(bool on) = 0;
  // The web the goal still has, and what a swing costs of it.
  virtual float webbing() const = 0;
  virtual float web_swing_cost() const = 0;
  // What a zip costs of it (the cost factor applied), and the payment of a web move.
  virtual float web_zip_cost() const { return 0.0f; }
  virtual void spend_webbing(float amount) { (void)amount; }
  // The goal's web button is held down, and the factor the goal's web costs are multiplied by.
  virtual bool web_button_down() const { return false; }
  virtual float web_cost_factor() const { return 1.0f; }
  // The line the hero aims along (from his aim start toward its end); false without one.
  virtual bool aim_line(vector3d& start, vector3d& end) const {
    (void)start, (void)end;
    return false;
  }
  // The dragon punch (or, with punch false, the dragon kick) of a jump from RUN: the goal's melee
  // attack at its melee target, started as its current action. The characters without one ignore it.
  virtual void start_dragon_attack(bool punch) { (void)punch; }
  // The lock-on target (null when not locked on).
  virtual entity* lock_on_target() const = 0;
  // The capability query: this character rides the glider.
  virtual bool rides_glider() const = 0;
  // The glider rider mounts his glider again (after the hero left a vehicle in its place); the
  // other characters have none.
  virtual void activate_glider() {}

  // --- What the glider ride asks (the characters without a glider keep the answers below) -----
  // The glider weapons' triggers as the goal reads its buttons: the autocannons while punch is
  // held, a blade salvo on a kick press, a bomb on a web press.
  enum class glider_trigger { guns, blades, napalm };
  virtual bool glider_trigger_on(glider_trigger) const { return false; }
  // The goal's target of that kind for the glider weapons (13 blades, 14 autocannons), or null.
  virtual entity* pick_glider_target(int32_t) { return nullptr; }
  // The glider rider who rides as the other rider (answered by the rider's own flag).
  virtual bool is_alternate_rider() const { return false; }
  // The glider rider's own glider (the overheat hooks get it), or null.
  virtual entity* glider_entity() const { return nullptr; }
};

}  // namespace zv
