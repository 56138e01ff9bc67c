#pragma once
// The low-priority standing behaviours: GUARD keeps an AI at its post (where it stood when the goal
// first ran, or a post a radio message of type 13 assigns) facing the post's way; PATROL walks the
// AI along the path its locomotion follows, point after point, idling like IDLE in between; FOLLOW
// keeps an AI near a named leader, walking or running to the ground point under it.
//
// Rules of the room:
// - Scores: FOLLOW 0.15, PATROL 0.02, GUARD 0.015, each times priority_mod; PATROL without a path
//   thinks as IDLE does.
// - FOLLOW holds its leader by handle, resolved lazily from the upper-case name; a name that names
//   no entity of the world is fatal. It checks the distance only while the current goal scores
//   0.15 or less, every 0.5 to 1.5 seconds.
// - Random draws come from the program-wide generator. Main thread only.

#include <cstdint>

#include "ai/goals/idle_goal.h"
#include "entity/base/entity_handle.h"

namespace zv {

class guard_goal : public ai_goal {
public:
  static constexpr int32_t post_message = 13;
  static constexpr float post_radius = 2.0f;

  explicit guard_goal(ai_component* owning_ai);

  float think(float dt) override;
  ai_goal* clone(ai_component* new_owner) override;
  float compute_priority(float dt) override;
  void activate() override;
  void deactivate() override;

  vector3d post{0.0f, 0.0f, 0.0f};
  vector3d post_facing{0.0f, 0.0f, 1.0f};
  bool first_activation = true;
  bool returning = false;
  bool new_post = false;
};

class patrol_goal : public idle_goal {
public:
  explicit patrol_goal(ai_component* owning_ai);

  float think(float dt) override;
  ai_goal* clone(ai_component* new_owner) override;
  void handle_chunk(chunk_file& file, const pooled_string& key) override;
  float compute_priority(float dt) override;
  void activate() override;
  void deactivate() override;
  bool set_num(const packed_name& name, float value) override;
  bool get_num(const packed_name& name, float& out) override;
  void copy_settings(const patrol_goal& from);

  vector3d previous_point{0.0f, 0.0f, 0.0f};
  vector3d last_point{0.0f, 0.0f, 0.0f};
  vector3d target{0.0f, 0.0f, 0.0f};
  bool restart = false;
  bool force_run = false;
  bool force_walk = false;
};

class follow_goal : public ai_goal {
public:
  static constexpr float see_range = 10000.0f;
  static constexpr float think_see_range = 9999.0f;
  static constexpr float stop_radius = 25.0f;

  explicit follow_goal(ai_component* owning_ai);

  float think(float dt) override;
  ai_goal* clone(ai_component* new_owner) override;
  void handle_chunk(chunk_file& file, const pooled_string& key) override;
  float compute_priority(float dt) override;
  void activate() override;
  void deactivate() override;
  bool set_num(const packed_name& name, float value) override;
  bool get_num(const packed_name& name, float& out) override;
  bool set_str(const packed_name& name, const pooled_string& value) override;
  bool get_str(const packed_name& name, pooled_string& out) override;
  void copy_settings(const follow_goal& from);
  // Where to go for the leader: its position, or the floor under it when a walker's leader is in
  // the air.
  vector3d leader_ground_point(entity& leader) const;

  entity_handle leader;
  bool leader_resolved = false;
  pooled_string leader_name;
  float max_dist = 6.0f;
  float recheck_timer = 0.0f;

private:
  bool sees(const vector3d& point, float range) const;
  void go_to(const vector3d& point, float d2, bool seen);
};

}  // namespace zv
