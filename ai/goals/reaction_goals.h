#pragma once
// The hit-reaction goals: DEATH (no hit points left), WOUNDED (a hit of a kind it reacts to),
// EXPLODED (blown off its feet by kinds 6 and 7), KNOCKDOWN (kind 8), PRONE (lying after any of
// them until it gets up) and FALLING (airborne too long, with fall damage on landing).
//
// Rules of the room:
// - The goals hand the AI to each other through the AI's flag words: a new hit (HIT_RECEIVED)
//   wakes WOUNDED, EXPLODED or KNOCKDOWN; their endings set the lying bits (LYING_FRONT,
//   LYING_BACK) that PRONE plays out; DEATH and FALLING take over at 0 hit points or in the air.
//   Each running reaction sets HEAD_OFF (bit 18) and clears it when it ends.
// - Scores: EXPLODED 1001, KNOCKDOWN 1000.9, FALLING 1000.5 when the fall killed (else 999.1),
//   DEATH 1000, WOUNDED 2, PRONE 1.9, each times priority_mod.
// - The physics flags they set and clear are the physical interface's (GRAVITY, FROM_FILE,
//   IMMOVABLE, SURFACE_FLOOR, SNAP_TO_FLOOR, LAUNCHED, FLOOR_FOLLOWING); the animations play
//   through the AI's play_anim or pooled anim_actions.
// - A hit kind outside 0 to 9 is a kind WOUNDED does not handle.
// - Random draws come from the program-wide generator. Main thread only.

#include <cstdint>

#include "ai/goals/ai_goal.h"
#include "core/math/color32.h"
#include "hero/goal/damage_info.h"

namespace zv {

class death_goal : public ai_goal {
public:
  explicit death_goal(ai_component* owning_ai);

  float think(float dt) override;
  ai_goal* clone(ai_component* new_owner) override;
  void handle_chunk(chunk_file& file, const pooled_string& key) override;
  float compute_priority(float dt) override;
  void activate() override;
  void deactivate() override;
  bool set_num(const packed_name& name, float value) override;
  bool get_num(const packed_name& name, float& out) override;
  bool set_str(const packed_name& name, const pooled_string& value) override;
  bool get_str(const packed_name& name, pooled_string& out) override;
  void copy_settings(const death_goal& from);

  bool fade = true;
  float fade_timer = 0.0f;
  float fade_time = 1.0f;
  color32 saved_color{255, 255, 255, 255};
  bool non_collision = false;
  bool saved_collide_a = false;
  bool saved_collide_b = false;
  bool falling = false;
  bool finished = false;
  pooled_string death_script;
  pooled_string resurrect_script;
  damage_info hit;
};

class wounded_goal : public ai_goal {
public:
  enum : int32_t { KIND_COUNT = 10 };

  explicit wounded_goal(ai_component* owning_ai);

  float think(float dt) override;
  ai_goal* clone(ai_component* new_owner) override;
  void handle_chunk(chunk_file& file, const pooled_string& key) override;
  float compute_priority(float dt) override;
  void activate() override;
  void deactivate() override;
  bool set_num(const packed_name& name, float value) override;
  bool get_num(const packed_name& name, float& out) override;
  void copy_settings(const wounded_goal& from);
  // Whether a hit of that kind wakes the reaction (false outside 0 to 9).
  bool handles(int32_t kind) const { return kind >= 0 && kind < KIND_COUNT && handles_kind[kind]; }

  bool just_activated = true;
  int32_t wound_state = 0;  // 0 standing, 1 lying on its back, 2 lying on its front
  bool restart_lock = false;
  bool named_reaction = false;
  bool standing_only = false;
  bool handles_kind[KIND_COUNT] = {false, false, true, true, true, true, true, true, true, true};
  bool restarting = false;
  float pain_sound_chance = 0.35f;
  float vo_cutoff_chance = 0.75f;
  damage_info hit;
  // The name the last activation played (empty for none): what the reaction chose.
  pooled_string played;
};

class exploded_goal : public ai_goal {
public:
  explicit exploded_goal(ai_component* owning_ai);

  float think(float dt) override;
  ai_goal* clone(ai_component* new_owner) override;
  void handle_chunk(chunk_file& file, const pooled_string& key) override;
  float compute_priority(float dt) override;
  void activate() override;
  void deactivate() override;
  void copy_settings(const exploded_goal& from);

  vector3d direction{0.0f, 0.0f, 1.0f};
  float launch_speed = 1.0f;
  bool launched = false;
  bool front = false;
  bool landed = false;
  bool flight_started = false;
  bool too_far = false;
  int32_t flight_count = 0;
  bool stay_on_vehicle = false;
  bool on_vehicle = false;
  bool given_velocity = false;
  float saved_gravity = 1.0f;
  bool saved_flag4 = true;
  float gravity_mod = 2.0f;
  float launch_force_mod = 1.0f;
  float max_fall_duration = 5.0f;
  float fall_timer = 0.0f;
  vector3d launch_position{0.0f, 0.0f, 0.0f};
  pooled_string launch_front_anim{"EXPLODE_LAUNCH_FRONT"};
  pooled_string launch_back_anim{"EXPLODE_LAUNCH_BACK"};
  // The launch velocity given to the body (before the mass divides it).
  vector3d launch_velocity{0.0f, 0.0f, 0.0f};

private:
  void play_channel9(const char* name);
};

class knockdown_goal : public ai_goal {
public:
  explicit knockdown_goal(ai_component* owning_ai);

  float think(float dt) override;
  ai_goal* clone(ai_component* new_owner) override;
  float compute_priority(float dt) override;
  void activate() override;
  void deactivate() override;

  vector3d direction{0.0f, 0.0f, 1.0f};
  bool knocked = false;
  bool front = false;
  bool landed = false;
};

class prone_goal : public ai_goal {
public:
  explicit prone_goal(ai_component* owning_ai);

  float think(float dt) override;
  ai_goal* clone(ai_component* new_owner) override;
  void handle_chunk(chunk_file& file, const pooled_string& key) override;
  float compute_priority(float dt) override;
  void activate() override;
  void deactivate() override;
  bool set_num(const packed_name& name, float value) override;
  bool get_num(const packed_name& name, float& out) override;
  void copy_settings(const prone_goal& from);

  float prone_timer = 0.0f;
  float prone_time = 1.25f;
  float prone_time_var = 0.25f;
  bool saved_flag4 = true;
};

class falling_goal : public ai_goal {
public:
  // Drops of this height or less never hurt.
  static constexpr float safe_drop = 3.0f;

  explicit falling_goal(ai_component* owning_ai);

  float think(float dt) override;
  ai_goal* clone(ai_component* new_owner) override;
  void handle_chunk(chunk_file& file, const pooled_string& key) override;
  void update_timers(float dt) override;
  float compute_priority(float dt) override;
  void activate() override;
  void deactivate() override;
  bool set_num(const packed_name& name, float value) override;
  bool get_num(const packed_name& name, float& out) override;
  void copy_settings(const falling_goal& from);

  float fall_time = 0.0f;
  float top_height = -9999.0f;
  bool falling = false;
  bool landed = false;
  bool land_anim_played = false;
  bool zero_damage = false;
  float max_fall_time = 0.35f;
  float kill_height = 20.0f;
};

// Shared by the reactions: the entity stood upright in place (its forward axis as facing, or its
// y axis when the forward axis is within |cos| > 0.99 of world up), re-floored.
void stand_upright_in_place(entity& e);

}  // namespace zv
