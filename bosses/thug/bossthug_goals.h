#pragma once
// The boss thug's goals: his combat goal ("bossthug_combat:"), a commando with his own tricks
// (dodge rolls, pistol shots near and far, a berserk shot, a flashbang and hiding, taunts), and his
// test goal ("bossthug_test:"), which fires the pistol straight ahead every 5 s.
//
// Rules of the room:
// - The target is the AI's threat, read afresh each think; nothing kept across frames points at an
//   entity. The damage callback on the thug's entity::DAMAGED is registered by the constructor
//   and removed by the destructor.
// - Both goals need the thug's pistol "r_m9tactical": a thug without it ends with the required
//   equipment report on the first activation.
// - Only hits of damage kinds 3 and 6 count toward hiding; a dodged hit counts nothing (its amount
//   is voided) and hits taken while the goal scores 1002 are not counted.
// - Kept as they always were: the dodge rolls right whenever the +x probe is clear and never probes
//   the left; the clone copies only the six thug values; after a flashbang the thug repeats
//   "flashbang" whenever his voice is free and the hero is within 8 in height.
// - Level hook: "bossthug_throw_flashbang(entity)", skipped when the level lacks it. Debug texts go
//   to the message board. Random draws use the program-wide generator. Main thread only.

#include <cstdint>

#include "ai/goals/ai_goal.h"
#include "ai/locomotion/entity_relation.h"
#include "enemies/soldiers/commando_goal.h"
#include "entity/base/damaged_callback.h"
#include "world/collision/line_query.h"

namespace zv {

class signaller;

class bossthug_combat_goal : public commando_goal {
public:
  enum : int32_t { DECIDE = 1, FAR = 2, HIDE_STATE = 4, CLOSE = 8, COMMANDO = 32 };
  enum : int32_t { NO_SPECIAL = 0, PUNCH = 1, PISTOL_SHOT = 2, FLASHBANG = 3 };
  static constexpr float urgent = 1002.0f;
  static constexpr uint32_t F2_DODGE_BITS = 0x10 | 0x40;
  static constexpr float face_angle = 0.34906587f;    // 20 degrees
  static constexpr float strike_angle = 0.5235988f;   // 30 degrees
  static constexpr float aimed_angle = 0.69813174f;   // 40 degrees
  static constexpr float cap_angle = 0.3926991f;      // 22.5 degrees
  static constexpr uint32_t probe_filter = 0x2003;

  explicit bossthug_combat_goal(ai_component* owning_ai);
  ~bossthug_combat_goal() override;

  float think(float dt) override;
  ai_goal* clone(ai_component* new_owner) override;
  void handle_chunk(chunk_file& file, const pooled_string& key) override;
  void update_timers(float dt) override;
  float compute_priority(float dt) override;
  void activate() override;
  void deactivate() override;
  bool set_num(const packed_name& name, float value) override;
  bool get_num(const packed_name& name, float& out) override;
  void fight(float dt, float yaw, float distance) override;

  // The six thug values of from.
  void copy_settings(const bossthug_combat_goal& from);
  void dodge_projectiles(float dt);
  bool can_react() const;
  // The DAMAGED callback (user data: the goal).
  static void on_damaged(signaller* source, void* goal);
  void dodge();
  void taunt();
  void throw_flashbang();
  // The pistol shots: BERSERK (turns first beyond 20 degrees), CAP_YO_ASS (the same test) and
  // FALL_BACK_SHOOT (no test).
  void pistol_shot(const char* anim, bool turn_first);
  void reset_attack_timers();

  entity_relation relation;
  int32_t thug_state = DECIDE;
  int32_t special_action = NO_SPECIAL;
  float close_range = 2.0f;
  float far_range = 8.0f;
  float melee_threshhold = 90.0f;
  float hide_time = 20.0f;
  float hide_time_var = 5.0f;
  float berserk_chance = 0.4f;
  float melee_dodge_chance = 0.4f;
  float explosive_dodge_chance = 0.4f;
  float saved_boldness = 0.0f;
  float saved_hiding_time = 0.0f;
  // A hiding spell saved the two: only then does the end of the hiding give them back.
  bool nerve_saved = false;
  float damage_taken = 0.0f;
  float taunt_interval = 8.0f;
  line_query dodge_probe;
  bool ready = false;
  bool dodge_requested = false;
  float hide_timer = 20.0f;
  float taunt_timer = 0.0f;
  damaged_callback damage_callback;

private:
  void redraw_taunt_timer();
  bool equipment_checked_ = false;
};

class bossthug_test_goal : public ai_goal {
public:
  static constexpr float shot_period = 5.0f;

  explicit bossthug_test_goal(ai_component* owning_ai);

  float think(float dt) override;
  ai_goal* clone(ai_component* new_owner) override { return new bossthug_test_goal(new_owner); }
  void update_timers(float dt) override;
  float compute_priority(float dt) override;
  void activate() override;
  void deactivate() override;

  // Runs side_probe and posts what it found.
  void run_side_probe();

  float shot_timer = shot_period;
  line_query side_probe;

private:
  bool equipment_checked_ = false;
};

}  // namespace zv
