#pragma once
// cameras: the entities whose pose is the eye of the rendered view. camera is the base (its own
// microphone, real time, the view hand-over); game_camera follows a target with a collision-aware
// orbit; quillo_camera is the scripted camera; the other kinds move as their frame updates say.
//
// Rules of the room:
// - A camera's pose is its relative po: the view looks along the z row with the y row up.
// - Every camera makes its microphone as its first child and deletes it before the entity part goes
//   (unless a script destroyed it first: the camera holds it by handle, and then has none).
// - What a camera follows or tracks is held by handle: once it has gone the camera follows
//   nothing.
// - Cameras keep real time: time mode 1 at factor 1.0, whatever the world's dilation.
// - While flag word 1 bit 20 (F1_FLAG20) is set, a camera's frame update and sync_to do nothing
//   (the game-camera kinds also forget that they were placed, so the next update snaps).
// - Segment queries against the world use query flags 17 from the named entity's region.
// - The game object advances only its current camera and the hero cameras; the other kinds move
//   only when they are advanced directly.
// - Main thread only.

#include "core/math/po.h"
#include "core/math/vector3d.h"
#include "entity/base/entity.h"

namespace zv {

class ai_interface;
class mic;

class camera : public entity {
public:
  camera(entity* parent, const entity_id& identity, entity_flavor kind);
  ~camera() override;

  bool is_a_camera() const override { return true; }
  // Places this camera exactly where other is (relative to its parent); true. Nothing while frozen.
  virtual bool sync_to(entity* other);

  // Hands the camera's pose to the geometry manager as the view.
  void apply_view();
  // The absolute z row and y row; either may be null.
  void get_view_axes(vector3d* forward, vector3d* up);

  bool frozen() const { return (flag_word1 & F1_FLAG20) != 0; }
  // The relative po of an absolute one, through the parent when there is one.
  po relative_of(const po& absolute);
  vector3d relative_position_of(const vector3d& absolute);

  typed_entity_handle<mic> microphone;  // owned
};

// Keeps a sphere of radius out of solid geometry while it moves from start by move; start itself
// when it cannot be freed in five pushes.
vector3d camera_sweep(entity& cam, const vector3d& start, float radius, vector3d move, level_region_entry* region);

class station_camera : public camera {
public:
  station_camera(entity* parent, const entity_id& identity, entity_flavor kind) : camera(parent, identity, kind) {}
  // Turns to look at the world's hero, then the entity's and the mic's steps.
  void frame_advance(float dt) override;
  bool is_a_station_camera() const override { return true; }
};

class game_camera : public camera {
public:
  game_camera(const entity_id& identity, entity* follow, entity_flavor kind);

  // The follow update: behind and above the target, kept out of walls.
  void frame_advance(float dt) override;
  bool is_a_game_camera() const override { return true; }
  bool sync_to(entity* other) override;

  bool valid = false;
  entity_handle target;
  vector3d target_position;
  float target_height = 0.0f;
  bool moved = false;
  po saved_po;
  po last_po;

protected:
  // Moves the camera toward desired around the target, then looks at look.
  void motion_step(const vector3d& look, const vector3d& desired, float dt);
  // The shared head-point orbit of the mouselook and AI cameras, at that chase distance.
  void orbit_update(float& pitch, float& yaw, float& last_distance, float chase_distance, float dt);
};

class zelvan_camera : public game_camera {
public:
  zelvan_camera(const entity_id& identity, entity* follow, entity_flavor kind) : game_camera(identity, follow, kind) {}
};

class quillo_camera : public game_camera {
public:
  static constexpr float free_priority = -1001.0f;

  quillo_camera(const entity_id& identity, entity_flavor kind);

  void frame_advance(float dt) override;
  bool is_a_quillo_camera() const override { return true; }
  void camera_set_target(const vector3d& point) override { look_target = point; }
  void camera_set_roll(float radians) override { roll = radians; }
  void camera_set_collide_with_world(bool on) override { collide_with_world = on; }
  // One step of a slide (1/speed of the remaining way); true when arrived within 0.01. Speeds below
  // 1.0 are fatal.
  bool camera_slide_to(const vector3d& position, const vector3d& look_at_point, float to_roll, float speed) override;
  bool camera_slide_to_orbit(const vector3d& centre, float orbit_radius, float azimuth, float elevation,
                             float speed) override;
  void camera_orbit(const vector3d& centre, float orbit_radius, float azimuth, float elevation) override;
  bool sync_to(entity* other) override;
  const vector3d& get_zero_vector() const override { return script_look_point; }

  vector3d look_target;
  float roll = 0.0f;
  bool collide_with_world = false;
  vector3d last_clear_position;
  float priority = free_priority;
  float return_blend = 0.0f;
  vector3d script_look_point;

private:
  vector3d orbit_point(const vector3d& centre, float orbit_radius, float azimuth, float elevation);
};

class mouselook_camera : public game_camera {
public:
  mouselook_camera(const entity_id& identity, entity* follow, entity_flavor kind) : game_camera(identity, follow, kind) {}
  void frame_advance(float dt) override;
  bool is_a_mouselook_camera() const override { return true; }
  bool sync_to(entity* other) override;

  float pitch = 0.0f, yaw = 0.0f, last_distance = 0.0f;
};

class sniper_camera : public game_camera {
public:
  sniper_camera(const entity_id& identity, entity* follow, entity_flavor kind) : game_camera(identity, follow, kind) {}
  void frame_advance(float dt) override;
  bool is_a_sniper_camera() const override { return true; }
  bool sync_to(entity* other) override;

  // The zoom is switched off in this game: every operation brings it back to 1.0.
  void set_zoom(float z);
  void zoom_in(float amount, float seconds) { zoom_to(zoom - amount, seconds); }
  void zoom_out(float amount, float seconds) { zoom_to(zoom + amount, seconds); }
  void zoom_to(float z, float seconds);
  float get_zoom() const { return zoom; }

  float zoom = 1.0f, target_zoom = 1.0f, zoom_rate = 0.0f, zoom_time_left = 0.0f;
  float pitch = 0.0f, yaw = 0.0f;

  static inline bool set_zoom_warned = false;
};

class ai_camera : public game_camera {
public:
  static constexpr float start_chase_distance = -1.6f;
  static inline float chase_distance = start_chase_distance;  // shared by every AI camera

  ai_camera(const entity_id& identity, entity* follow, entity_flavor kind);
  void frame_advance(float dt) override;
  bool sync_to(entity*) override { return true; }

  // Steps the tracked AI through the level's AI characters, wrapping.
  void next_target() { step_target(true); }
  void previous_target() { step_target(false); }

  float pitch = 0.0f, yaw = 0.0f, last_distance = 0.0f;
  entity_handle tracked;  // the tracked AI character's entity
  int mode = 0;

private:
  void step_target(bool forward);
};

class interp_camera : public game_camera {
public:
  interp_camera(const entity_id& identity, entity* follow) : game_camera(identity, follow, entity_flavor::INTERP_CAMERA) {}
  void frame_advance(float dt) override;
  void step_toward_desired(float dt, bool snap_position, bool snap_rotation);

  po desired_po;
  vector3d axis_rates{0.75f, 0.75f, 0.75f};
  float turn_rate = 3.0f;
  float rate_blend = 0.0f;
};

// The messages the AI camera posts on the game's message board.
inline constexpr float ai_camera_message_seconds = 2.0f;

}  // namespace zv
