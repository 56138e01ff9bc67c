#pragma once
// walk_locomotion: the ground kind (kind 2, type "walk"). The body moves along its own facing at
// walk or run speed while turning toward its steer point (the next node of the route planned over
// the navigation mesh, or the move target), stops to turn in place when the steer point lies too
// far off its facing, plans again when it makes no progress, keeps a body without physics on the
// ground and answers path lengths with routes over the mesh.
//
// Rules of the room:
// - Its keys and named values are the base's. avoid_state holds the stuck time, avoid_dir the
//   stuck anchor.
// - Turns in place: right after a move begins a steer point more than 100 degrees off the facing
//   stops the body; once moving, more than 120 degrees.
// - A move without progress plans again (at most three plans), then ends as if arrived.
// - Main thread only.

#include "ai/locomotion/locomotion.h"

namespace zv {

class walk_locomotion : public locomotion {
public:
  explicit walk_locomotion(ai_component* owning_ai);

  locomotion* clone(ai_component* new_owner) const override;
  void adjust_bones(float arg) override;
  void begin_move() override;
  void end_move() override;
  bool kind_step(float dt) override;
  bool goto_point(const vector3d& point, float radius, bool run_to, bool use_path, bool force) override;
  void probe_ground() override;
  float path_length(const vector3d& point) override;
  float path_length_squared(const vector3d& point) override;
  float raw_path_length(const vector3d& point) override;
  float raw_path_length_squared(const vector3d& point) override;

  // The engine's maker for the kinds table.
  static locomotion* make(ai_component* owner) { return new walk_locomotion(owner); }

  vector3d tracked_position;
  float ground_offset = 0.0f;
  bool fresh_move = false;

private:
  void snap_to_ground(uint32_t flags);
  // The chosen length of a route planned to point, or the straight one.
  template <class Measure>
  float route_length(const vector3d& point, Measure measure, float straight);

  polypath_path trial_path_;  // route_length's route, kept for its room
};

}  // namespace zv
