#pragma once
// The thrummer's goals:
// - thrummer_battle_goal ("thrummer_battle:", THRUMMER_BATTLE): the boss fight. Around the melee
//   soldier's footwork and strikes (its MELEE state) a state machine keeps a comfortable distance,
//   travels between the level's numbered jump points and onto the train, fires gauntlet volleys and
//   potshots, answers pressure with rings, the spinner or a blast jump away, dodges melee and
//   explosive hits, and stays enraged below a hit-point threshold.
// - thrummer_rampage_goal ("thrummer_rampage:", THRUMMER_RAMPAGE): wrecks the destructible objects
//   around the boss (or of a named region), strongest first, walking or blast-jumping to each.
// - thrummer_destroyer_goal ("thrummer_destroyer:", THRUMMER_DESTROYER): while the AI has a desired
//   threat, stands and fires both gauntlets at it.
// - thrummer_test_goal ("thrummer_test:", THRUMMER_TEST): a fixed cycle of the attacks, for trying
//   them out in a level: strong ring, weak ring, spinner, volley and two empty turns, each followed
//   by a 2 s pause counted from the action's end, the first 5 s after the goal first runs idle.
//
// Rules of the room:
// - Entities kept across frames (the fight target, jump points, the rampage's objects, the
//   destroyer's threat) are handles, read afresh each frame; a removed one reads as gone.
// - The battle goal never blocks and never ages the melee soldier's effect caches; its
//   attack_timer counts down every frame, also while an action runs. Its SHOOTY sub-step and the
//   no-repeat memory of its attack choice are shared by every battle goal.
// - A level whose battle goal needs its train points (TOP_TRAIN_UPPER/LOWER_000..003) or a jump
//   point's partner and lacks it is bad data: "Thrummer %s: scene '%s' has no %s". A level without
//   any jump points is fine: the route starts nothing and is tried again.
// - The battle goal's DAMAGED callback lives as long as the goal: the destructor removes it.
// - Main thread only.

#include <cstdint>

#include "ai/goals/idle_goal.h"
#include "bosses/thrummer/thrummer_actions.h"
#include "core/base/memory.h"
#include "core/base/pooled_string.h"
#include "enemies/soldiers/slugger2_goal.h"
#include "entity/base/damaged_callback.h"
#include "entity/base/entity_handle.h"

namespace zv {

class aimer;
class level_region;
class level_region_entry;
class signaller;

class thrummer_battle_goal : public slugger2_goal {
public:
  enum : int32_t { IDLE = 1, MELEE = 2, ESCAPE = 6, MOVE = 8, TRAIN_JUMP = 24, SHOOTY = 32, SHOOTY_TRAIN = 96, ENRAGED = 128 };
  // test() bits.
  enum : int32_t { NEAR = 1, MIDDLE = 2, FAR = 4, BAND = 7, MELEE_WANTED = 8, IN_SIGHT = 16, NOT_ENRAGED = 32 };
  static constexpr uint32_t TARGET_SEEN = 0x800000;

  explicit thrummer_battle_goal(ai_component* owning_ai);
  ~thrummer_battle_goal() override;

  float think(float dt) override;
  ai_goal* clone(ai_component* new_owner) override;
  void handle_chunk(chunk_file& file, const pooled_string& key) override;
  void update_timers(float dt) override;
  float compute_priority(float dt) override;
  void activate() override;
  void deactivate() override;
  bool set_num(const packed_name& name, float value) override;
  bool get_num(const packed_name& name, float& out) override;
  virtual void check_grenades(float dt);

  // One distance band or condition bit (see the enum).
  int32_t test(int32_t bit);
  void choose_attack(int32_t n);
  // The route to destination over the upper and lower lists of prefix; see the rules above.
  void plan_route(const vector3d& destination, const char* prefix, node_vector<entity_handle>& upper,
                  node_vector<entity_handle>& lower, float tolerance, const vector3d& reference);
  bool travel();
  void set_arm_blasts(bool left, bool right);
  static int32_t& shooty_substep();

  bool arms_engaged = false;
  int32_t state = IDLE;
  damaged_callback damage_callback;
  int32_t think_count = 0;
  int32_t escape_count = 0;
  uint32_t accumulated_damage = 0;
  bool dodge_pending = false;
  float comfort_dist2 = 100.0f;
  float target_dist2 = -1.0f;
  float target_yaw = 0.0f;
  entity_handle fight_target;
  aimer* left_arm_aimer = nullptr;
  aimer* right_arm_aimer = nullptr;
  bool left_blast_on = false;
  bool right_blast_on = false;
  int32_t travel_stage = 3;
  vector3d travel_destination{0.0f, 0.0f, 0.0f};
  entity_handle jump_from;
  entity_handle jump_to;
  bool moving = false;
  bool jockeying = false;
  bool jumping = false;
  bool escaping = false;
  bool travel_started = false;
  bool arrived = false;
  node_vector<entity_handle> jump_upper;
  node_vector<entity_handle> jump_lower;
  node_vector<entity_handle> top_train_upper;
  node_vector<entity_handle> top_train_lower;

  float comfort_threshhold = 10.0f;
  float enraged_threshhold = 30.0f;
  float melee_threshhold = 50.0f;
  float melee_timeout = 0.5f;
  float melee_distance_scalifier = 0.5f;
  float melee_escape_multiplier = 10.0f;
  float melee_escape_spread_in_radians = 1.5707964f;
  float melee_dodge_chance = 0.5f;
  float explosive_dodge_chance = 0.5f;
  float train_jump_chance = 0.2f;
  float potshot_delay = 1.0f;
  float potshot_delay_var = 0.5f;
  float shooty_reload_delay = 1.0f;
  float shooty_reload_delay_var = 0.5f;
  float shooty_patience = 1.0f;
  float shooty_patience_var = 0.5f;
  int32_t shooty_number = 4;
  int32_t shooty_variance = 2;
  float blast_ring_hit_frequency = 0.25f;
  float spinner_duration = 10.0f;
  float spinner_variance = 2.0f;
  float dizzy_duration = 3.0f;
  float dizzy_variance = 1.0f;
  float spinner_hit_frequency = 0.25f;
  int32_t spinner_damage = 20;
  float spinner_radius = 4.0f;
  float spinner_force = 9.0f;
  int32_t strong_blast_damage = 20;
  float strong_blast_radius = 4.0f;
  float strong_blast_force = 9.0f;
  int32_t weak_blast_damage = 10;
  float weak_blast_radius = 3.0f;
  float weak_blast_force = 9.0f;
  float shooty_chance = 0.2f;
  ai_action* current_action = nullptr;  // the spinner while the goal still lists it
  shake_settings gauntlet_shake{true, 15.0f, 0.25f, 1.0f};
  shake_settings weak_blast_shake{true, 15.0f, 0.25f, 1.0f};
  shake_settings strong_blast_shake{true, 15.0f, 0.25f, 1.0f};
  shake_settings spinner_shake{true, 15.0f, 0.25f, 1.0f};
  float melee_timer = 0.0f;
  float potshot_timer = 0.25f;
  float patience_timer;
  float taunt_timer;

private:
  static void on_damaged(signaller* owner, void* goal);
  void dodge(bool set_melee_timer);
  bool spinner_running() const;
  bool can_react() const;
  void melee_step(float dt);
  void escape_step();
  void move_step(int32_t band);
  void train_jump_step(int32_t band);
  void shooty_step(float dt);
  void potshot();
  void aim_arms();
  void lower_arms();
  void blast_jump_away();
  void keep_going_while_acting(int32_t band);
  void go_to(const vector3d& point);
  // Fatal: the level lacks a named point the fight needs.
  [[noreturn]] void missing_point(const char* name) const;
  int32_t last_escape_count_ = 0;
  int32_t travel_band_ = 0;
  int32_t dist_think_ = -1;
};

class thrummer_rampage_goal : public idle_goal {
public:
  static constexpr float crowd_radius = 3.0f;
  static constexpr float jump_reach2 = 900.0f;  // 30 m
  static constexpr float jump_short = 20.0f;
  static constexpr float view_cone = 1.0471976f;

  explicit thrummer_rampage_goal(ai_component* owning_ai);

  float think(float dt) override;
  ai_goal* clone(ai_component* new_owner) override;
  void handle_chunk(chunk_file& file, const pooled_string& key) override;
  float compute_priority(float dt) override;
  void activate() override;
  void deactivate() override;
  bool set_str(const packed_name& name, const pooled_string& value) override;
  bool get_str(const packed_name& name, pooled_string& out) override;

  bool choose_target();

  entity_handle target;
  entity_handle last_target;
  float attack_timer = 0.0f;
  float attack_delay = 1.0f;
  float attack_delay_var = 0.5f;
  pooled_string region_name;
  bool has_targets = true;
  bool jumping = false;
  vector3d destination{0.0f, 0.0f, 0.0f};

private:
  // choose_target's scratch, kept for its room.
  node_vector<level_region*> regions_;
  node_vector<level_region_entry*> reached_;
};

class thrummer_destroyer_goal : public idle_goal {
public:
  explicit thrummer_destroyer_goal(ai_component* owning_ai);

  float think(float dt) override;
  ai_goal* clone(ai_component* new_owner) override;
  void handle_chunk(chunk_file& file, const pooled_string& key) override;
  float compute_priority(float dt) override;
  void activate() override;
  void deactivate() override;
  bool set_num(const packed_name& name, float value) override;
  bool get_num(const packed_name& name, float& out) override;

  void fire();

  entity_handle target;
  float reload_time = 1.0f;
  float reload_time_var = 0.5f;
  float reload_timer = 1.0f;
  aimer* left_arm_aimer = nullptr;
  aimer* right_arm_aimer = nullptr;
  bool gun_effects_enabled = true;
  entity_handle left_gauntlet;
  entity_handle right_gauntlet;
};

class thrummer_test_goal : public idle_goal {
public:
  static constexpr float first_pause = 5.0f;
  static constexpr float pause = 2.0f;

  explicit thrummer_test_goal(ai_component* owning_ai);

  float think(float dt) override;
  ai_goal* clone(ai_component* new_owner) override;
  float compute_priority(float dt) override;

  int32_t step = 0;
  float pause_timer = first_pause;
};

}  // namespace zv
