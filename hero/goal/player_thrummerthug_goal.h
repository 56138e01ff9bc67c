#pragma once
// player_thrummerthug_goal: the brain of the gun-carrying playable character ("player_thrummerthug:"
// in his AI file; goal type and name ZELVANX like the hero's). He runs and jumps like the hero but
// has no web abilities: two pistols and two submachine guns take their place, and whatever his own
// action choice leaves alone falls through to the hero goal's.
//
// Rules of the room:
// - The tuning keys and run-time names are exactly the hero goal's; a clone copies that tuning.
// - The guns are the character's carried items "l_pistol", "r_pistol", "l_mp5" and "r_mp5", looked
//   up at each activation (a missing one is simply never used) and holstered there. They are kept
//   as handles: a gun that goes reads null.
// - A gun is drawn while bit 0x1 of its hand-held flags is set; bits 0x1000 and 0x2000 together
//   mean its timer runs (a timed gun's stream) and only its own use ends that.
// - The arms aim through the aimers "L_ARM" and "R_ARM" while a gun of that side is drawn and he is
//   on foot (RUN, or JUMP outside a special jump).
// - Main thread only.

#include <cstdint>

#include "hero/goal/zelvan_ai_goal.h"

namespace zv {

class player_thrummerthug_goal : public zelvan_ai_goal {
public:
  static constexpr uint32_t drawn_bit = 0x1;
  static constexpr uint32_t timer_bits = 0x1000 | 0x2000;
  static constexpr uint32_t aim_play_flags = 0x2224;
  static constexpr float arm_turn_factor = 10.0f;
  static constexpr float aim_ahead = 500.0f;
  static constexpr float arm_spread = 0.15f;  // each arm's aim off the forward line, along the side

  explicit player_thrummerthug_goal(ai_component* owning_ai);

  float think(float dt) override;
  ai_goal* clone(ai_component* new_owner) override;
  // The four guns looked up and holstered, then the hero's activation.
  void activate() override;
  void choose_action(float dt) override;

  bool can_web_dome() const override { return false; }
  bool can_web_spikes() const override { return false; }
  bool can_impact_web() const override { return false; }
  bool uses_alt_costume() const override { return false; }
  bool sixth_capability() const override { return true; }

  // The first of "AIM_<gun>_R|L", "AIM_<gun>", "AIM_GUN_R|L", "AIM_GUN" that plays on the channel.
  bool play_aim_anim(entity& gun, bool right, int channel);

  // RUN, or JUMP while no special jump (an attack jump, the locomotion's attack_fall) runs.
  bool on_foot() const;

  axis_button zip_button;
  entity_handle l_pistol, r_pistol, l_mp5, r_mp5;
  uint8_t left_pistol_next = 0;

private:
  static bool drawn(entity* gun);
  static bool timer_running(entity* gun);
  // Step 3 and 4 of the choice: one arm follows its drawn gun.
  void update_arm(const char* aimer_name, entity* pistol, entity* mp5, bool right, int channel, bool allowed);
  // Step 5: where an enabled arm aims.
  void aim_arms();
  // Holsters a drawn gun and draws a holstered one.
  static void toggle(entity* gun);
  static void holster(entity* gun);
  void fire(entity* gun);
};

ai_goal* make_player_thrummerthug_goal(ai_component* owner);

}  // namespace zv
