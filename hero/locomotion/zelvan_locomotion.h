#pragma once
// zelvan_locomotion: the player hero's movement, locomotion kind 6 (type "zelvan"). Instead of
// following paths it runs the hero's mode machine (run, crawl, swing, zip, fall, jump, vehicle,
// hang), reads the player's controls, keeps the web lines and the movement tuning.
//
// Rules of the room:
// - Made by the AI file's "locomotion:" block with type zelvan (keys lower-cased by the reader);
//   a later block of the same type keeps the object. The AI owns it.
// - Each AI frame: frame_advance (controls, the goal and camera looked up), then the base step,
//   which runs update_modes: the housekeeping, a pending request, the current mode's exit check,
//   the mode's update, the control processing. Only the mode code changes current_mode, always
//   through previous_mode = current_mode first.
// - What the hero adds to the world (web lines, strands) is the world's: the locomotion keeps
//   handles and removes what is still there when it goes. The camera is kept as a handle too.
// - The control processing (stick, buttons, camera steering) is another topic's: it reaches the
//   object through control_hooks(); with no hooks installed the stick fields stay as they are set.
// - RUN lives in run_mode.cpp, FALL and JUMP in air_modes.cpp, CRAWL in crawl_mode.cpp and its
//   corner moves in crawl_corners.cpp, SWING in swing_mode.cpp, ZIP in zip_mode.cpp, HANG in
//   hang_mode.cpp and VEHICLE (the glider ride) in glider_ride.cpp; the anchor search in
//   web_anchor.cpp and the web strands in web_strands.cpp.
// - Main thread only.

#include <cstdint>

#include "ai/locomotion/locomotion.h"
#include "core/base/memory.h"
#include "core/base/pooled_string.h"
#include "core/math/po.h"
#include "core/math/vector3d.h"
#include "entity/base/entity_handle.h"
#include "hero/locomotion/ramps.h"
#include "hwl/input/input_api.h"
#include "items/effect_info.h"
#include "world/collision/line_query.h"
#include "world/game/game_services.h"

namespace zv {

class ai_component;
class chunk_file;
class entity;
class hero_goal_link;
class level_region_entry;
class material;
class physical_interface;
class ui_widget;
class zelvan_locomotion;

// AUTO is only ever a request (choose by the surroundings) and the state between the goal's
// activation and the first choice.
enum class zelvan_mode : int32_t { UNSET = -1, AUTO = 0, RUN = 1, CRAWL = 2, SWING = 3, ZIP = 4, FALL = 5, JUMP = 6, VEHICLE = 7, HANG = 8 };

// The surface classes by the y of a unit normal or up axis: above floor_y a floor, below
// ceiling_y a ceiling, otherwise (both bounds included) a wall.
inline constexpr float floor_y = 0.634765625f;
inline constexpr float ceiling_y = -0.830078125f;
inline bool is_floor_y(float y) { return y > floor_y; }
inline bool is_ceiling_y(float y) { return y < ceiling_y; }
inline bool is_wall_y(float y) { return y >= ceiling_y && y <= floor_y; }

// The analog records the hero reads his sticks through.
using analog_control = axis_deadband;

// What the control processing does for the locomotion each frame. Null entries do nothing.
struct zelvan_control_hooks {
  void (*configure_controls)(zelvan_locomotion& loco) = nullptr;
  void (*update_camera_heading)(zelvan_locomotion& loco) = nullptr;
  void (*read_move_input)(zelvan_locomotion& loco, float dt) = nullptr;
  void (*process_controls)(zelvan_locomotion& loco, float dt) = nullptr;
  void (*autocorrect_camera)(zelvan_locomotion& loco, float time, bool from_hero) = nullptr;
};
zelvan_control_hooks& control_hooks();

// Where a landing's camera jolt goes: the first player's chase camera unless a test replaces it.
using landing_jolt_hook = void (*)(float strength, int32_t count, float decay);
landing_jolt_hook& landing_jolt();

// The crawl's corner move as the camera control sees it: whether one runs and whether it is an
// outer corner. The hero locomotion installs the query (install_hero_locomotion); with none no
// corner move runs.
struct crawl_corner_state {
  bool running = false;
  bool outer = false;
};
using crawl_corner_query = crawl_corner_state (*)(const zelvan_locomotion& loco);
crawl_corner_query& crawl_corner();

// One web strand: its polytube in the world and the record of its kind (loose, yank or tie) that
// moves and fades it. The target is a handle: a strand whose target is gone fades.
struct web_strand {
  static constexpr int max_points = 8;
  entity_handle tube;
  int32_t points = 0;
  float fade_rate = 1.0f;
  float time_left = 0.0f, total_time = 1.0f;
  float start_alpha = 255.0f;  // loose: the alpha of the line let go
  int32_t joints = 0;          // loose: the joints that turn, last first
  float joint_rates[max_points] = {};
  vector3d joint_axes[max_points] = {};
  int32_t param = 0;  // yank: the caller's value
  vector3d end_offset{0.0f, 1.0f, 0.0f};
  entity_handle target;
  uint8_t track_target = 0;
  vector3d far_end{0.0f, 0.0f, 0.0f};
  float spacing = 0.2f;
  float length = 0.0f;
  uint8_t counting = 1, attached = 0;
  float jitter_time = 0.0f;  // tie: the quiver of the inner points
  vector3d point_velocities[max_points] = {};
  vector3d point_offsets[max_points] = {};
  float point_weights[max_points] = {};
  float tension = 0.0f;
  uint8_t active = 0, right_hand = 1;
};

// The settings of the web splatter effect the web lines leave on what they hit.
struct splatter_settings {
  const char* name = "fx\\zlvywebsplatter";
  float lifetime = 5.0f;
  float fade = 0.25f;
  float scale_variance = 0.33f;
  int32_t cache_size = 10;
};

class zelvan_locomotion : public locomotion {
public:
  explicit zelvan_locomotion(ai_component* owning_ai);
  ~zelvan_locomotion() override;

  // The engine's maker for the kinds table.
  static locomotion* make(ai_component* owner) { return new zelvan_locomotion(owner); }
  // The hero locomotion of the entity's AI; null for no entity, no AI or another kind.
  static zelvan_locomotion* of(entity* hero);

  // --- The base's operations --------------------------------------------------------------------
  // A fresh hero locomotion for new_owner with the base's settings and copy_tuning_from's values.
  locomotion* clone(ai_component* new_owner) const override;
  void handle_chunk(chunk_file& file, const pooled_string& key) override;
  // In HANG the turn is about the hang point at the hero's height; elsewhere the base's.
  void rotate_yaw(float angle) override;
  bool frame_advance(float dt) override;
  bool kind_step(float dt) override { return update_modes(dt); }
  bool is_on_wall() const override { return in_special_move != 0; }
  bool set_num(const packed_name& name, float value) override;
  bool get_num(const packed_name& name, float& out) override;

  // The values a clone copies: the ride times, adv_glider_controls and allow_swing_lockon.
  void copy_tuning_from(const zelvan_locomotion& other);
  // Exactly one of the two entities moved (their last po off the identity), or, both moved, their
  // relative last po moved. Null stands for the level's geometry, which never moves.
  static bool last_po_differs(entity* a, entity* b);

  // --- Tuning helpers ---------------------------------------------------------------------------
  bool inside_play_area(const vector3d& p) const;
  // Past a side of the play area in x or z and facing further out across it.
  bool heading_out_of_play_area(const vector3d& p, const vector3d& facing) const;
  void clamp_to_play_area(vector3d* p) const;
  bool inside_camera_bounds(const vector3d& p) const;
  void clamp_to_camera_bounds(vector3d* p) const;
  void set_lock_camera(bool on);
  void set_max_swing_length_mod(float v);

  // --- Mode and state predicates ----------------------------------------------------------------
  bool is_falling() const { return current_mode == zelvan_mode::FALL; }
  bool is_jumping() const { return current_mode == zelvan_mode::JUMP; }
  bool is_running() const;
  bool is_swinging() const { return current_mode == zelvan_mode::SWING || riding_helicopter_as_rider(); }
  bool is_zipping() const { return current_mode == zelvan_mode::ZIP || riding_helicopter_as_rider(); }
  bool is_hanging() const { return current_mode == zelvan_mode::HANG || riding_helicopter_as_rider(); }
  bool is_on_ground() const;
  bool is_on_ceiling() const;
  bool is_on_surface_wall() const;
  bool is_crawling() const { return current_mode == zelvan_mode::CRAWL; }
  bool is_grapple_zipping() const { return current_mode == zelvan_mode::ZIP && zip_kind > 5; }
  bool is_attached() const { return in_special_move != 0; }

  // --- The mode machine -------------------------------------------------------------------------
  bool update_modes(float dt);
  void set_desired_mode(zelvan_mode mode, bool force);
  void set_desired_mode_oriented(zelvan_mode mode, const vector3d& facing, const vector3d& up, bool force);
  void apply_desired_mode(float dt);
  // The probes of the CRAWL, ZIP and HANG requests: a surface that takes crawling and webs
  // within reach (4 units below along desired_up; zip_length + 1 along it; straight up from 0.3
  // ahead, and a ceiling).
  bool crawl_request_surface(line_query& probe);
  bool zip_request_surface(line_query& probe);
  bool hang_request_ceiling(line_query& probe);
  // The probe (its query run here) hits a surface that takes crawling.
  static bool crawlable_hit(line_query& probe);
  void activate_modes();
  void deactivate_modes();
  // The hero upright: his facing (or, looking straight up or down, his up) with world up.
  void stand_upright();
  // The launch line, said with a chance of 0.35 when the hero's voice is quiet.
  void say_launch();

  // --- Run mode ---------------------------------------------------------------------------------
  void transition_from_run(float dt);
  bool update_run(float dt);
  float update_turning(float dt);

  // --- The other modes (crawl_mode, swing_mode, zip_mode, air_modes, glider_ride, hang_mode.cpp) -
  void transition_from_crawl(float dt);
  void transition_from_swing(float dt);
  void transition_from_zip(float dt);
  void transition_from_fall(float dt);
  void transition_from_jump(float dt);
  void transition_from_vehicle(float dt);
  void transition_from_hang(float dt);
  void update_crawl(float dt);
  void update_swing(float dt);
  void update_zip(float dt);
  void update_fall(float dt);
  void update_jump(float dt);
  void update_vehicle(float dt);
  void update_hang(float dt);
  // --- Jump and fall (air_modes.cpp) --------------------------------------------------------------
  // Leaves the ground: vy 0, the accumulators emptied, the jump impulse (up and back off a vehicle).
  void launch();
  // The airborne velocity v written with the wall contact of this frame taken off it.
  void slide_along_wall(vector3d v);
  // The landing's sound, camera jolt and vibration by drop height; answers the drop.
  float land_from_air();
  // The hang and zip rules shared by both exit checks; true when one fired.
  bool air_hang_or_zip();
  // The swing start from the air (rising: after the double jump FALL_TO_SWING).
  void air_swing_start(bool rising_unflipped);
  // A grab onto the probe's surface: placed on it, crawl physics, mode CRAWL.
  void air_grab(const line_query& probe, const vector3d& facing);
  // The boundary swing: past a side of the play area and facing out across it, the hero is turned
  // back and thrown into a swing (TURNAROUND); true when it started one.
  bool check_bounds_swing();
  // --- The vehicle mount from the air (air_modes.cpp) -----------------------------------------------
  // The candidate is a free vehicle the hero may land on: not himself, drivable, unlinked, alive,
  // visible and standing, with a usable seat in the hero's vehicle table under its name (and the
  // name of what it rides), not hit by the hero this frame; with the near test also strictly
  // within 2.0 across and between 0 and 2.0 below him.
  bool vehicle_in_reach(ai_component* candidate, bool near_test);
  // With JUMP held while falling and the suck-in tuned: the pull toward the nearest free vehicle
  // below within vehicle_suckin_radius, zero within 2.0 of it (the mount takes over) or without one.
  vector3d vehicle_suckin_velocity(float dt);
  // The mount rule of both exit checks: the first free vehicle in reach is mounted; true when the
  // hero rides it.
  bool air_vehicle_mount();
  // While riding: the ridden AI complains (ON_HEAD) each time on_head_timer runs out, then the
  // timer is drawn again (on_head_interval, give or take 1 s). The common start of the ride.
  void update_on_head(float dt);
  // The web anchor for a zip or hang into surface_probe, with zip_kind: a caller's probe, a
  // ceiling, straight up along the hero, ahead of a running hero or, crawling, ahead, over the edge
  // ahead or back under it (web_attached set for an anchor on the top of that edge).
  bool find_web_anchor(bool from_button);
  // The probe's hit as a web anchor: above min_height, with 0.5 free along both tangents of the
  // surface (moved off a single near wall, refused between two); true when usable.
  bool fit_web_anchor(line_query& probe);
  // Queries 0.5 (r) each way along the axis from the point: both clear, true with no move; one
  // side hit, true with the move that frees r from it; both hit, false.
  static bool clear_along_axis(const vector3d& point, const vector3d& axis, float r, level_region_entry* region,
                               vector3d& displacement);
  // --- The zip attack (zip_mode.cpp) ----------------------------------------------------------------
  // While flying: started by the goal's web button when he can pay zip_line_attack_cost under the
  // cost factor (the begin hook), then every enemy within 2.0 that his eye sees is struck once per
  // flight for zip_line_damage (heavy hit, style bonus, IMPACT on the victim).
  void zip_attack();
  // Ends a running zip attack: landed on the ground, the land hook with the ground under him (3
  // down his up axis), else the cancel hook. Nothing when none runs.
  void cancel_zip_attack(bool landed = false);
  static constexpr float zip_attack_radius = 2.0f;
  static constexpr int32_t zip_attack_style_bonus = 52;  // "Zip Line Smackdown"
  // --- Hang (hang_mode.cpp) ----------------------------------------------------------------------
  // The hang sound stopped when it still plays; hang_sound 0.
  void stop_hang_sound();
  // The web line from the anchor to the hand that holds it, shown in the hero's region.
  void draw_web_to_hand(const vector3d& anchor);
  // The web shot at the probe's hit: paid, sounded, splattered; web_attached_2 set.
  void shoot_web(line_query& anchor);
  // Out of the hang standing on the floor below: HANG_TO_IDLE, gravity back, zip_stage 3.
  void hang_stand_down();

  // --- Steering helpers the modes share ---------------------------------------------------------
  // The hero's heading (atan2 of his facing's x and z), in [0, 2pi).
  float get_heading();
  // The turn from the heading to the camera-relative stick direction, in (-pi, pi]; 0 centred.
  float get_stick_turn_angle();
  // The player's settings: character-relative steering (or the first-person bonus).
  bool char_rel_movement() const;
  bool crawl_char_rel_movement() const;

  // --- Links ------------------------------------------------------------------------------------
  entity* camera_entity() const { return camera.get(); }
  void set_camera(entity* c) { camera = entity_handle(c); }
  hero_goal_link* goal() const { return hero_goal; }
  physical_interface* physics() const;
  bool rides_vehicle() const;
  bool on_floor() const;
  bool grapple_linked() const;
  bool carries_anything() const;
  bool carries_heavy() const;
  // Plays the animation on the slot through the AI; false when the hero has none of that name.
  bool play(const char* name, int slot, uint32_t flags);
  void kill(int slot);
  bool finished(int slot) const;
  // The three force accumulators of the physical interface emptied (nothing for null).
  static void zero_forces(physical_interface* p);
  // Stops slots 2, 9 and 3 and clears the turn and start flags.
  void reset_move_anims();
  void rewind_idle();

  // --- Web visuals ------------------------------------------------------------------------------
  entity_handle web_line;
  splatter_settings web_splatter;
  web_strand loose_strands[4];
  web_strand yank_strands[4];
  web_strand tie_strands[4];
  int32_t loose_strand_next = 0, yank_strand_next = 0, tie_strand_next = 0;
  entity_handle web_line_2;
  material* web_material = nullptr;  // owned

  // --- Control input ----------------------------------------------------------------------------
  analog_control move_stick_x, move_stick_y, cam_stick_x, cam_stick_y;
  float prev_stick_y = 0.0f, stick_y = 0.0f, prev_stick_x = 0.0f, stick_x = 0.0f;
  float prev_camera_heading = 0.0f, camera_heading = 0.0f;
  float prev_stick_magnitude = 0.0f, stick_magnitude = 0.0f;
  float prev_stick_angle = 0.0f, stick_angle = 0.0f;
  uint8_t was_running = 0, running = 0;
  float move_time = 0.0f;
  axis_button jump_button, zip_button, web_modifier_button, swing_button, crouch_button, swing_alt_button;
  axis_button glider_up_button, glider_down_button;
  uint8_t controls_suspended = 0;
  // Set while an action that owns the hero's body runs (the hit-switch action sets it at its start
  // and clears it at its stop, through the hero services).
  uint8_t action_flag = 0;
  uint8_t lock_controls = 0;
  uint8_t jump_disabled = 0;
  uint8_t crawl_reverse = 0, stick_x_reverse = 0, stick_reverse_toggle = 0;
  uint8_t lock_camera = 0;
  float locked_stick_angle = 0.0f;
  uint8_t jump_pressed = 0, zip_pressed = 0;
  float control_grace_timer = 0.0f;
  int32_t control_config = 0;
  uint8_t control_settings_seen[6] = {0, 0, 0, 0, 0, 0};
  uint8_t classic_override = 0;
  uint8_t classic_controls = 0;  // CLASSIC_CONTROLS as it applies to this hero

  // --- Mode machine -----------------------------------------------------------------------------
  zelvan_mode previous_mode = zelvan_mode::UNSET, current_mode = zelvan_mode::UNSET;
  zelvan_mode desired_mode = zelvan_mode::RUN;
  vector3d desired_up{0.0f, 1.0f, 0.0f}, desired_facing{0.0f, 0.0f, 1.0f};
  uint8_t force_desired_mode = 0;
  uint8_t zip_started = 0;
  line_query* zip_query_override = nullptr;
  zelvan_mode last_capsule_mode = zelvan_mode::AUTO;
  uint8_t in_special_move = 0;
  float gravity_mod = 6.0f;
  float fall_peak_height = -5000.0f;
  int32_t hang_sound = 0;
  uint8_t restore_camera_on_dismount = 0;

  // --- Probes and anchors -----------------------------------------------------------------------
  line_query surface_probe;
  line_query hang_probe;
  float zip_turn_rate = 0.0f;
  vector3d zip_last_position{0.0f, 0.0f, 0.0f};
  float hang_web_length = 0.0f;  // how far the hero can still climb to the hang point
  int32_t zip_kind = 0, zip_stage = 0;
  uint8_t web_attached = 0, web_attached_2 = 0;
  po web_hand_po = identity_po;
  vector3d web_anchor_up{0.0f, 1.0f, 0.0f};

  // --- Tuning -----------------------------------------------------------------------------------
  float crawl_transition_time = 0.25f;
  float min_height = -10000.0f, max_height = 10000.0f;
  float min_x = -10000.0f, max_x = 10000.0f, min_z = -10000.0f, max_z = 10000.0f;
  float camera_bound_dist = 20.0f;
  float jump_force = 20.0f, double_jump_force = 15.0f;
  float swing_break_force = 25.0f, swing_break_double_jump_force = 15.0f, swing_break_momentum_force = 20.0f;
  float jump_xz_move_speed = 7.5f, double_jump_xz_move_speed = 12.5f;
  // Scales of jump_force, double_jump_force, jump_xz_move_speed and double_jump_xz_move_speed,
  // written by the other playable characters' goals.
  float jump_force_scales[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  uint8_t disable_zip = 0, disable_crawl = 0, disable_cosmetic_zip = 1, disable_swing = 0, disable_hang = 0;
  float swing_length = 20.0f, zip_length = 40.0f, grapple_zip_length = 20.0f;
  float max_swing_length_mod = 3.0f, swing_length_mod = 1.0f;
  float max_gravity_mod = 6.0f, gravity_mod_speed = 3.0f, gravity_vel_cap = -1000.0f;
  float combat_camera_check_radius = 20.0f;
  float vehicle_suckin_radius = -1.0f, vehicle_suckin_vel = 2.0f;
  uint8_t adv_glider_controls = 0;
  float grelk_glider_ride_time = 5.0f, grelk_glider_ride_time_var = 2.0f;
  float glider_ride_time = -1.0f, glider_ride_time_var = 0.0f;
  float winged_ride_time = -1.0f, winged_ride_time_var = 0.0f;
  float ride_time = -1.0f, ride_time_var = 0.0f;
  uint8_t grelk_force_throw = 0;
  float max_glider_heat = 100.0f, glider_cool_speed = 15.0f, gun_heat_speed = 35.0f, bomb_heat = 15.0f;
  float blade_heat = 10.0f, turbo_heat_speed = 20.0f;
  int32_t zip_line_damage = 20;
  float zip_line_attack_cost = 10.0f;
  uint8_t allow_swing_lockon = 1;

  // --- Camera -----------------------------------------------------------------------------------
  float swing_camera_xz = 2.49f;
  value_ramp camera_xz{3.5f, 0.0f, 3.5f, 0.0f};
  float floor_camera_xz = 3.5f, combat_camera_xz = 5.0f;
  float wall_camera_xz = 2.33f, ceiling_camera_xz = 1.0f, falling_camera_y = 4.0f, swing_camera_y = 0.49f;
  value_ramp camera_y{0.6f, 0.0f, 0.6f, 0.0f};
  float combat_camera_y = 1.75f, floor_camera_y = 0.6f, wall_camera_y = 0.0f, ceiling_camera_y = 4.4f;
  uint8_t combat_camera = 0;
  float combat_hold_time = 0.0f, combat_check_time = 0.0f;
  int32_t camera_track_mode = 1;
  const char* camera_track_name = nullptr;
  uint8_t vent_camera_enabled = 1;
  uint8_t first_frame_autocorrect = 1;
  uint8_t autocorrect_pending = 0, autocorrect_to_point = 0;
  vector3d autocorrect_point{0.0f, 0.0f, 0.0f};
  uint8_t auto_camera_enabled = 1;
  float camera_note_time = 0.0f;
  float zip_stuck_timer = 0.0f;

  // --- RUN --------------------------------------------------------------------------------------
  uint8_t run_anim_playing = 0, run_start_playing = 0, stop_anim_playing = 0;
  uint8_t turn_180_active = 0, turn_180_standing = 0;
  uint8_t landed_running = 0;
  float no_floor_time = 0.0f;
  uint8_t crouch_entered = 0, crouch_released = 0;
  float crouch_hold_time = 0.4f;
  uint8_t vault_active = 0;
  float obstacle_time = 0.0f;
  uint8_t obstacle_is_ledge = 0;
  float wall_push_time = 0.0f;
  uint8_t jump_from_run_anim_live = 0;
  // Set once a character-relative about-turn was made; cleared when the stick is released. Kept
  // per hero, so that two players do not latch each other.
  uint8_t turn_latch = 0;

  // --- The other modes: the fields the machine and run mode touch too ---------------------------
  uint8_t ceiling_drop = 0, crawl_tight = 0, crawl_flag_one = 1;
  vector3d last_floor_normal{0.0f, 0.0f, 0.0f};
  uint8_t right_side = 1, hold_during_launch = 0, idle_launch = 0, keep_swing_speed = 0, last_swing_fast = 0;
  uint8_t bounds_swing_active = 0;
  int32_t swing_count = -1;
  float swing_phase = 4096.0f;
  float swing_climb_input = 0.0f, swing_turn_input = 0.0f;
  float swing_radius = 0.0f, swing_heading = 0.0f;
  float swing_climb_rate = 17.5f, swing_turn_rate = 1.0471976f;
  float swing_steer_sign = 1.0f;
  uint8_t swing_launch_pending = 0;
  uint8_t from_swing_break = 0, jump_flipped = 0, jump_launch_voiced = 0;
  uint8_t dragon_punch_request = 0, dragon_kick_request = 0, attack_fall = 0, vehicle_exit_airborne = 0;
  float medium_landing_height = 15.0f, hard_landing_height = 40.0f;
  // The jump's own: the takeoff waits for its animation, the swing break's launch force (its x and
  // z decay in the air), the vertical velocity of the previous update (-1 after each launch).
  uint8_t takeoff_pending = 0, swing_break_flip_pending = 0;
  vector3d swing_break_momentum{0.0f, 0.0f, 0.0f};
  float last_vertical_velocity = 0.0f;
  float on_head_timer = 0.0f, on_head_interval = 2.0f;
  // What a grab onto a wall or ceiling from the air hands the crawl: its facing, on a ceiling.
  vector3d crawl_facing{0.0f, 0.0f, 1.0f};
  uint8_t crawl_on_ceiling = 0;
  uint8_t zip_attack_active = 0;
  // Who the running flight's zip attack struck (emptied when each flight starts), and the search's
  // list kept between frames.
  node_vector<entity_handle> zip_attack_victims;
  node_vector<ai_component*> zip_attack_found;
  node_vector<entity_handle> zip_attack_pending;  // the found, as handles: a hit may destroy others
  uint8_t vehicle_overlay_active = 0;
  float glider_heat = 0.0f;
  vector3d last_valid_position{0.0f, 0.0f, 0.0f};
  uint8_t valid_position_pending = 1;

  // --- CRAWL, its corners and the late bone pass (crawl_*.cpp, bone_adjust.cpp) ----------------
  // A timed slide toward the surface_probe hit while slot 9 plays a crawl transition: to distance
  // from the hit across the surface (along its normal, or against it), turning to face it or by
  // 45 degrees to a side, over the first quarter of the animation.
  void start_surface_slide(float distance, bool use_normal, bool face_normal, bool turn_left, bool turn_right);
  // The concave and convex edge checks of a crawling hero with the stick deflected: a corner move
  // started, a refusal (corner_free cleared, the move past the edge taken back) or nothing.
  void check_inner_corner(float dt);
  void check_outer_corner(float dt);
  // The late pass after animation, physics and collision (bone_adjust.cpp): the terrain guard, the
  // wall push and obstacle measures the next frame's exit checks read, the first-person head.
  void adjust_bones(float dt) override;
  // The hang request the ground modes read (classic controls: the goal's flags and the zip press).
  bool hang_request_made() const;
  // Upright at the position, facing f (fixed against world up).
  void stand_upright_at(const vector3d& facing, const vector3d& position);
  uint8_t crawl_entry_crouched = 0;
  vector3d crawl_entry_facing{0.0f, 0.0f, 1.0f};
  uint8_t corner_tight = 0, corner_free = 1, corner_to_idle = 0, corner_hop_fence = 0, corner_outer = 0;
  // The crawl's special move is a corner move (set by the corner checks that start one, cleared by
  // the crawl's entry moves); the camera control asks it through crawl_corner().
  uint8_t corner_move = 0;
  uint8_t surface_lost = 0;
  vector3d slide_direction{0.0f, 0.0f, 0.0f};
  float slide_speed = 0.0f;
  vector3d slide_axis{0.0f, 1.0f, 0.0f};
  float slide_turn_rate = 0.0f;
  float slide_time = 0.0f;

  // --- Web strands and lines (web_strands.cpp) and the swing (swing_mode.cpp) ------------------
  // The line's shape taken over by the next loose strand, which curls down and fades in fade_time;
  // nothing for a hidden line.
  void start_loose_strand(entity* line, float fade_time);
  // A strand from the left hand to the target (followed with track_target) or to from, fading in
  // time; the record used.
  web_strand* start_yank_strand(entity* target, const vector3d& from, const vector3d& end_offset, int32_t param,
                                bool track_target, float time);
  // A quivering strand from a hand to the target, or to what the hero aims at.
  void start_tie_strand(entity* target, bool right_hand);
  // Lets the latest tie strand go, fading in time; nothing when it is no longer tied.
  void fade_web_line(float time);
  void update_loose_strands(float dt);
  void update_yank_strands(float dt);
  void update_tie_strands(float dt);
  // The hand member's point carried into the hero's frame, scaled there, and back.
  vector3d hand_point(const char* member, const vector3d& add = vector3d(0.0f, 0.0f, 0.0f));
  effect_info splatter_effect;
  // Lets go of the web of a SWING, ZIP or HANG (launch: flung off the swing by its break).
  void break_web(bool launch);
  // Restarts the swing toward the unit direction (the web lock target).
  void lock_on_swing(const vector3d& d);
  // The loose strand takes the swing line, which is hidden.
  void release_swing_line();
  float swing_phase_rate = 0.0f;
  float applied_swing_heading = 0.0f;
  vector3d swing_anchor{0.0f, 0.0f, 0.0f}, web_top{0.0f, 0.0f, 0.0f}, rope_dir{0.0f, 1.0f, 0.0f};
  po swing_frame = identity_po;
  float swing_amplitude = 0.0f;
  const char* swing_hand_member = nullptr;  // the hand the swing line starts at
  vector3d hand_offset{0.0f, 0.0f, 0.0f};
  float swing_line_reveal = 0.0f;

  // --- The control processing's own (hero/controls) ----------------------------------------------
  float steady_stick_time = 0.0f, steer_reference_angle = 0.0f, camera_ramp_time = 0.0f;
  uint8_t player_moved_camera = 0;
  // The automatic test mode's stick (MONKEY_MODE): the threshold of the next random action, the
  // stick's targets and this frame's random presses (+1 or -1; 0 none) of the swing and jump.
  float monkey_threshold = 0.98f, monkey_stick_x = 0.0f, monkey_stick_y = 0.0f;
  int8_t monkey_swing_press = 0, monkey_jump_press = 0;
  // The camera auto-correction: the extra time of its last call and the frames since that call (a
  // call on the very next frame only shortens the extra time).
  float autocorrect_extra = 0.0f;
  int32_t autocorrect_age = 2;
  // On a wall with the player's camera in free look: the stick's direction on screen, the camera's
  // up turned toward its right by the stick angle (its view axis when its up lies along the
  // hero's). False without free look.
  bool free_look_steer_direction(vector3d& out) const;

  // --- The steering request, the glider at rest, the forced track (run_mode.cpp, mode_machine.cpp) -
  // What the heading rules of RUN, CRAWL, FALL and JUMP ask for this frame, nothing turned yet: no
  // turn; the character-relative about-turn (yaw pi); a character-relative turn; or a
  // camera-relative turn (yaw unclamped). update_turning carries it out and the control
  // processing's get_steer_turn reports its yaw, so the two never disagree.
  enum class steer_kind : uint8_t { none, about_turn, character, camera };
  struct steer_request {
    steer_kind kind = steer_kind::none;
    float yaw = 0.0f;
  };
  steer_request steering_request(float dt);
  // While the machine rests on a kind-4 vehicle: the vehicle's own guns "l_ac" and "r_ac" get the
  // item USE signal, and with adv_glider_controls its exhaust members are hidden.
  void rest_glider_parts();
  // The name of the camera track a script forced (camera_track_name points into it).
  pooled_string camera_track_forced;

  // --- The glider ride and its heat (glider_ride.cpp, glider_status.cpp) ------------------------
  // A bomb or blade salvo of the glider: ready, or reloading with the seconds left.
  struct reload_record {
    float timer = 0.0f;
    float reload_time = 0.0f;
  };
  // Every bomb and blade salvo ready again.
  void reset_glider_reloads();
  // The heat and reload keeping of each frame (only while the status panel exists).
  void keep_glider_heat(float dt);
  // The glider rider's status panel, made once and shown; a second call keeps the first.
  void create_glider_status_widget();
  // The status panel while it is alive (the HUD may own and destroy it), else null.
  ui_widget* glider_status() const;
  // A non-positive value warns and keeps 100 (a heat fraction must divide by something).
  void set_max_glider_heat(float v);
  // The glider's launchers: one blade salvo or one bomb, when one is ready and the vehicle's goal
  // is free; the heat it costs is added. True when it went.
  bool fire_glider_blades();
  bool drop_glider_napalm();
  // The rides that are not a glider's: clinging to a rider on his glider (timed, then the forced
  // break), carried by a winged flier (sinking and wandering until near the ground), or any other
  // vehicle wandering about.
  void ride_rider_on_glider(float dt, ai_component& vehicle, ai_component& glider);
  void ride_winged(float dt, ai_component& vehicle);
  void ride_other(float dt, ai_component& vehicle);
  void on_vehicle_mount() override;
  void on_vehicle_dismount() override;
  uint8_t vehicle_just_mounted = 0, glider_returning = 0, glider_overheated = 0;
  uint8_t glider_guns_firing = 0, glider_turbo = 0, napalm_next_right = 0;
  float gun_stagger_timer = 0.0f, ride_timer = 0.0f, vehicle_airborne_time = 0.0f;
  // Kept per hero, so that two riders never steer each other's glider.
  float glider_pitch_input = 0.0f, grelk_reroute_timer = 0.0f, ride_wander_timer = 0.0f;
  vector3d bat_camera_point{0.0f, 0.0f, 0.0f};
  reload_record napalm_records[6], blade_records[8];
  node_vector<reload_record*> napalm_ready, napalm_reloading, blade_ready, blade_reloading;
  // The panel's script value: a checked handle, since the HUD's tree may go first.
  uint32_t glider_status_handle = 0;
  uint8_t glider_status_owned = 0;  // no HUD took it: the locomotion deletes it

  // --- Links ------------------------------------------------------------------------------------
  entity_handle camera;
  hero_goal_link* hero_goal = nullptr;

private:
  bool riding_helicopter_as_rider() const;
  void make_web_tubes();
  void remove_web_tubes();
  void update_capsule();
  bool action_running() const;
  bool crawl_po_from_probe(const line_query& probe);
};

}  // namespace zv
