#pragma once
// slayer_combat_goal: the slayer robot's combat goal ("slayer_combat:"). Each frame with a target
// it aims both arm aimers, picks one of five attacks by weighted chance (flamers, guns, grenade,
// taser, punch), uses it once the target lies within its range and angle, and keeps a distance
// that suits the attack.
//
// Rules of the room:
// - Priority 1.0 with a target, else 0; compute_priority runs this class's update first.
// - The tuning keys are written in upper case in AI files; the AI-file reader hands them over
//   lower-cased, so they are matched by their lower-case forms. The named values are the
//   upper-case names. Whole-number values are read as numbers and truncated toward zero; the
//   damages are read as integers.
// - The six items are found by id at each activation until found and kept as handles; a missing
//   one makes its attack impossible. The R_ARM and L_ARM aimers are needed: an AI without them is
//   bad data (the fatal report on the first activation).
// - MELEE_DAMAGE is stored and read back only.
// - Random draws come from the program-wide generator; truncations go through ftol_truncate.
// - Main thread only.

#include <cstdint>

#include "ai/goals/ai_goal.h"
#include "ai/locomotion/entity_relation.h"
#include "core/math/vector3d.h"
#include "entity/base/entity_handle.h"

namespace zv {

class aimer;

class slayer_combat_goal : public ai_goal {
public:
  enum attack_kind : int32_t { NONE = -1, FLAMERS = 0, GUNS = 1, GRENADE = 2, TASER = 3, MELEE = 4, ATTACK_COUNT = 5 };
  static constexpr uint32_t REACHED = 0x40;
  static constexpr float melee_range = 1.5f;
  static constexpr float choice_wait = 5.0f;

  explicit slayer_combat_goal(ai_component* owning_ai);
  ~slayer_combat_goal() override = default;

  float think(float dt) override;
  ai_goal* clone(ai_component* new_owner) override;
  void handle_chunk(chunk_file& file, const pooled_string& key) override;
  void update_timers(float dt) override;
  float compute_priority(float dt) override;
  void activate() override;
  void deactivate() override;
  bool set_num(const packed_name& name, float value) override;
  bool get_num(const packed_name& name, float& out) override;

  float max_range(int32_t attack);
  float min_range(int32_t attack) const;
  float preferred_range(int32_t attack);
  int32_t choose_attack() const;
  bool can_attack(int32_t attack);
  void aim();
  void attack(float dt);
  void move();

  // The attack's item (null for the punch or when the robot lacks it).
  entity* attack_item(int32_t attack) const;

  entity_relation target_relation;
  int32_t current_attack = NONE;
  int32_t last_attack = NONE;
  float attack_chance[ATTACK_COUNT] = {0.25f, 0.175f, 0.25f, 0.1f, 0.35f};
  int32_t attack_damage[ATTACK_COUNT] = {-1, -1, -1, -1, -1};
  float reload_time = 4.0f;
  float reload_time_var = 1.0f;
  int32_t num_gun_shots = 5;
  int32_t num_gun_shots_var = 4;
  float accuracy = 0.7f;
  float reload_timer = 0.0f;
  float choice_timer = 0.0f;
  float aim_error_timer = 0.0f;
  entity_handle left_gun, right_gun, left_flamer, right_flamer, taser, grenade;
  aimer* right_aimer = nullptr;
  aimer* left_aimer = nullptr;
  bool flaming = false;
  vector3d aim_error{0.0f, 0.0f, 0.0f};

private:
  bool in_sight();
  bool running_no_action() const { return actions.empty(); }
  void find_equipment();
};

}  // namespace zv
