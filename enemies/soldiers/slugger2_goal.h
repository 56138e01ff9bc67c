#pragma once
// slugger2_goal: the melee soldier's combat goal ("slugger2:"), and the base of the whole combat
// family (the commando and the goals built on it): closing in, footwork at striking distance,
// the strike (a punch or a melee item), blocking the strikes a target announces, and the hit
// effects of its own blows.
//
// Rules of the room:
// - Priority 1.0 in the frame a target is acquired or while a block is requested, 0.75 while the
//   AI's target lives, else 0; compute_priority runs this class's update first.
// - The target is the AI's current threat, read afresh each frame; nothing is kept across frames
//   but the pooled block action, which is tested against the goal's own list before use.
// - Random times are base + variance x u with u uniform in -1..1 from the program-wide generator.
// - The two hit-reaction records share the AI core's effect caches: one reference each, taken at
//   construction (or clone) and given back by the destructor.
// - Derived goals replace approach (the footwork) and may replace can_block; attack and the
//   melee-hit notice are shared by the family.
// - Main thread only.

#include <cstdint>

#include "ai/goals/ai_goal.h"
#include "items/effect_info.h"

namespace zv {

class block_action;
class entity;

class slugger2_goal : public ai_goal {
public:
  // AI flags read and written by the family.
  static constexpr uint32_t TARGET_ACQUIRED = 0x2;
  static constexpr uint32_t REACHED = 0x40;
  static constexpr uint32_t LYING_FRONT = 0x4000;
  static constexpr uint32_t LYING_BACK = 0x8000;
  static constexpr uint32_t THROWN_DOWN = 0x10000;
  static constexpr uint32_t IN_COMBAT = 0x80000;
  static constexpr uint32_t NO_FACING = 0x8000000;
  static constexpr uint32_t F2_BLOCKING = 0x10;
  static constexpr int32_t strike_radio = 8;
  static constexpr int32_t strike_channel = 7;
  static constexpr int32_t strike_kind = 3;
  static constexpr uint32_t reach_query_flags = 0x2005;

  explicit slugger2_goal(ai_component* owning_ai);
  ~slugger2_goal() override;

  float think(float dt) override;
  ai_goal* clone(ai_component* new_owner) override;
  void handle_chunk(chunk_file& file, const pooled_string& key) override;
  // The goal's per-frame update: timers, effect caches, the block decision and the move speed.
  void update_timers(float dt) override;
  float compute_priority(float dt) override;
  void activate() override;
  void deactivate() override;
  bool wants_hit_notice() const override { return true; }
  // The effect (and taunt) of a blow of this goal's strike that damaged victim.
  void on_hit_delivered(entity* victim, int32_t amount, int32_t kind, uint32_t hit_flags) override;
  bool set_num(const packed_name& name, float value) override;
  bool get_num(const packed_name& name, float& out) override;

  // Footwork near the target.
  virtual void approach(float dt, float yaw, float distance);
  // The strike step, with the melee item (may be null: a punch).
  virtual void attack(entity* target, float dt, float yaw, float distance, entity* melee_item);
  virtual bool can_block() const { return base_block_chance > 0.0f && block_reload_timer <= 0.0f; }

  // The tuning and the effect records of from (timers are not copied).
  void copy_settings(const slugger2_goal& from);
  // The AI's target while it lives, else null.
  entity* living_target() const;

  float attack_timer = 0.0f;
  float move_timer = 0.0f;
  float reload_time = 2.0f;
  float reload_time_var = 1.0f;
  float move_time = 1.5f;
  float move_time_var = 1.0f;
  float melee_attack_speed = 1.0f;
  float melee_damage_mod = 1.0f;
  float movement_speed = 1.0f;
  float base_block_chance = 0.0f;
  float max_block_chance = 0.75f;
  float block_time = 2.0f;
  float block_time_var = 0.5f;
  float block_damage_mod = 0.5f;
  float block_reload_time = 1.5f;
  float block_reload_time_var = 0.5f;
  float block_reload_timer = 0.0f;
  block_action* block = nullptr;  // the block this goal started, while it runs
  bool retreat_pending = false;
  bool closing_in = false;
  bool block_requested = false;
  bool path_moving = false;
  effect_info hit_effect_b;
  effect_info hit_effect_a;

protected:
  // The block this goal started, when the goal still lists it.
  bool block_running() const;

private:
  void take_effects();
};

// base + variance x u.
float soldier_random_time(float base, float variance);

}  // namespace zv
