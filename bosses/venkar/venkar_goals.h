#pragma once
// The venkar's goals:
// - venkar_combat_goal ("venkar_combat:", VENKAR_COMBAT): the boss fight. In melee mode (on the
//   level's MELEE_CRAWL_PATH) it fights near the hero with tail strikes, punches, the grab, the
//   ground punch, the tail blast and the laser, counters combos, dodges and rolls; in tarvo mode (on
//   TARVO_CRAWL_PATH) it jumps from node to node, perches invulnerable and snipes with the laser,
//   charged while perched. Each mode lasts a drawn time; 200 damage ends the current one at once.
// - venkar_hide_goal ("venkar_hide:", VENKAR_HIDE): holds a height band, fights enemy crawling AIs
//   within 10 (never the hero), relocates and hides on a cycle, and after 100 damage goes to the
//   hero.
// - venkar_test_goal ("venkar_test:", VENKAR_TEST): stings its target whenever it stands next to it
//   and faces it.
//
// Rules of the room:
// - Targets, limb markers and the counter-combo are read afresh each frame (handles, or a pooled
//   action tested against the goal's own list); a removed one reads as gone.
// - The combat and hide goals need the aimer VNK_HORIZONTAL: a boss without it is bad data, fatal on
//   the goal's first activation. Without the item "vnk_laser" the laser is never feasible; without
//   an item VENKAR_LASER (or VENKAR_ENERGY_BLASTER for the charged blast) a shot does nothing.
// - A DAMAGED callback lives from activation to deactivation, and never past the goal's life.
// - A mode switch to a path graph the level lacks leaves the AI without a path and warns once:
//   "Venkar %s: scene '%s' has no path '%s'".
// - Level-script hooks by signature text with the boss first; a hook the level lacks is skipped.
// - Random draws from the program-wide generator. Main thread only.

#include <cstdint>

#include "ai/goals/idle_goal.h"
#include "ai/locomotion/entity_relation.h"
#include "bosses/venkar/venkar_actions.h"
#include "core/math/color32.h"
#include "entity/base/damaged_callback.h"
#include "entity/base/entity_handle.h"
#include "hwl/sound/aud_api.h"

namespace zv {

class aimer;
class melee_attack_action;
class path_graph;
class signaller;
struct damage_info;

class venkar_combat_goal : public idle_goal {
public:
  enum : int32_t { TARVO = 1, MELEE = 2 };
  enum : int32_t { LASER = 0, TAIL = 1, GRAB = 2, COUNTER = 3, TAIL_BLAST = 4, GROUND_PUNCH = 5, NONE = 6 };
  static constexpr int32_t marker_count = 8;

  explicit venkar_combat_goal(ai_component* owning_ai);
  ~venkar_combat_goal() override;

  float think(float dt) override;
  ai_goal* clone(ai_component* new_owner) override;
  void update_timers(float dt) override;
  float compute_priority(float dt) override;
  void activate() override;
  void deactivate() override;

  bool damage_threshold_reached() const { return damage_taken >= damage_threshold; }
  int32_t add_damage(int32_t amount);
  void end_tarvo_mode();
  void end_melee_mode();
  void dodge(bool allow_attack);
  void counter_attack();

  // Attacks.
  int32_t choose_attack(bool allow_tail);
  bool attack_feasible(int32_t kind);
  float max_range(int32_t kind);
  float preferred_distance(int32_t kind);
  void update_aim();
  void update_attack(float dt);
  void fire_laser();
  // Movement.
  void update_movement(float dt);

  // The boss's frame terms.
  bool upright() const;
  bool on_ceiling() const;
  bool on_floor() const;
  bool on_wall() const;
  bool reached() const;
  bool sight() { return relation.line_of_sight(false, entity_relation::sight_blockers); }
  bool counter_running() const;

  entity_relation relation;
  int32_t chosen_attack = NONE;
  int32_t last_attack = NONE;
  int32_t mode = MELEE;
  entity_handle limb_markers[marker_count];
  color32 trail_colors[marker_count];
  float trail_alpha = 255.0f;
  bool trail_flag = false;
  float attack_cooldown = 3.0f;
  float tail_cooldown = 3.0f;
  float aim_jitter_timer = 0.0f;
  float attack_hold = 0.0f;
  float laser_charge = 0.0f;
  float jump_delay = 0.0f;
  float sidestep_timer = 0.0f;
  float melee_mode_time = 15.0f;
  float tarvo_mode_time = 20.0f;
  float taunt_timer;
  vector3d aim_offset{0.0f, 0.0f, 0.0f};
  int32_t damage_taken = 0;
  int32_t damage_threshold = 200;
  float aim_error = 0.6f;
  float melee_time_base = 12.5f;
  float melee_time_var = 2.5f;
  float tarvo_time_base = 15.0f;
  float tarvo_time_var = 2.5f;
  float attack_cooldown_base = 1.0f;
  float attack_cooldown_var = 0.5f;
  float tail_cooldown_base = 1.0f;
  float tail_cooldown_var = 0.5f;
  float charge_time;
  float taunt_interval = 15.0f;
  float jump_delay_base = 8.0f;
  float jump_delay_var = 2.0f;
  float short_jump_chance = 0.3f;
  audInstanceId charge_sound = 0;
  melee_attack_action* counter_action = nullptr;
  damaged_callback damage_callback;
  bool melee_time_armed = false;
  bool laser_aiming = false;
  bool laser_fired = false;
  bool moving = false;
  bool perched = false;
  bool damage_reactions_on = false;
  bool advanced_charge = false;
  bool equipment_checked = false;
  entity_handle laser_item;
  aimer* laser_aimer = nullptr;
  // The path names already warned about, so a level's missing graph is told once.
  bool warned_melee_path = false;
  bool warned_tarvo_path = false;

private:
  static void on_damaged(signaller* owner_signaller, void* goal);
  void react_to(const damage_info& hit);
  void follow_path(const char* name, bool& warned);
  void projectile_dodge();
  void taunt();
  void update_trails();
  void delete_trails();
  void start_attack(int32_t kind);
  void start_tail_blast(float radius, float damage);
  void start_charge();
  void make_limb_markers();
  void release_limb_markers();
  void tarvo_movement();
  void melee_movement();
};

class venkar_hide_goal : public idle_goal {
public:
  enum : int32_t { LASER = 0, TAIL = 1, GROUND_PUNCH = 2, COUNTER = 3, NONE = 4 };

  explicit venkar_hide_goal(ai_component* owning_ai);
  ~venkar_hide_goal() override;

  float think(float dt) override;
  ai_goal* clone(ai_component* new_owner) override;
  void handle_chunk(chunk_file& file, const pooled_string& key) override;
  void update_timers(float dt) override;
  float compute_priority(float dt) override;
  void activate() override;
  void deactivate() override;
  bool set_num(const packed_name& name, float value) override;
  bool get_num(const packed_name& name, float& out) override;

  entity* choose_target();
  void update_aim(float dt);
  void update_attack(float dt);
  void update_movement(float dt);
  int32_t choose_attack();
  bool attack_feasible(int32_t kind);
  float preferred_distance(int32_t kind);
  float max_range(int32_t kind);
  void fire_laser();
  bool damage_threshold_reached() const { return damage_taken >= damage_threshold; }
  bool path_changed() const;
  float laser_min_range() const;

  bool upright() const;
  bool on_floor() const;
  bool reached() const;
  bool in_band(const vector3d& p) const { return min_y < p.y && p.y < max_y; }
  bool sight() { return relation.line_of_sight(false, entity_relation::sight_blockers); }

  entity_relation relation;
  entity_handle target;
  int32_t chosen_attack = NONE;
  int32_t last_attack = NONE;
  float attack_cooldown = 0.0f;
  float aim_jitter_timer = 0.0f;
  float attack_hold = 0.0f;
  float hide_timer = 0.0f;
  float sidestep_timer = 0.0f;
  float relocate_timer = 150.0f;
  vector3d aim_offset{0.0f, 0.0f, 0.0f};
  float aim_error = 0.8f;
  float attack_cooldown_value;
  float hide_time_base = 10.0f;
  float hide_time_var = 2.0f;
  float relocate_time_base = 150.0f;
  float relocate_time_var = 30.0f;
  float min_y = -9999.0f;
  float max_y = 9999.0f;
  int32_t damage_threshold = 100;
  int32_t damage_taken = 0;
  damaged_callback damage_callback;
  melee_attack_action* counter_action = nullptr;
  bool laser_aiming = false;
  bool laser_fired = false;
  bool relocating = false;
  bool hiding = false;
  bool damage_reactions_on = false;
  bool equipment_checked = false;
  entity_handle laser_item;
  aimer* laser_aimer = nullptr;
  path_graph* known_path = nullptr;

private:
  static void on_damaged(signaller* owner_signaller, void* goal);
  void relocate_away_from(const vector3d& p);
  bool arrival();
  bool end_of_hiding();
  void start_attack(int32_t kind);
  void moves_without_target();
  void moves_with_target();
};

class venkar_test_goal : public idle_goal {
public:
  explicit venkar_test_goal(ai_component* owning_ai);

  float think(float dt) override;
  ai_goal* clone(ai_component* new_owner) override;
  void update_timers(float dt) override;
  float compute_priority(float dt) override;
  void activate() override;
  void deactivate() override;

  entity_relation relation;
  float test_timer = 6.0f;
};

// Helpers the goals share: whether the AI's locomotion is the crawling kind, and its current
// command (false for every other kind).
bool crawls(const ai_component* ai);
bool crawl_command_is_zip(const ai_component* ai);
bool crawl_command_is_goto(const ai_component* ai);
// A point away from p for the AI to flee to: a node of its path farther from p than the AI (by more
// than 1), far from p and near the AI, else 8 units straight away from p.
vector3d evade_point(ai_component& ai, const vector3d& p);

}  // namespace zv
