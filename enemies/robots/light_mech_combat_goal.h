#pragma once
// light_mech_combat_goal: LIGHT_MECH_COMBAT ("light_mech_combat:"), the light mech: a walker with
// four PPC guns and a missile launcher on each arm. It keeps a distance band around its target,
// raises the arm on the target's side and fires PPC volleys or missiles, punches a target that comes
// too close, spins to sweep the hero away, dodges projectiles and the hero's attacks, and can cancel
// a melee or explosive hit outright.
//
// Rules of the room:
// - States: 1 decide, 2 reposition, 4 engage, 8 punch, 0x10 spin. Priority 1.0 with a target,
//   else 0; compute_priority runs update (the four cooldowns) first.
// - Bands by the squared distance d2 to the target, measured once per think: near below
//   2 x comfort_threshhold (unsquared, as the mech always had it), mid below comfort_threshhold
//   squared, far beyond.
// - Targets, the activation target and the ten items ("l_ppc_1".."l_ppc_4", "r_ppc_1".."r_ppc_4",
//   "l_missile", "r_missile") are held by handle and read afresh; a missing item leaves its gun out
//   of the volley or its arm without a missile. An arm's volley counts as gone once the goal no
//   longer lists it.
// - The DAMAGED callback is registered on activation and removed on deactivation or, at the
//   latest, by the destructor. A cancelled hit has its amount set to 0 before it is taken.
// - reposition_timer is one clock shared by every light mech (3.0 s).
// - The hero is the game's hero 0; its attacking is the action-commit flag of its goal, read
//   through the hero services.
// - World probes use mask 0x2003. Random draws come from the program-wide generator.
// - Main thread only.

#include <cstdint>

#include "ai/goals/ai_goal.h"
#include "core/math/vector3d.h"
#include "entity/base/damaged_callback.h"
#include "entity/base/entity_handle.h"

namespace zv {

class aimer;
class fire_multiple_action;
class signaller;

class light_mech_combat_goal : public ai_goal {
public:
  enum state : int32_t { DECIDE = 1, REPOSITION = 2, ENGAGE = 4, PUNCH = 8, SPIN = 0x10 };
  enum band : int32_t { NEAR = 0, MID = 1, FAR = 2 };
  static constexpr uint32_t probe_mask = 0x2003;
  static constexpr uint32_t aim_flags = 0xA24;
  static constexpr float spin_damage = 30.0f;
  static constexpr float aim_value = 50.0f;
  static constexpr int max_guns = 4;

  explicit light_mech_combat_goal(ai_component* owning_ai);
  ~light_mech_combat_goal() override;

  float think(float dt) override;
  ai_goal* clone(ai_component* new_owner) override;
  void handle_chunk(chunk_file& file, const pooled_string& key) override;
  void update_timers(float dt) override;
  float compute_priority(float dt) override;
  void activate() override;
  void deactivate() override;
  bool set_num(const packed_name& name, float value) override;
  bool get_num(const packed_name& name, float& out) override;

  virtual void update_aim();
  virtual void fire_weapons();
  virtual bool is_tracked() const { return tracking_ready; }
  virtual void set_arm_aim(bool left, bool right);
  virtual void check_projectile_dodge();
  void copy_settings(const light_mech_combat_goal& from);
  virtual void request_spin();
  virtual void request_dodge();
  virtual bool is_badly_hurt() const { return accumulated_damage >= melee_threshhold; }
  virtual void add_damage(int32_t amount);

  // The band of the remembered target (far without one).
  band classify();
  // Where a dodge jockeys to.
  vector3d dodge_point();
  // The DAMAGED signal of the mech.
  static void on_damaged(signaller* owner, void* goal);

  // One clock for every light mech.
  static inline float reposition_timer = 3.0f;

  float tracking_timer = 0.0f;
  float dodge_cooldown = 0.0f;
  float stay_timer = 0.0f;
  float spin_cooldown = 0.0f;
  float aim_error_timer = 0.0f;
  float distance_cache = 0.0f;  // d2; -1: not measured in this think
  float yaw_to_target = 0.0f;
  entity_handle remembered_target;
  damaged_callback damage_callback;
  float comfort_dist2 = 0.0f;
  uint32_t accumulated_damage = 0;
  uint32_t think_counter = 0;
  int32_t light_mech_state = DECIDE;
  entity_handle activation_target;
  bool spin_request = false;
  bool dodge_request = false;
  vector3d aim_error{0.0f, 0.0f, 0.0f};
  aimer* left_aimer = nullptr;   // the AI's own, which outlives its goals
  aimer* right_aimer = nullptr;
  bool left_aims = false, right_aims = false;
  bool left_fired = false, right_fired = false;
  bool tracking_ready = false;
  bool fired = false;
  bool moving = false;
  bool punch_started = false;
  bool reacts_to_damage = false;
  bool hurt_evade = false;
  bool hero_attack_dodge = false;
  fire_multiple_action* left_volley = nullptr;  // compared with the goal's list before use
  fire_multiple_action* right_volley = nullptr;
  entity_handle left_ppc[max_guns], right_ppc[max_guns];
  entity_handle left_missile, right_missile;

  float comfort_threshhold = 10.0f;
  float distance_to_threat = 0.5f;
  float accuracy = 0.8f;
  float firing_delay = 0.05f;
  float firing_variance = 0.02f;
  float ppc_damage = 2.0f;
  float tracking_time = 3.0f;
  float health_threshhold = 40.0f;
  float melee_threshhold = 80.0f;
  float close_range_chance = 0.3f;
  float melee_dodge_chance = 0.4f;
  float explosive_dodge_chance = 0.4f;
  float web_goo_dodge_chance = 0.4f;
  float spin_attack_chance = 0.3f;
  float max_y_delta = 3.0f;
  float stay_time = 5.0f;
  float stay_time_var = 0.0f;
  int32_t num_rounds = 5;
  float distance_to_run = 8.0f;
  int32_t num_guns_active = 4;
  float aim_speed_mod = 1.0f;
  bool allow_evasion = true;
  bool fire_now = false;
  bool fire_missile_now = false;

private:
  void engage(float dt);
  void punch();
  void reposition(float dt);
  void start_spin();
  // The point halfway when the probe from the mech to it hits.
  vector3d probed(const vector3d& point) const;
  // A random point around the activation target.
  vector3d around_activation_target() const;
  void go_to(const vector3d& point);
  bool target_is_committed_hero(entity* target) const;
  bool healthy() const;
  bool arrived() const;
  // The volley of the arm while the goal still lists it.
  fire_multiple_action*& volley(bool left);

  uint32_t measured_think_ = ~0u;
  bool just_tracked_ = false;
};

}  // namespace zv
