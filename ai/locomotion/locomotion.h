#pragma once
// locomotion: the base of every AI body's movement (direct, walk, crawl, winged, helicopter, the
// hero's). The AI component owns one, made by the "locomotion:" block's type (locomotion_kinds.h)
// or cloned from a prototype's; goals reach it only through the AI component.
//
// Rules of the room:
// - Each frame the AI pass calls release_move_anims (false), then frame_advance; post_frame calls
//   adjust_bones. The kind number tells the concrete class (kind enum below); a few base steps
//   test it (the walk kind's sidestep in the plane, the walk and crawl kinds' time scales).
// - The settings keys of the "locomotion:" block reach handle_chunk lower-cased, one token at a
//   time; a key a kind does not know is ignored and its value then comes as the next key.
// - Move orders: goto_point takes a target (an unforced order during a forced one is refused, and
//   a point that is not finite is refused with a warning naming the entity);
//   the kind's kind_step travels (the base arrives at once). Turns run at turn_rate x
//   turn_speed_mod per second and are not started within 5 degrees; sidesteps ("jockeying") play
//   the eight-direction sets on channel 6, the gait and "FACING" play on channel 2.
// - Navigation: the level's mesh (polypath_mesh) plans the body's route and tracks its cell; no
//   mesh, a missing cell or a failed plan leaves the body moving straight.
// - Main thread only.

#include <cmath>
#include <cstdint>

#include "ai/navigation/polypath_mesh.h"
#include "world/paths/path_route.h"
#include "core/base/pooled_string.h"
#include "core/math/vector3d.h"
#include "core/text/packed_name.h"

namespace zv {

class ai_component;
class chunk_file;
class entity;
class level_region_entry;
class path_graph;

// Turns a body by angle about an axis through a pivot (its rows turned, its position carried round
// the pivot), written as its absolute po. A root turned about world y through its own position has
// its relative rows turned in place instead.
void turn_body_yaw(entity* body, float angle, const vector3d& axis, const vector3d& pivot);

class locomotion {
public:
  enum : int32_t { BASE = 0, DIRECT = 1, WALK = 2, WINGED = 3, HELICOPTER = 4, CRAWL = 5, HERO = 6 };
  // The sidestep animation sets, by their index in jockey_anim_a and jockey_anim_b.
  enum : int32_t { JOCKEY_F, JOCKEY_FR, JOCKEY_R, JOCKEY_BR, JOCKEY_B, JOCKEY_BL, JOCKEY_L, JOCKEY_FL, FLY_IDLE, IDLE };
  static const char* const anim_names[10];
  static constexpr float five_degrees = 0.0872664675f;

  explicit locomotion(ai_component* owning_ai);
  locomotion(const locomotion&) = delete;
  locomotion& operator=(const locomotion&) = delete;
  virtual ~locomotion() = default;

  // A locomotion of the same kind for another AI with the settings of copy_settings.
  virtual locomotion* clone(ai_component* new_owner) const;
  // A route over the level's mesh to goal into planned_path; false when none was planned (see
  // straight_way).
  virtual bool plan_path(const vector3d& goal, bool a, bool b);
  virtual bool plan_graph_route(const vector3d& point) { return false; }
  // Plans again to move_target; answers plan_count.
  virtual int32_t replan(bool a, bool b);
  virtual void reset_nav_cell() { nav_cell = nullptr; }
  // The big-heads bonus: a visible conglomerate other than the hero gets its head and feet at three
  // times their size.
  virtual void adjust_bones(float arg);
  virtual void begin_move();
  virtual void end_move();
  virtual void handle_chunk(chunk_file& file, const pooled_string& key);
  virtual void jockey_step(const vector3d& direction, float dt);
  virtual void rotate_yaw_about(float angle, const vector3d& pivot);
  virtual void rotate_yaw(float angle);
  // The frame's step; true when the move order is done.
  virtual bool frame_advance(float dt);
  // The kind's travel for one frame; true when arrived (the base always is).
  virtual bool kind_step(float dt) { return true; }
  virtual bool goto_point(const vector3d& point, float radius, bool run_to, bool use_path, bool force);
  // Start a turn; true when one is now in progress.
  virtual bool face_direction(const vector3d& direction, float speed);
  virtual bool face_point(const vector3d& point, float speed);
  virtual void start_cruise(bool run_to);
  virtual void stop_cruise();
  virtual bool is_cruising() const { return cruising; }
  virtual void set_facing_target(const vector3d& direction);
  virtual void get_facing_target(vector3d& out) const { out = facing_target; }
  virtual void set_physics_mode(bool on) {}
  virtual bool is_physics_mode() const { return false; }
  // The flying kinds' physics: forces by id, impulses, braking (nothing here: 0 for an id).
  virtual uint32_t add_force(vector3d direction, float acceleration, float duration) { return 0; }
  virtual uint32_t add_force_at(uint32_t id, vector3d direction, float acceleration, float duration) { return 0; }
  virtual bool has_force(uint32_t id) const { return false; }
  virtual void add_impulse(const vector3d& v, float amount) {}
  virtual void clear_forces() {}
  virtual void remove_force(uint32_t id) {}
  virtual void brake_over(float time) {}
  virtual void cancel_brake() {}
  virtual bool is_braking() const { return false; }
  virtual void update_forces(float dt) {}
  virtual void reset_physics() {}
  virtual vector3d physics_velocity() const { return vector3d(0.0f, 0.0f, 0.0f); }
  virtual void set_max_speed(float speed) {}
  virtual float get_max_speed() const { return 0.0f; }
  virtual float get_speed() const { return 0.0f; }
  // Stops the still-playing animations of channels 2, 3 and 6, once (always with force).
  virtual void release_move_anims(bool force);
  // The AI has just mounted a vehicle (after the vehicle's release_move_anims) or is leaving the one
  // it rides; nothing here (the hero's kind has its own).
  virtual void on_vehicle_mount() {}
  virtual void on_vehicle_dismount() {}
  virtual void probe_ground() {}
  // The debug view's status line; draws a line to the move target while there is one to show.
  virtual pooled_string debug_text(bool flag_a, bool flag_b);
  virtual bool reached_waypoint(vector3d target, const vector3d& position, const vector3d& previous, float radius,
                                bool flat);
  virtual bool is_on_wall() const { return false; }
  // Straight distances from the body (the walk kind answers its route's lengths).
  virtual float path_length(const vector3d& point);
  virtual float path_length_squared(const vector3d& point);
  virtual float raw_path_length(const vector3d& point) { return path_length(point); }
  virtual float raw_path_length_squared(const vector3d& point) { return path_length_squared(point); }
  virtual void first_frame_hook() {}
  virtual bool set_num(const packed_name& name, float value);
  virtual bool get_num(const packed_name& name, float& out);

  entity* get_entity() const;
  // The gait channel (2) for the movement commands: a set played as play_on plays it, or stopped.
  bool play_gait(const char* set, float timescale) { return play_on(2, set, timescale); }
  void stop_gait() { stop_on(2); }
  // patrol_radius, patrol_id, xz_movement, the speeds, turn rate, stuck distances, repulsion
  // radius and the three navigation switches.
  void copy_settings(const locomotion& from);
  void set_speed_modifier(float value);

  // Yaw helpers: signed yaw in [-pi, pi] from the body's forward axis.
  static float yaw_of(const vector3d& direction);
  float yaw_to_direction(const vector3d& direction);
  float yaw_to_point(const vector3d& point);
  bool within_yaw_of_point(const vector3d& point, float arc) { return arc * 0.5f >= std::abs(yaw_to_point(point)); }
  bool within_yaw_of_direction(const vector3d& d, float arc) { return arc * 0.5f >= std::abs(yaw_to_direction(d)); }
  // The body measures and turns in its own frame (on a wall or ceiling) rather than about world y.
  bool uses_own_frame();

  // Sidesteps.
  void start_jockey(const vector3d& direction, float time);
  void jockey_to_point(const vector3d& point);
  void stop_jockey() {
    if (jockeying) end_jockey();
  }
  bool is_jockeying() const { return jockeying; }
  // The two sets of a sidestep along a yaw (negative: to the right) and the second one's weight.
  struct jockey_choice {
    int32_t a, b;
    float t;
  };
  static jockey_choice choose_jockey_anims(float yaw, bool use_45);
  bool anim_owns_motion();

  // Navigation services.
  // Gives the path graph back the route's edge costs and empties the route (the planned route over
  // the mesh stays until a plan replaces it).
  void clear_route();
  // The path graph's patrol points over the edges patrol_id allows; false (out = the point given)
  // without a graph.
  bool next_patrol_point(const vector3d& previous, const vector3d& current, vector3d& out);
  bool nearest_patrol_point(const vector3d& point, vector3d& out);
  polypath_cell* update_nav_cell();
  // Refiles the body (and its driver) in the level's regions when it may have crossed one: with
  // no region or while the AI holds the frame's token always, else only near a portal of region.
  void update_region(level_region_entry* region, const vector3d& last, const vector3d& position);
  // Keeps the body's move since the last frame on the mesh: pushed back over the border it
  // crossed, at most five times, else put back where it stood.
  void keep_on_mesh();
  // A drop ahead of position along direction (horizontal) at distance.
  bool cliff_ahead(const vector3d& position, const vector3d& direction, float distance, bool check_face,
                   vector3d* out_normal);
  // The level's mesh, or null.
  static polypath_mesh* level_mesh();
  // A body's origin is at its feet, on the floor's plane or a hair below it after a ground snap,
  // where no region holds it and the mesh's cell search prefers another floor: the probes and cell
  // searches made from the body start this far above it.
  static constexpr float probe_lift = 0.5f;

  ai_component* owner;
  float walk_speed = 2.0f;
  float run_speed = 6.0f;
  float turn_rate = 5.0f;
  float run_stuck_distance = 0.5f;
  float walk_stuck_distance = 0.25f;
  float repulsion_radius = 1.25f;
  polypath_cell* nav_cell = nullptr;
  path_route route;
  polypath_path planned_path;
  path_graph* path = nullptr;
  int32_t patrol_id = 0;
  bool xz_movement = false;
  float patrol_radius = 0.5f;
  float avoid_state = 0.0f;
  vector3d avoid_dir{0.0f, 0.0f, 0.0f};
  vector3d steer_point{0.0f, 0.0f, 0.0f};
  vector3d move_start{0.0f, 0.0f, 0.0f};
  vector3d last_position{0.0f, 0.0f, 0.0f};
  vector3d move_target{0.0f, 0.0f, 0.0f};
  float move_radius = 1.0f;
  bool run = false;
  bool on_planned_path = false;
  bool straight_way = false;
  int32_t plan_count = 0;
  bool forced = false;
  bool begin_after_turn = false;
  bool cruising = false;
  vector3d facing_target{0.0f, 0.0f, 1.0f};
  bool moving = false;
  bool move_anims_released = false;
  int32_t kind = BASE;
  bool turning = false;
  bool facing_anim_on = false;
  vector3d face_dir{0.0f, 0.0f, 1.0f};
  float turn_speed_mod = 1.0f;
  float speed_modifier = 1.0f;
  bool ignore_cliffs = false;
  float jockey_time = -1.0f;
  float jockey_stuck_time = 0.0f;
  vector3d jockey_anchor{0.0f, 0.0f, 0.0f};
  vector3d jockey_target{0.0f, 0.0f, 0.0f};
  vector3d jockey_dir{0.0f, 0.0f, 0.0f};
  float jockey_speed = 2.0f;
  bool jockeying = false;
  bool use_45_jockey_anims = true;
  int32_t jockey_anim_a = IDLE;
  int32_t jockey_anim_b = IDLE;
  bool blended_jockey = false;
  bool use_poly_paths = true;
  bool path_cache = true;
  bool path_limited = false;

protected:
  vector3d body_position() const;
  vector3d body_forward() const;
  void stop_facing_anim();
  // Starting one along jockey_dir: the walk kind's cliff test may end it at once.
  void begin_jockey();
  // Ending a sidestep: channel 6 stopped, the sets back to IDLE, the timers and anchor reset.
  void end_jockey();
  // Plays the set on the channel (play flags 0x4805), at timescale when one is given, and mirrors
  // it on the driver of a vehicle body; true when the body's played.
  bool play_on(int channel, const char* set, float timescale = -1.0f);
  // The blend of the two sets on the channel from start, at timescale, and the driver's under the
  // vehicle link's prefix.
  void play_blend_on(int channel, const char* set_a, const char* set_b, float weight_a, float weight_b, float start,
                     float timescale);
  // Stops the channel on the body and on its driver.
  void stop_on(int channel);
  // The AI driving this body, when it is a vehicle with a driver that has an entity.
  ai_component* driver_ai() const;
  // A sidestep's displacement d from a point, less its part along the normal of what it would hit.
  vector3d clipped_by_world(const vector3d& from, vector3d d);
};

}  // namespace zv
