#pragma once
// ai_component: the AI core's AI component of an entity, the brain behind the entity-facing seam
// ai_interface. It owns the character's goals (one thinks per frame, chosen by priority), the
// pooled actions they run, its senses, radio receiver, voice, aimers, locomotion, combo table,
// drop shadows, capsule controller and links, and its teams, threat, fear and cues.
//
// Rules of the room:
// - Every component is in ai_list (construction order) from its construction to its
//   destruction. The first one made while the list is empty sets up the shared state (the pools
//   topped up, the bucket cycle and frame counter at 0, the two hit-reaction effect templates,
//   a warm drop-shadow entity); the last one to go releases it, so every level starts afresh.
// - Made by the entity system (ai_hooks::make_ai_interface) for an "ai:" section, a copy of a
//   prototype's (copy_from) or the entity's own call; the maker sets the active bit. The entity
//   owns it and deletes it.
// - A component that goes leaves nothing behind that names it or its entity: other AIs' threats,
//   attackers and links to it are cleared, held radio messages lose it as sender; entities are
//   held by handle (targets, melee partner, cue sources) and read null once gone. Its goals'
//   running actions stop while every goal is still whole; the goals are deleted after that, from a
//   list that no longer names them.
// - Each world frame advance_all_ais runs every active AI's frame (ai_frame.cpp): movement,
//   aimers, then, while it is awake (not cosmetic, not disabled, alive), senses, threats, radio,
//   fear, call-outs and cues; the goal choice and the current goal's think; last radio, voice,
//   the damage record, the capsule controller and drop shadows.
// - Its AI description ("ai:" sections, ".ai" files and ".gpk" packages) is read by ai_reader.cpp
//   and its goals made by the goal factory (goals/goal_factory.h). Bad AI data is fatal and
//   names the entity and usually the file.
// - The parts in their own topic folders (voice, aimers, locomotion kinds, links, combos) are
//   reached through their classes here.
// - Random values come from the program-wide generator. Main thread only.

#include <cstdint>

#include "ai/ai_interface.h"
#include "ai/cues/cue.h"
#include "ai/links/link_records.h"
#include "core/base/memory.h"
#include "core/math/color32.h"
#include "core/math/vector3d.h"
#include "entity/base/entity_handle.h"
#include "hero/goal/damage_info.h"

namespace zv {

class ai_goal;
class aimer;
class capsule_alter_sys;
class chunk_file;
class combo_table;
class disable_goal;
class ear_scanner;
class entity;
class eye_scanner;
class locomotion;
class path_graph;
class radio_receiver;
class voice;
class radio_message;
struct effect_info;

class ai_component;

// The current threat; a record of all zeros (no ai, no entity) means none. Its entity is the AI's
// target.
struct threat_record {
  ai_component* ai = nullptr;
  entity_handle target;
  float distance_sq = 0.0f;
  float weight = 0.0f;
  int32_t team_score = 0;
};

// A shadow entity kept on the floor under a node of the AI's body.
struct drop_shadow {
  entity_handle node;
  entity_handle shadow;
  float size = 0.0f;

  // Places (visible) or hides the shadow and gives it the colour.
  void update(bool visible, color32 colour);
};

class ai_component : public ai_interface {
public:
  // Bits of flags (ai_interface names the ones the entity system reads).
  enum : uint32_t {
    THREAT_ACQUIRED = 0x2,
    THREAT_LOST = 0x4,
    THREAT_CHANGED = 0x8,
    EYE_TOOK_CUE = 0x10,
    EAR_TOOK_CUE = 0x20,
    VOICE_REACTION = 0x100,   // the own cue asks for a voice reaction this frame
    START_BIT = 0x200,        // set at construction; goals own its meaning
    HOLDS_CUE = 0x400,
    LYING_FRONT = 0x4000,
    LYING_BACK = 0x8000,
    HEAD_LOOK_AT = 0x20000,   // a look-at order drives the HEAD aimer
    HEAD_OFF = 0x40000,       // the HEAD aimer is switched off
    WALL_CLING = 0x200000,    // clinging to a wall
    DETECTOR = 0x100000,
    ENGAGED = 0x400000,
    SEES_TARGET = 0x800000,
    CROUCHED = 0x1000000,
    EXPLOSION_REACTS = 0x2000000,  // set at construction; goals own its meaning
    AWAKE = FLAG26,
  };
  // Bits of flags2.
  enum : uint32_t {
    CALL_FOR_HELP = 0x1,
    ALERT_DAMAGE = 0x2,
    ALERT_INVESTIGATE = 0x4,
    KEEP_DAMAGE = 0x8,
    MISSION_CRITICAL = 0x400,
    CLEARED_EACH_FRAME = 0x1000,
    FORCE_SIMPLE_SHADOW = 0x2000,
    SUPER_COL_CHECKS = 0x8000,
  };
  // Flag word 1 bit 27 of the owner, set at construction.
  static constexpr uint32_t OWNER_MOVABLE = 0x8000000;

  // Construction in nine steps (ai_component.cpp); the maker sets the active bit.
  explicit ai_component(entity* owner_entity);
  // Out of ai_list, the scrub of everything that names this AI, the owned parts deleted, the drop
  // shadows given back, and with the last AI the shared state released.
  ~ai_component() override;

  // --- The seam ----------------------------------------------------------------------------------
  void read_ai_file(chunk_file& file) override;
  // Makes this fresh component a working copy of the prototype's.
  void copy_from(const ai_interface& prototype) override;
  // disable_count + 1, then a forced go-to of its own position with radius 25.
  void push_disable() override;
  void pop_disable() override;
  void set_target_priority(float value, bool also_damage) override;
  uint32_t get_flags() const override { return flags; }
  void set_flags(uint32_t mask, bool on) override { flags = on ? flags | mask : flags & ~mask; }
  uint32_t get_flags2() const override { return flags2; }
  void set_flags2(uint32_t mask, bool on) { flags2 = on ? flags2 | mask : flags2 & ~mask; }
  uint32_t get_team() const override { return team; }
  void set_team(uint32_t t) override { team = t; }
  uint32_t get_enemy_teams() const override { return enemy_teams; }
  void set_enemy_teams(uint32_t t) override { enemy_teams = t; }
  ai_voice* get_voice() const override;
  bool has_locomotion() const override { return loco != nullptr; }
  void receive_hit(const damage_info& hit) override;
  const damage_info& get_last_damage() const override { return last_damage; }
  // The aimers' nodes and the capsule controller's that are the member go missing.
  void forget_member(entity* member) override;
  int get_disable_count() const override { return disable_count; }
  bool holds_turn_token() const override { return frame_token; }
  bool is_jockeying() const override;
  bool is_halted() const override;
  // The collision pass's kind: NO_LOCOMOTION without one.
  int locomotion_kind() const override;

  // --- The frame (ai_frame.cpp) -------------------------------------------------------------------
  // The frame of one AI in its 24 steps; called by advance_all_ais only.
  virtual void frame_advance(float dt);
  // The goal choice and the current goal's think.
  void choose_goal(float dt);
  void update_aimers(float dt);
  void update_radio(float dt);
  void update_drop_shadows(float dt);

  // --- Threats and fear (ai_threats.cpp) -----------------------------------------------------------
  // The frame's threat step: the hold time, a dead target dropped, the scan (at once after a fresh
  // hit, a cue taken without target or a new desired threat), the acquired / lost / changed flags
  // with AI_NEW_THREAT and AI_LOST_THREAT, the sight of the target, and a hit without target
  // stopping the AI and turning it toward the hit.
  virtual void update_threats(float dt);
  // Counts the threat timer down by step and rescans when it runs out (step = the timer: now).
  virtual void scan_threats(float step);
  // Fills threat_list with the enemy candidates, best first; the number of entries. step is not
  // read; current is the threat the scan started from (null: none).
  int build_threat_list(float step, const threat_record* current, bool weighted, bool use_eye);
  // The order of threat_list: larger weight first, within 0.001 the nearer first.
  static int compare_threats(const threat_record& a, const threat_record& b);
  // The frame's fear step: both fears decay; group fear is worked out again every 0.25 s; a hit
  // adds damage fear by its kind and direction.
  virtual void update_fear(float dt);
  // The threat becomes record, moving this AI from the old target AI's attackers to the new one's.
  void set_threat(const threat_record& record);
  // The record of the desired threat: weight and team score 255 whatever its teams.
  threat_record desired_record();
  // The AI component of an entity, or null.
  static ai_component* ai_of_entity(entity* e);

  // --- The component ------------------------------------------------------------------------------
  // The kind number of the locomotion: 0 (base) without one.
  int get_locomotion_kind() const;
  // The engaged bit on when on is true or the AI has a target, else off.
  void set_engaged(bool on);
  void clear_engaged() { flags &= ~ENGAGED; }
  void add_attacker(ai_component* ai);
  void remove_attacker(ai_component* ai);
  entity* get_target() const { return threat.target.get(); }
  bool is_cosmetic() const { return (flags & COSMETIC) != 0; }

  // --- Lookups and parts made on demand -----------------------------------------------------------
  // The first goal of that type, or null.
  ai_goal* find_goal(const packed_name& type) const;
  // Appends the goal unless it is listed already (the AI owns it from then on).
  void add_goal(ai_goal* goal);
  // The first aimer of that name, or null.
  aimer* find_aimer(const packed_name& name) const;
  // A goal's named values by its type (false without a goal of that type) and the locomotion's
  // (false without one).
  bool set_goal_num(const packed_name& type, const packed_name& name, float value);
  bool get_goal_num(const packed_name& type, const packed_name& name, float& out);
  bool set_goal_str(const packed_name& type, const packed_name& name, const pooled_string& value);
  bool get_goal_str(const packed_name& type, const packed_name& name, pooled_string& out);
  bool set_loco_num(const packed_name& name, float value);
  bool get_loco_num(const packed_name& name, float& out);
  // The aimers by name; a missing one does nothing (null, false or the zero point).
  void set_aimer_point(const packed_name& name, const vector3d& point);
  void set_all_aimer_points(const vector3d& point);
  vector3d get_aimer_point(const packed_name& name) const;
  void enable_aimer(const packed_name& name, bool on);
  void enable_all_aimers(bool on);
  bool is_aimer_enabled(const packed_name& name) const;
  // Look-at orders for the HEAD aimer: HEAD_LOOK_AT is set (and cleared by stop_look_at) with or
  // without one; while HEAD_OFF is set the aimer is switched off but still takes the point.
  void look_at_point(const vector3d& point, bool track);
  void look_at_entity(entity* e, bool track);
  void stop_look_at();
  // The own receiver's send and broadcast (the number of AIs offered) and its held message.
  bool send_radio_message(ai_component* target, const radio_message& message);
  int broadcast_radio_message(uint32_t mode_mask, const radio_message& message);
  bool has_radio_message() const;
  radio_message& current_radio_message();
  // Hooks of the game around a level's load and unload; nothing to do.
  void on_level_loaded() {}
  void on_level_unloaded() {}
  void ensure_capsule_alter();
  void ensure_combo_table();
  vehicle_link_record& ensure_vehicle_link();
  grapple_link_record& ensure_grapple_link();
  // Where to look for whoever dealt the damage of the record.
  vector3d damage_source_point(const damage_info& record);

  // --- Movement and animation services ------------------------------------------------------------
  // Held: the AI's grapple link names a carrier.
  bool is_held() const;
  // The AI that moves for this one: the vehicle chain's last AI.
  ai_component* driven_target();
  bool goto_point(const vector3d& point, float radius, bool run, bool use_path, bool force);
  void stop_moving(bool force);
  // The locomotion forgets its navigation cell and finds it at its next look (not passed down a
  // driven chain).
  void reset_nav_cell() override;
  bool face_point(const vector3d& point, float speed);
  bool face_direction(const vector3d& direction, float speed);
  // Sidesteps, cruise and facing, passed to the driven target's locomotion (ai_movement.cpp);
  // the sidestep and cruise starts and the turns do nothing while any AI of the chain is held.
  void jockey_to_point(const vector3d& point);
  void jockey(const vector3d& direction, float time);
  void stop_jockey();
  bool anim_owns_motion();
  void start_cruise(bool run);
  void stop_cruise();
  bool is_cruising();
  void set_facing_target(const vector3d& target);
  vector3d get_facing_target();
  // Turns the driven body about its up axis (without a locomotion, the entity itself); unforced,
  // nothing while slot 12 plays.
  void rotate_yaw(float angle, bool force);
  void rotate_yaw_about(float angle, const vector3d& pivot, bool force);
  float yaw_to_point(const vector3d& point);
  bool within_yaw_of_point(const vector3d& point, float arc);
  float path_length(const vector3d& point);
  float path_length_squared(const vector3d& point);
  float raw_path_length(const vector3d& point);
  float raw_path_length_squared(const vector3d& point);
  float get_patrol_radius();
  void set_patrol_radius(float radius);
  // The driven target's physics mode and speeds; only switching it on passes down, and not while
  // an AI of the chain is held.
  void set_physics_mode(bool on);
  bool is_physics_mode();
  void set_max_speed(float speed);
  float get_max_speed();
  float get_speed();
  // The driven target's flying physics (also while held): forces by id, impulses, braking; 0, false
  // or the zero vector without a locomotion.
  uint32_t add_force(const vector3d& direction, float acceleration, float duration);
  uint32_t add_force_at(uint32_t id, const vector3d& direction, float acceleration, float duration);
  bool has_force(uint32_t id);
  void add_impulse(const vector3d& v, float amount);
  void clear_forces();
  void remove_force(uint32_t id);
  void brake_over(float time);
  void cancel_brake();
  bool is_braking();
  void reset_physics();
  vector3d velocity();
  // The path graph the AI's own locomotion follows (not passed down a driven chain).
  path_graph* get_path() const;
  void set_path(path_graph* graph);
  bool next_patrol_point(const vector3d& previous, const vector3d& current, vector3d& out);
  bool nearest_patrol_point(const vector3d& point, vector3d& out);
  // Plays an animation of the named set in the slot (the outputs may be null); false when the
  // entity has no table or the set no entry (then the slot is cleared with stop_when_missing).
  bool play_anim(const packed_name& set, int slot, uint32_t play_flags, int* damage, float* recover_time,
                 float* recover_var, unsigned* entry_flags, bool stop_when_missing);
  // The blend of an entry of each set with the two weights; the outputs come from the first set's
  // entry, and either set without one fails as play_anim does.
  bool play_anim_blend(const packed_name& set_a, const packed_name& set_b, float weight_a, float weight_b, int slot,
                       uint32_t play_flags, int* damage, float* recover_time, float* recover_var,
                       unsigned* entry_flags, bool stop_when_missing);
  // New blend weights for the slot's animation unless it has played out; an empty slot is left be.
  void set_anim_blend(int slot, float weight_a, float weight_b);
  // Some slot's animation is still running.
  bool is_animating() const;

  // --- Named values and teams (ai_named_values.cpp) ----------------------------------------------
  // The AI_* numbers (switches, sense ranges, visibility, target priority, team id, melee
  // distance) and the team strings AI_TEAM and AI_ENEMY_TEAM; false for a name the AI does not
  // know or cannot set. A team string setter with a bad team name warns, changes nothing and
  // still answers true, as scripts have always been told. Adding or removing an enemy team re-runs
  // the threat update at once. Numbers truncated to integers take core's float-to-int rule.
  bool get_ifc_num(const packed_name& key, float& out) override;
  bool set_ifc_num(const packed_name& key, float value) override;
  bool get_ifc_str(const packed_name& key, pooled_string& out) override;
  bool set_ifc_str(const packed_name& key, const pooled_string& value) override;
  float get_target_priority() const { return target_priority; }

  // --- Spatial queries (ai_queries.cpp) ----------------------------------------------------------
  // Team masks are tested against the other AI's team bits (its id byte never counts); ai_list is
  // walked in list order. Flags of the AI searches: 0x1 nearest, 0x2 farthest (find_team_ai), 0x4
  // or 0x8 the eye must sense the candidate (reach 10000 with 0x8, else 0).
  // The AIs other than this one that pass the mask within radius (out emptied first); their count.
  int find_ais_in_radius(node_vector<ai_component*>& out, uint32_t team_mask, uint32_t search_flags, float radius);
  // The AIs (this one included) of the mask within radius that the eye senses with reach 1000.
  int count_seen_ais(uint32_t team_mask, float radius);
  // The last AI of ai_list (this one included) of the mask within radius that passes the flags;
  // the nearest and farthest rules move on even for an AI the eye then rejects.
  ai_component* find_team_ai(uint32_t team_mask, uint32_t search_flags, float radius);
  // A point to hide at from the threat: behind a cover-flagged entity of the AI's region, else a
  // patrol node out of the threat's sight; one of the best four at random. False (and the zero
  // point) when there is none.
  bool find_cover_point(const vector3d& threat_point, vector3d& out);
  // One of the best three patrol nodes in sight of the point (0x40) or the AI by the flags' measure
  // and bounds (a negative bound is none); false without one.
  bool pick_path_node(uint32_t pick_flags, const vector3d& point, vector3d& out, float min_dist, float max_dist);
  // Where a shot from the AI (or its item) toward the target lands, spread by (1 - accuracy) x 15
  // degrees; false when it hits nothing within 1000 units (out point and normal left as they were).
  bool trace_shot(const vector3d& target, entity*& hit_entity, vector3d& hit_point, vector3d& hit_normal,
                  entity* item, float accuracy);
  // The velocity that throws the AI's body at that horizontal speed onto the target. A speed of 0
  // or less, or a flight too short to measure, gives a straight upward jump to the target's height
  // (nothing when it lies lower): no division by zero reaches the physics.
  vector3d compute_launch_velocity(const vector3d& target, float horizontal_speed);
  // A lob over the edge between the AI and a target at another height; zero when there is none.
  vector3d compute_ledge_jump(const vector3d& target, float* time);

  // --- The debug view (ai_debug_view.cpp) ----------------------------------------------------------
  // The AI's text above its entity (name, goals, locomotion, fear) in the colour of its kind; level
  // 1 adds the eye node's axes, 2 the eye's horizontal fan and every scoring goal, 3 the fan's
  // vertical extent. A negative level draws the text only.
  void debug_draw(int8_t level);

  // --- Data, in the order of the record --------------------------------------------------------
  bool first_frame = true;
  int32_t frame_bucket;
  bool frame_token = false;
  float bucket_time = 0.0f;
  float token_time = 0.0f;
  uint32_t flags = 0;
  uint32_t flags2 = 0;
  uint32_t goal_flags = 0;
  uint32_t team = 0;
  uint32_t enemy_teams = 0;
  combo_table* combos = nullptr;
  radio_receiver* receiver = nullptr;
  class voice* speech = nullptr;
  eye_scanner* eye = nullptr;
  ear_scanner* ear = nullptr;
  locomotion* loco = nullptr;
  node_vector<aimer*> aimers;
  cue own_cue;
  node_vector<ai_goal*> goals;
  ai_goal* current_goal = nullptr;
  ai_goal* forced_goal = nullptr;
  disable_goal* disable_goal_ref = nullptr;
  entity_handle melee_partner;
  threat_record threat;
  entity_handle desired_threat;
  vector3d last_target_pos{0.0f, 0.0f, 0.0f};
  float threat_timer = 0.0f;
  float threat_hold_time = 0.0f;
  float threat_freq = 0.5f;
  float callout_base = 5.0f;
  float callout_var = 2.0f;
  float callout_timer = 0.0f;
  node_vector<ai_component*> attackers;
  float fear_timer = 0.0f;
  float group_fear = 0.0f;
  float damage_fear = 0.0f;
  float fear_scale = 1.0f;
  float fear_decay = 5.0f;
  float radio_cooldown = 0.0f;
  damage_info last_damage;
  node_vector<drop_shadow> drop_shadows;
  node_vector<threat_record> threat_list;
  int32_t disable_count = 0;
  grapple_link_record* grapple_link = nullptr;
  vehicle_link_record* vehicle_link = nullptr;
  damage_info kept_damage;
  capsule_alter_sys* capsule_alter = nullptr;
  float target_priority = 1.0f;
  float melee_distance = 0.0f;
  vector3d investigate_pos{0.0f, 0.0f, 0.0f};
  float base_visibility = 1.0f;
  float visibility_factor = 1.0f;
  vehicle_offset mount_offset;
  // How long a melee victim stays down (stored by the blow with flags bit 29; PRONE reads it).
  float prone_time = 0.0f;

  // --- Shared state -----------------------------------------------------------------------------
  // Every live AI component in construction order; null while there is none.
  static inline node_vector<ai_component*>* ai_list = nullptr;
  static inline int32_t bucket_cycle = 0;   // the next frame_bucket, 0..4
  static inline int32_t frame_counter = 0;  // 0..4, advanced by every advance_all_ais
  static inline effect_info* hit_reaction_a = nullptr;
  static inline effect_info* hit_reaction_b = nullptr;
  // "DEATH", "FALLING" and "HEAD" as packed names, made once.
  static const packed_name& death_type();
  static const packed_name& falling_type();

  // The number of live AIs (0 without a list).
  static int live_count() { return ai_list != nullptr ? static_cast<int>(ai_list->size()) : 0; }

private:
  // The shared state of the first AI of a level, and its release by the last.
  static void set_up_shared_state();
  static void release_shared_state();
  // Everything that names this AI or its entity forgets it.
  void scrub_references();
  // Which AIs disable_all_ais / enable_all_ais choose.
  friend void disable_all_ais(bool all);
  friend void enable_all_ais(bool all);
};

// The name of the drop-shadow entity file.
inline constexpr const char* drop_shadow_file = "items\\entities\\dropshadow";

// --- The AI pass (ai_frame.cpp) ---------------------------------------------------------------------
// Every AI's frame: the token, the buckets, the entity's time scale.
void advance_all_ais(float dt);
// Every AI's locomotion adjust_bones (arg) and voice clear_started.
void post_frame_all_ais(float arg);
// Spreads the periodic timers of the AIs that are not cosmetic evenly over their periods.
void stagger_ai_timers();
// push_disable / pop_disable on every AI, or (all false) on every AI that is not cosmetic and the
// cosmetic heroes.
void disable_all_ais(bool all);
void enable_all_ais(bool all);
// Deletes every AI component (its entity's slot becomes empty).
void destroy_all_ais();
// The debug view of every AI, or only of the AI at debug_ai_index when that is a listed position.
void debug_draw_all_ais(int8_t level);
inline int32_t debug_ai_index = -1;
// The entity's time scale for the AI step.
float ai_time_scale(const entity& e);
// A periodic timer that has run out starts its next period (0 for a period of 0 or less), as
// adding the period until it is above 0 would, without a loop that a tiny period makes endless.
void rearm_period(float& timer, float period);
// Where to aim at an entity (its capsule's upper half, an AI's chest, else its position), and its
// top; (0, 0, 0) for null.
vector3d ai_entity_top_point(entity* e, bool use_capsule);
vector3d ai_entity_aim_point(entity* e, bool use_capsule);

// --- Spatial helpers (ai_queries.cpp) ---------------------------------------------------------------
// Appends the world's entities B_000, B_001 ... up to the first missing number (emptied first with
// clear); nothing, and 0, when the list is not empty. The number appended.
int collect_numbered_entities(node_vector<entity*>& list, const pooled_string& base, bool clear);
// The last entity of the list that passes the flags (0x1 nearest, 0x2 farthest to the point; 0x4,
// 0x8, 0x10, 0x20 a clear line to the point through the terrain, sight blockers, colliders and
// beamables); its index to index when given (-1 for none).
entity* pick_entity(const vector3d& point, const node_vector<entity*>& list, uint32_t pick_flags, int* index);
// The velocity of a lob from s over the height of p at its horizontal distance, onto q; zero for a
// lob that has no shape. time (when given) receives the lob's time value.
vector3d solve_lob(const vector3d& s, const vector3d& p, const vector3d& q, float* time);
// A point spread about the centre by the extents (times 1 + a random factor for a hiding place),
// pulled back to a surface in the way.
vector3d random_point_near(const vector3d& centre, float spread, const vector3d& extents);
vector3d hidey_point(const vector3d& centre, float spread, const vector3d& extents);

}  // namespace zv
