#pragma once
// The moltar's goals:
// - moltar_melee_goal ("moltar_melee:", MOLTAR_MELEE): the fight on foot. It punches, strikes with
//   the machete, strings the impact combo, spins the machete, fans throwing knives, lunges and
//   long-jumps, dodges heavy hits and incoming grenades with a side roll, throws a hero who stands
//   close toward the pit, and now and then drinks a potion that makes it berserk (harder to hurt,
//   quicker to strike, closer range, its own attack column).
// - moltar_rifle_goal ("moltar_rifle:", MOLTAR_RIFLE): the rifle phase. One round at a time with a
//   jitter that shrinks with accuracy; after each shot, or with the hero within 5, it relocates by
//   a long jump over the level's MOLTAR_JUMP_A/B pairs; at a set fraction of its hit points, or
//   with the rifle dry, it breaks the rifle and gives way to the melee goal.
// - moltar_test_goal ("moltar_test:", MOLTAR_TEST): for trying moves in a level: stands where it
//   was activated with its machete drawn, cancels every hit and answers hits with one grapple throw
//   of its target toward THROW_PIT_TARGET (the world origin without one).
//
// Rules of the room:
// - The attack target of every attack is the AI's melee partner, copied from its target first.
// - A moltar without "r_machette" is bad data: the melee goal's first activation ends in the
//   required-equipment report. Without "throw_knife" it never throws knives; without "r_rifle" the
//   rifle goal's priority is 0.
// - Every DAMAGED callback lives no longer than its goal: the destructor removes one still there.
// - Entities kept across frames (items, jump points) are handles, read afresh each time.
// - Main thread only.

#include <cstdint>

#include "ai/goals/ai_goal.h"
#include "bosses/moltar/moltar_actions.h"
#include "core/base/memory.h"
#include "core/math/vector3d.h"
#include "entity/base/damaged_callback.h"
#include "entity/base/entity_handle.h"
#include "hwl/sound/aud_api.h"

namespace zv {

class aimer;
class signaller;

class moltar_melee_goal : public ai_goal {
public:
  static constexpr uint32_t TARGET_SEEN = 0x800000;
  static constexpr uint32_t HIT_RECEIVED = 0x800;
  static constexpr uint32_t REACHED = 0x40;
  static constexpr uint32_t HELD_BITS = 0xC000;
  static constexpr float close_in2 = 3.0625f;  // 1.75 units
  static constexpr float knife_cone = 2.356194f;
  static constexpr float knife_fan = 0.3490659f;
  static constexpr int32_t knife_count = 3;

  explicit moltar_melee_goal(ai_component* owning_ai);
  ~moltar_melee_goal() override;

  float think(float dt) override;
  ai_goal* clone(ai_component* new_owner) override;
  void handle_chunk(chunk_file& file, const pooled_string& key) override;
  void update_timers(float dt) override;
  float compute_priority(float dt) override;
  void activate() override;
  void deactivate() override;
  bool set_num(const packed_name& name, float value) override;
  bool get_num(const packed_name& name, float& out) override;

  void end_berserk();
  void check_incoming();
  void dodge_roll();

  float reload_timer = 0.0f;
  float move_timer = 0.0f;
  float reload_time = 2.0f;
  float reload_time_var = 1.0f;
  float move_time = 1.0f;
  float move_time_var = 0.5f;
  float berserk_timer = 0.0f;
  float berserk_duration = 1.0f;
  float potion_time = 10.0f;
  float potion_time_var = 2.0f;
  float potion_timer = 10.0f;
  float potion_wait = 10.0f;
  float potion_wait_var = 2.0f;
  float taunt_timer;
  bool approaching = false;
  bool potion_vo_said = false;
  bool berserk_loop_on = false;
  audInstanceId berserk_loop = 0;
  int32_t machette_spin_damage = 30;
  float rage_damage_mod = 0.5f;
  float rage_reload_mod = 0.65f;
  float max_dist_for_long_jump = 15.0f;
  entity_handle machete;
  entity_handle throw_knife;
  bool hit_reaction = false;
  damaged_callback damage_callback;
  float dodge_chance = 0.75f;
  bool armed = false;
  bool ready = true;
  bool pit_throw = false;

private:
  static void on_damaged(signaller* owner_signaller, void* goal);
  bool can_react() const;
  void hit_reaction_step(float dist2);
  void attack_step(float dist2, float dy, float range2, bool clear_ahead);
  void strike_step(bool clear_ahead);
  void reposition(bool clear_ahead);
  void approach(float dist2, float dy, bool clear_ahead);
  float drawn_reload() const;
  void to_target(float radius);
};

class moltar_rifle_goal : public ai_goal {
public:
  static constexpr float shot_cone = 0.5235988f;  // 30 degrees
  static constexpr float view_cone = 1.570796f;   // |yaw| up to 45 degrees
  static constexpr float busy_shot_wait = 0.7f;

  explicit moltar_rifle_goal(ai_component* owning_ai);
  ~moltar_rifle_goal() override;

  float think(float dt) override;
  ai_goal* clone(ai_component* new_owner) override;
  void handle_chunk(chunk_file& file, const pooled_string& key) override;
  float compute_priority(float dt) override;
  void activate() override;
  void deactivate() override;
  bool set_num(const packed_name& name, float value) override;
  bool get_num(const packed_name& name, float& out) override;

  // The landing point A and the take-off point B for the target's position t.
  void choose_jump_pair(const vector3d& t, vector3d& landing, vector3d& take_off);
  void check_incoming();

  float shot_timer = 0.0f;
  float reload_time = 2.0f;
  float reload_time_var = 1.0f;
  float rifle_multiplicative = 0.85f;
  entity_handle rifle;
  bool in_sights_said = false;
  bool rifle_broken = false;
  bool just_fired = false;
  float aim_speed_mod = 0.65f;
  float jitter_timer = 0.0f;
  vector3d aim_jitter{0.0f, 0.0f, 0.0f};
  float accuracy = 0.85f;
  bool hit_reaction = false;
  damaged_callback damage_callback;
  node_vector<entity_handle> jump_points_a;
  node_vector<entity_handle> jump_points_b;
  vector3d jump_landing{0.0f, 0.0f, 0.0f};
  bool heading_for_jump = false;

private:
  static void on_damaged(signaller* owner_signaller, void* goal);
  aimer* chest() const;
  void beam(bool on);
  void fire_one_round(entity& target);
  void relocate(const vector3d& p, const vector3d& t);
  void start_jump(const vector3d& landing);
};

class moltar_test_goal : public ai_goal {
public:
  explicit moltar_test_goal(ai_component* owning_ai);
  ~moltar_test_goal() override;

  float think(float dt) override;
  ai_goal* clone(ai_component* new_owner) override;
  float compute_priority(float dt) override;
  void activate() override;
  void deactivate() override;

  entity_handle machete;
  entity_handle rifle;
  bool throw_pending = false;
  damaged_callback damage_callback;
  // Where the moltar stood at the last activation of any test goal.
  static inline vector3d home_position{0.0f, 0.0f, 0.0f};

private:
  static void on_damaged(signaller* owner_signaller, void* goal);
};

}  // namespace zv
