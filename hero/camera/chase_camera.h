#pragma once
// chase_camera: the camera that follows a player's hero. Each frame it moves its target point after
// the hero, advances its mode records, blends after a mode change, places itself by its mode, keeps
// the view line clear of the world and of camera boxes, and adds shakes and jolts.
//
// Rules of the room:
// - The effective mode is the override mode while the override is active, else the set mode.
// - Every mode setter performs the mode switch: during a running blend the new blend starts from
//   a snapshot of the blended state (the BLEND record).
// - Entities kept across frames (the mode entity) are handles, checked each frame; a gone entity
//   ends its mode as a null entity would have refused it.
// - The jolt's settle factor is at most 1, a shake period of 0 or less is refused and a kick lasts
//   at least min_kick_time, so no offset overshoots and nothing divides by zero.
// - The camera asks its target's hero locomotion through chase_camera_hero; without one it skips
//   the bounds clamps and the vertigo condition.
// - Camera tracks are the world's path graphs with a camera_track block; the camera keeps the one
//   it rides and its edge for the level, the graphs outliving it.
// - Segment queries use filter 17 from the camera's primary region. Main thread only.

#include <cstdint>

#include "core/math/po.h"
#include "core/math/quaternion.h"
#include "core/math/vector3d.h"
#include "entity/base/entity_handle.h"
#include "hero/locomotion/ramps.h"
#include "visual/camera/cameras.h"

namespace zv {

class path_edge;
class path_graph;

enum class chase_camera_mode : int32_t {
  NORMAL = 0, FIXED_POS, FIXED_DIR, FIXED_FOCUS, BE_SEEN, LOCKON, SEE_ME, FREE_LOOK, TRACK, AXIS, UNSET, BLEND,
};
inline constexpr int chase_camera_mode_count = 12;

// Bits the hero's control processing ORs in each frame; the camera clears the word at frame end.
enum camera_situation : uint32_t {
  SITUATION_FLOOR = 0x1,
  SITUATION_WALL = 0x2,
  SITUATION_CEILING = 0x4,
  SITUATION_AXIS_BLEND = 0x100,
  SITUATION_KEEP_SPINE_HEIGHT = 0x1000,
};

// What the camera asks of its target's hero locomotion.
class chase_camera_hero {
public:
  virtual ~chase_camera_hero() = default;
  virtual bool inside_camera_bounds(const vector3d& p) = 0;
  virtual vector3d clamp_to_camera_bounds(const vector3d& p) = 0;
  virtual bool in_crawl_mode() = 0;
  virtual bool is_attached() = 0;
  virtual bool is_crawling() = 0;
  virtual bool is_grapple_zipping() = 0;
  // Holds the hero's steering as the camera stands (a camera leaving its track).
  virtual void set_lock_camera(bool) {}
};

struct camera_mode_record {
  int32_t mode = 0;
  bool collide = true;
  bool shake = true;
  value_ramp xz_distance{1.0f, 0.0f, 1.0f, 0.0f};
  value_ramp y_distance{1.0f, 0.0f, 1.0f, 0.0f};
  angle_ramp heading;
  vector3d focus_offset{0.0f, 0.0f, 0.0f};
};

class chase_camera : public zelvan_camera {
public:
  static constexpr float min_kick_time = 0.001f;

  // The hero locomotion of a target, or null; the hero subsystem installs the lookup.
  static inline chase_camera_hero* (*hero_of)(entity* target) = nullptr;

  chase_camera(const entity_id& identity, entity* target);
  ~chase_camera() override;

  void frame_advance(float dt) override;

  chase_camera_mode effective_mode() const { return override_active ? override_mode : mode; }

  // --- Mode setters ----------------------------------------------------------------------------
  void set_situation(uint32_t bits);
  void set_mode_normal(float blend, bool keep_relock);
  void set_mode_axis(float blend, const vector3d& direction, const vector3d& point, float focus_shift, float shift,
                     float distance);
  void update_axis_mode(float seconds, float focus_shift, float shift, float distance);
  void set_mode_fixed_pos(const vector3d& position, float seconds);
  void set_mode_fixed_dir(const vector3d& position, vector3d direction, float seconds);
  void set_mode_fixed_orientation(const vector3d& position, const quaternion& q, float seconds);
  void set_mode_fixed_focus(const vector3d& point, float distance, float seconds);
  void set_mode_be_seen(entity* e, float distance, float max_angle, float blend, bool relative);
  void set_mode_lockon(entity* e, float distance, float max_angle, float blend, bool relative);
  void set_mode_see_me(entity* e, float distance);
  void clear_mode_override(float) { override_active = false; }
  // Placed behind the target at once (NORMAL only).
  void snap_behind_hero();
  void set_vertigo(bool on);
  void suspend_vertigo(bool on) { vertigo_suspended = on; }

  // --- The special modes' frame work (special_modes.cpp) -----------------------------------------
  // Placements: each sets the camera's position (FIXED_FOCUS only turns it) and the orientation it
  // turns toward; the fixed modes leave the NORMAL heading looking their way.
  void update_fixed_pos(float dt);
  void update_fixed_dir(float dt);
  void update_fixed_focus(float dt);
  void update_see_me(float dt);
  void update_free_look(float dt);
  // The free look from the hero's head, its angles from 0; the time is not used.
  void start_free_look(float seconds);
  // Record updates run by blend_state for the set mode: the heading and distances its orbit
  // placement uses. False when the mode gave up this frame (BE_SEEN behind the hero, or its
  // entity gone) and NORMAL took over.
  bool update_be_seen_record(float dt);
  bool update_lockon_record(float dt);
  void update_axis_record(float dt);
  bool update_mode_record(camera_mode_record& r, float dt);

  // --- Camera tracks (track_mode.cpp) --------------------------------------------------------------
  // A point on the track: its arc position on the edge, the polyline stretch last used, and how far
  // its squared distance from the target misses the wanted one (weighted by how far it is from
  // the camera).
  struct track_sample {
    float arc = 0.0f;
    int32_t segment = 0;
    float error = 0.0f;
  };
  // TRACK on the track (its first edge unless the camera holds one of the track's edges), its
  // distances jumping to the track's; forced tracks never detach by distance.
  void set_mode_track(float blend, path_graph* new_track, bool forced);
  // The nearest point of the track within its attach distance of the camera whose distance from
  // the target lies inside the detach band; false (nothing changed) for none or a special track.
  bool attach_to_nearest_track(path_graph* candidate);
  // Slides the track point along the track; false after a detach.
  bool follow_track();
  track_sample solve_track_position(path_edge* edge, const track_sample& a, const track_sample& b);
  float track_sample_error(const vector3d& point);
  // Track points weighed by the last follow_track (the samples, the solve's middles, the edges
  // tried at an end).
  int32_t track_evaluations = 0;
  // The TRACK record by the track point; a detach hands over to NORMAL over 0.2 s.
  void update_track_record(float dt);

  // --- Shake and jolt ----------------------------------------------------------------------------
  void jolt(float strength, int32_t count, float decay);
  void shake(float seconds, float period, float variation, float amplitude);
  // Starts a shake that falls off with this camera's distance from point; nothing at or beyond radius.
  void shake_from(const vector3d& point, float reach, float amplitude, float duration);
  // Adds the running shake and jolt to position; false always.
  bool apply_shake_and_jolt(float dt, vector3d& position);

  // --- View collision ------------------------------------------------------------------------------
  // Corrects the wanted position p so the view from the focus stays clear; sets camera_blocked.
  bool collide(vector3d& p);
  // Queries this frame's collision made (line and side probes).
  int32_t collision_queries = 0;

  // --- Steps of the frame (public for the locomotion's snap and for tests) -----------------------
  void update_normal();
  void update_orbit();
  void aim_along(const vector3d& direction);
  void blend_state(float dt);
  void finish_frame(float dt);

  // --- State ---------------------------------------------------------------------------------------
  chase_camera* owner = this;
  chase_camera_mode mode = chase_camera_mode::UNSET;
  chase_camera_mode previous_mode = chase_camera_mode::UNSET;
  float blend_rate = 0.0f;
  float blend_left = 0.0f;
  bool override_active = false;
  chase_camera_mode override_mode = chase_camera_mode::FREE_LOOK;
  uint32_t situation = SITUATION_FLOOR;

  camera_mode_record state;
  camera_mode_record records[chase_camera_mode_count];
  camera_mode_record& record(chase_camera_mode m) { return records[static_cast<int>(m)]; }

  vector3d target_interpolation{0.5f, 0.25f, 0.5f};
  vector3d target_point{0.0f, 0.0f, 0.0f};
  vector3d desired_position{0.0f, 0.0f, 0.0f};
  vector3d focus_point{0.0f, 0.0f, 0.0f};
  float focus_distance = 0.0f;
  float distance = 0.0f;
  float elevation = 0.0f;
  vector3d camera_offset{0.0f, -0.0625f, 0.0f};
  quaternion target_orientation{1.0f, 0.0f, 0.0f, 0.0f};
  quaternion previous_orientation{1.0f, 0.0f, 0.0f, 0.0f};
  quaternion orientation{1.0f, 0.0f, 0.0f, 0.0f};

  bool fixed_first_frame = false;
  vector3d fixed_velocity{0.0f, 0.0f, 0.0f};
  float fixed_time_left = 0.0f;
  float fixed_time_total = 0.0f;
  quaternion fixed_start_orientation{1.0f, 0.0f, 0.0f, 0.0f};
  quaternion fixed_orientation{1.0f, 0.0f, 0.0f, 0.0f};
  float fixed_focus_distance = 0.0f;
  vector3d fixed_focus_point{0.0f, 0.0f, 0.0f};

  entity_handle mode_entity;
  float mode_distance = 2.0f;
  float mode_max_angle = 3.14159265f;
  float mode_return_blend = 0.2f;
  bool relock_pending = false;
  bool target_is_relative = false;

  bool vertigo_enabled = false;
  bool vertigo_suspended = false;

  vector3d axis_direction{0.0f, 1.0f, 0.0f};
  vector3d axis_point{0.0f, 0.0f, 0.0f};
  float axis_shift_target = 5.0f;
  float axis_distance_target = 5.0f;
  value_ramp axis_focus_shift{1.0f, 0.0f, 1.0f, 0.0f};

  bool held_direction_valid = false;
  path_graph* track = nullptr;  // the world's, kept for the level
  path_edge* track_edge = nullptr;
  float track_position = 0.0f;
  int32_t track_segment = 0;
  float track_error = 0.0f;
  float track_distance = 0.0f;
  float track_distance2 = 0.0f;
  bool track_forced = false;
  vector3d held_direction{0.0f, 0.0f, 1.0f};
  float hold_timer = 0.0f;

  // The free look: the frame it started in, the look angles and the camera's lagging ones, and the
  // direction the hero aims along.
  po look_frame;
  float look_pitch = 0.0f, look_yaw = 0.0f, lag_pitch = 0.0f, lag_yaw = 0.0f;
  vector3d look_forward{0.0f, 0.0f, 1.0f};
  vector3d look_direction{0.0f, 0.0f, 1.0f};

  bool camera_blocked = false;
  bool ventcam = true;
  bool hero_alpha = true;

  float shake_amplitude2 = 0.0f;
  float shake_period = 0.0f;
  float shake_period_var = 0.0f;
  float shake_time_left = 0.0f;
  float kick_left = 0.0f;
  float kick_half = 0.0f;
  vector3d kick_velocity{0.0f, 0.0f, 0.0f};
  vector3d shake_offset{0.0f, 0.0f, 0.0f};
  float kicks_total = 0.0f;
  float kicks_left = 0.0f;

  float jolt_decay = 0.7f;
  float jolt_up_end = 0.12f;
  float jolt_down_end = 0.045f;
  float jolt_duration = 0.15f;
  float jolt_timer = 0.0f;
  vector3d jolt_offset{0.0f, 0.0f, 0.0f};
  int32_t jolt_count = -1;
  float jolt_up_speed = 5.5f;
  float jolt_down_speed = 4.0f;
  float hero_alpha_limit = 1.0f;

private:
  void set_mode(chase_camera_mode new_mode);
  void set_blend_time(float t);
  // The heading the camera itself looks along.
  float own_heading();
  // Starts r's heading at the state's heading and turns it to the camera's own over time.
  void turn_to_own_heading(camera_mode_record& r, float seconds);
  void place(const vector3d& position);
  // The camera's position only, its rows kept.
  void place_at(const vector3d& position);
  void first_person_view();
  void vertigo_step(float dt);
  chase_camera_hero* hero();
  // The segment from a to a + offset, stopped 0.025 off a wall it hits.
  vector3d guarded_offset(const vector3d& a, const vector3d& offset);
};

// The entity as a chase camera, or null.
chase_camera* as_chase_camera(entity* e);
// The first player's chase camera, or null.
chase_camera* world_chase_camera();
void jolt_cam(float strength, int32_t count, float decay);
void shake_cam(const vector3d& point, float radius, float amplitude, float duration);

}  // namespace zv
