#pragma once
// commando_goal: the general soldier's combat goal ("commando:"), built on the melee soldier's
// goal. It carries any mix of guns, melee items, grenades and rockets in its two hands, sorts them
// into weapon records by hand and category, chooses what each hand holds by distance and
// preference, draws, puts away, reloads and cocks them, aims them with the arm and chest aimers,
// fires them in bursts while no friend stands in the line of fire, and moves by its combat mode
// (fight, melee, hide, seek, flush, snipe).
//
// Rules of the room:
// - Arm 0 is the right hand, arm 1 the left; categories 0 gun, 1 melee, 2 grenade, 3 rocket. A
//   hand-held item of no such kind gets no record and is never chosen.
// - The weapon lists are built once per goal, from what the entity carries then; each activation
//   only recounts them and finds the held weapons among them. Records hold their items by handle:
//   an item that is gone reads as missing and scores -1.
// - Priority 0 without a target and without actions, else 1.0: a soldier still finishing an
//   action (putting its weapons away) keeps the goal until it ends.
// - The think runs, while there is a target, manage_weapons, aim_weapons, fight and maneuver in
//   that order, then the base think.
// - Aimers are found by name: CHEST for a two-handed weapon (neither pistol nor dual), R_ARM or
//   L_ARM for the hand's pistol or dual weapon; an AI without one aims nothing and fires unaimed.
//   While a two-handed weapon aims, the AI's TWO_HANDED_AIM flag is set. Arm 0 aims on animation
//   channel 4, arm 1 on 5; channel 7 carries the upper-body actions.
// - A running burst is the arm's fire_action only while the goal still lists it for that arm's
//   gun; the friendly-fire watch traces each running burst's line of fire ten times a second.
// - A range band of no width scores 1 at its one distance and 0 elsewhere inside it, never NaN.
// - The score sort is not stable: nothing may rely on the order among equal scores.
// - Setting COMMANDER changes only the value read back.
// - Main thread only.

#include <cstdint>

#include "core/base/memory.h"
#include "core/math/vector3d.h"
#include "enemies/soldiers/slugger2_goal.h"
#include "entity/base/entity_handle.h"

namespace zv {

class aimer;
class gun_fire_action;

struct weapon_record {
  enum : int32_t { GUN = 0, MELEE = 1, GRENADE = 2, ROCKET = 3, NONE = 4 };

  weapon_record() = default;
  // The record of a hand-held item: its arm from the drawn limb, its category from its kind.
  explicit weapon_record(entity* handheld);

  // The choice score at distance (a negative distance skips the range test), stored and returned.
  float score(float distance, const class commando_goal& goal);
  entity* get_item() const { return item.get(); }
  // The item's "ai_info" dual flag.
  bool is_dual() const;

  entity_handle item;
  int32_t arm = 0;
  float last_score = 0.0f;
  int32_t category = MELEE;
  aimer* arm_aimer = nullptr;
};

// Highest score first.
bool weapon_record_compare(const weapon_record& a, const weapon_record& b);

class commando_goal : public slugger2_goal {
public:
  enum : int32_t { FIGHT = 0, MELEE_MODE = 1, HIDE = 2, SEEK = 3, FLUSH = 4, SNIPE = 5 };
  static constexpr int arms = 2;
  static constexpr int categories = 4;
  static constexpr uint32_t TWO_HANDED_AIM = 0x40000;
  static constexpr uint32_t F2_HOLD_WEAPONS = 0x800;

  explicit commando_goal(ai_component* owning_ai);
  ~commando_goal() override;

  float think(float dt) override;
  ai_goal* clone(ai_component* new_owner) override;
  void handle_chunk(chunk_file& file, const pooled_string& key) override;
  void update_timers(float dt) override;
  float compute_priority(float dt) override;
  void activate() override;
  void deactivate() override;
  bool set_num(const packed_name& name, float value) override;
  bool get_num(const packed_name& name, float& out) override;
  // The commando's footwork is its combat movement.
  void approach(float dt, float yaw, float distance) override { maneuver(dt, yaw, distance); }

  // --- Aiming and firing -----------------------------------------------------------------------------
  // Raises each hand's weapon with its aim animation and drives its aimer at the target's last
  // known position plus the aim error; lowers everything while the target is behind or an
  // upper-body action plays.
  void aim_weapons(float dt, float yaw, float distance);
  // The fight step: the friendly-fire watch, blocks, melee strikes and each hand's weapon use.
  virtual void fight(float dt, float yaw, float distance);
  // The arm's aim animation: AIM_<item>_R/_L, AIM_<item>, AIM_GUN_R/_L, AIM_GUN (flags 0x2224).
  void play_aim_anim(const weapon_record& record, int channel);
  // Uses the arm's held weapon by its category, at the point when at_point is set.
  void use_weapon(int arm, bool at_point, const vector3d& point);
  // The rounds of one burst of the record's gun by its kind.
  int32_t rounds_for(const weapon_record& record) const;
  // The first entity the gun's line of fire meets is a friendly AI that is not an enemy.
  bool friend_in_line_of_fire(entity& gun_item) const;
  // The arm lowered: its channel killed, aimer dropped, burst ended, target beam off.
  void lower_arm(int arm);

  // --- Combat movement -------------------------------------------------------------------------------
  virtual void maneuver(float dt, float yaw, float distance);
  // A node of the AI's path in the held weapons' band around the point, else the own position.
  vector3d pick_sniper_point(const vector3d& threat);
  // A random entry of the threat list, else the last known target position.
  vector3d threat_point() const;
  // A hand holds a gun, a grenade or a rocket.
  bool holds_ranged_weapon() const;
  // The reload that has ended uses up a clip.
  void finish_reload();

  // --- Weapon handling -----------------------------------------------------------------------------
  // The lists once, then every call the count and the held weapons found among them.
  void build_weapon_lists();
  // A category for the arm by the preferences of the categories it has weapons of; NONE for none.
  int32_t choose_category(int arm);
  // The arm's wanted weapon of the category at distance; false when nothing was chosen.
  bool choose_weapon(int arm, float distance, int32_t category);
  void manage_weapons(float dt, float yaw, float distance);
  // Puts the arm's held item away (holster action, aimer off, arm animation killed, hand emptied).
  void put_away(int arm);
  // A gun whose clip is empty and can be refilled.
  static bool needs_reload(const entity& item);
  node_vector<weapon_record>& list(int arm, int32_t category) { return weapon_lists[arm][category]; }

  void copy_settings(const commando_goal& from);

  // Every goal's line-of-fire traces (the friendly-fire watch and the check before a burst) and
  // forward wall probes so far; benchmarks read them.
  static inline uint64_t line_of_fire_traces = 0;
  static inline uint64_t wall_probes = 0;

  int32_t combat_mode = FIGHT;
  float arm_attack_timer[arms] = {0.0f, 0.0f};
  float arm_reload_time[arms] = {2.0f, 2.0f};
  float arm_reload_time_var[arms] = {1.0f, 1.0f};
  float aim_error_timer = 0.0f;
  vector3d aim_error{0.0f, 0.0f, 0.0f};
  float accuracy = 1.0f;
  bool weapons_listed = false;
  int32_t weapon_count = 0;
  int32_t clips = -1;
  entity_handle reloading_gun;
  node_vector<weapon_record> weapon_lists[arms][categories];
  // Per arm, the chosen weapon to draw: a copy of its record (item null for none).
  weapon_record wanted_weapon[arms];
  float weapon_hold_timer[arms] = {0.0f, 0.0f};
  float weapon_hold_time = 10.0f;
  float weapon_hold_time_var = 2.0f;
  gun_fire_action* fire_action[arms] = {nullptr, nullptr};
  float hiding_timer = 0.0f;
  float hiding_time = 4.5f;
  float hiding_time_var = 2.5f;
  float boldness = 0.85f;
  float boldness_timer = 0.0f;
  float boldness_time = 1.5f;
  float boldness_time_var = 0.5f;
  float sniper_chance = 0.25f;
  float sniper_chance_timer = 3.0f;
  float sniper_chance_time = 3.0f;
  float sniper_chance_time_var = 0.5f;
  vector3d sniper_point{0.0f, 0.0f, 0.0f};
  float sniper_bored_chance = 0.75f;
  float sniper_bored_timer = 5.0f;
  float sniper_bored_time = 5.0f;
  float sniper_bored_time_var = 2.0f;
  float flush_timer = 0.0f;
  float flush_time = 5.0f;
  float flush_time_var = 1.0f;
  float aim_speed = 0.65f;
  float flush_chance = 0.75f;
  float low_ammo_percent = 0.2f;
  bool friendly_fire = false;
  float fire_check_timer = 0.0f;
  bool commander = false;
  bool hunter = true;
  int32_t auto_pistol_rounds = 4, auto_pistol_rounds_var = 5;
  int32_t pistol_rounds = 1, pistol_rounds_var = 3;
  int32_t auto_rifle_rounds = 3, auto_rifle_rounds_var = 0;
  int32_t rifle_rounds = 1, rifle_rounds_var = 3;
  int32_t auto_shotgun_rounds = 1, auto_shotgun_rounds_var = 3;
  int32_t shotgun_rounds = 1, shotgun_rounds_var = 0;
  bool close_melee_only = true;
  weapon_record held[arms];
  float gun_pref = 1.0f;
  float melee_pref = 0.75f;
  float grenade_pref = 0.25f;
  float rocket_pref = 0.1f;
  bool aiming[arms] = {false, false};
  bool aim_paused[arms] = {false, false};
  bool holstering = false;
  float holster_delay = 0.0f;

protected:
  // Starts the reload of the arm's gun, pausing and switching off its aim.
  void start_reload(int arm, entity& gun);
  // The arm's aimer off, clearing the two-handed aim unless the item is a pistol or dual.
  void aimer_off(int arm, entity& item);
  bool hand_is_melee_only(int arm) const;
  // The aimer the item aims with in that arm (CHEST, R_ARM or L_ARM), or null.
  aimer* aimer_for(const entity& item, int arm) const;
  // The arm's burst, while the goal still runs it for the arm's gun.
  gun_fire_action* running_burst(int arm);
  // The fight step up to where it stops; fight clears the block request after it.
  void fight_step(float dt, float yaw, float distance);
};

}  // namespace zv
