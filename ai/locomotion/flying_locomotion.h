#pragma once
// flying_locomotion: what the airborne kinds (helicopter 4, winged 3) share. Bank and pitch are
// eased toward the targets the kind's step sets and the body's orientation is rebuilt from yaw,
// pitch and bank every frame; moves are limited by accel and decel, nudged off side walls and slid
// along what they would hit; avoid_obstacles turns a goal into a steering point around or over a
// wall; a blocked straight way falls back to a route over the level's flying route graph. In
// physics mode goals throw the body about with timed forces, impulses and braking instead.
//
// Rules of the room:
// - Never named in an AI file (its own kind number is 0); its keys and named values come before
//   the base's.
// - Every probe is a world segment query from the body with its primary region: level geometry
//   only (1), or geometry and entities (0x2003) with avoid_entities; the slide also while the AI
//   holds the frame's token. The body's own collisions are off while it probes its moves.
// - A step of 0 or less (a time factor of 0) skips the speed limits and the velocity update, so no
//   division by the step ever reaches velocity or position.
// - Force ids come from one counter shared by every flier; 0 is never an id.
// - PITCH_BASE_FORWARD truncates through ftol_truncate.
// - Main thread only.

#include <cstdint>

#include "ai/locomotion/locomotion.h"
#include "core/base/memory.h"

namespace zv {

class flying_locomotion : public locomotion {
public:
  struct force_record {
    uint32_t id = 0;
    vector3d direction{0.0f, 0.0f, 0.0f};
    float acceleration = 0.0f;  // units per second squared
    float time_left = 0.0f;     // seconds
  };

  explicit flying_locomotion(ai_component* owning_ai);

  locomotion* clone(ai_component* new_owner) const override;
  bool plan_graph_route(const vector3d& point) override;
  void end_move() override;
  void handle_chunk(chunk_file& file, const pooled_string& key) override;
  // The attitude step alone; the kinds call attitude_step at the end of their own step.
  bool kind_step(float dt) override;
  bool goto_point(const vector3d& point, float radius, bool run_to, bool use_path, bool force) override;
  bool set_num(const packed_name& name, float value) override;
  bool get_num(const packed_name& name, float& out) override;

  // Physics mode.
  void set_physics_mode(bool on) override;
  bool is_physics_mode() const override { return physics_mode; }
  uint32_t add_force(vector3d direction, float acceleration, float duration) override;
  uint32_t add_force_at(uint32_t id, vector3d direction, float acceleration, float duration) override;
  bool has_force(uint32_t id) const override;
  void add_impulse(const vector3d& v, float amount) override;
  void clear_forces() override;
  void remove_force(uint32_t id) override;
  void brake_over(float time) override;
  void cancel_brake() override { brake_rate = -1.0f; }
  bool is_braking() const override { return brake_rate > 0.0f; }
  void update_forces(float dt) override;
  void reset_physics() override;
  vector3d physics_velocity() const override { return velocity; }
  void set_max_speed(float v) override;
  float get_max_speed() const override { return max_speed; }
  float get_speed() const override { return speed; }
  void clamp_speed();

  // Moves the body by this frame's displacement within the accel and decel limits, nudged off side
  // walls and slid along what it would hit; move_velocity is what it moved per second.
  virtual void fly_move(vector3d displacement, float dt);
  // Cuts displacement so that it stops radius short of what it would hit, leaving 0.1 along each
  // hit's normal; after five hits nothing is left of it.
  virtual void slide_move(vector3d& displacement, float radius);
  // The steering point toward goal, round or over what stands in the way, with avoidance_radius
  // kept from floor, ceiling and side walls.
  vector3d avoid_obstacles(const vector3d& goal);
  // True when the face at start can be topped within limit, climbing in steps, and the way from
  // above its top to goal is free when the climb was 15 or more.
  bool can_climb_over(const vector3d& goal, const vector3d& start, float step, float limit);
  // Eases bank and pitch toward their targets and rebuilds the body's orientation.
  void attitude_step(float dt);
  void reset_bank() { current_bank = target_bank = 0.0f; }
  void reset_pitch() { current_pitch = target_pitch = 0.0f; }

  // The filter of the avoidance probes.
  uint32_t probe_flags() const { return avoid_entities ? 0x2003u : 1u; }
  // A segment probe from a to b with that filter from the body's primary region.
  bool probe(const vector3d& a, const vector3d& b, uint32_t flags, vector3d& hit, vector3d& normal);

  float current_bank = 0.0f;
  float max_bank = 1.5707964f;
  float target_bank = 0.0f;
  float bank_speed = 0.5235988f;
  float bank_mod = 1.0f;
  float current_pitch = 0.0f;
  float max_pitch = 1.5707964f;
  float target_pitch = 0.0f;
  float pitch_speed = 0.5235988f;
  float avoidance_radius = 5.0f;
  vector3d avoidance_point{0.0f, 0.0f, 0.0f};
  bool avoid_circling = false;
  bool avoid_climbing = false;
  bool avoid_turn_reversed = false;
  vector3d avoid_side{0.0f, 0.0f, 0.0f};
  vector3d avoid_wall_normal{0.0f, 0.0f, 0.0f};
  bool avoiding = false;
  bool avoid_entities = false;
  bool code_banking = true;
  bool animation_banking = false;
  bool code_pitching = true;
  bool animation_pitching = false;
  bool pitch_base_forward = false;
  bool force_col_checks = false;
  bool physics_mode = false;
  float brake_rate = -1.0f;
  float max_speed = 6.0f;
  vector3d velocity{0.0f, 0.0f, 0.0f};
  float speed = 0.0f;
  vector3d move_velocity{0.0f, 0.0f, 0.0f};
  float accel = -1.0f;
  float decel = -1.0f;
  float flying_avoid_rad = -1.0f;
  node_vector<force_record> forces;

  // The shared id counter (tests set it to show the wrap past 0).
  static uint32_t force_id_counter;

protected:
  // The flying settings of from (clone's list), then the base's.
  void copy_flying_settings(const flying_locomotion& from);
  // True when the body's collision geometry is a capsule and force_col_checks is off: the world's
  // collision pass moves such bodies, so the own probes are skipped.
  bool skips_own_probes();
  // Follows the route or heads for move_target, through avoid_obstacles, into steer_point (the
  // kinds' shared start of a steered step).
  void steer_toward_target(const vector3d& position);
  // Clears physics VELOCITY on the body each frame; true while the physics' flag of value 4 holds
  // the body (the kind's step then does nothing).
  bool physics_holds_body();

private:
  static uint32_t next_force_id();
  void set_force(force_record& r, const vector3d& direction, float acceleration, float duration);
};

}  // namespace zv
