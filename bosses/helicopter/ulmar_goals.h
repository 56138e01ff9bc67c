#pragma once
// The police helicopter's attack goals: strafing passes ("ulmar_strafe:"), the nose-on hover and
// fire ("ulmar_hover_fire:"), the hunt from above ("ulmar_hunterkiller:") and the weapon test
// ("ulmar_rocket_test:"). They fire through the actions of ulmar_actions.h.
//
// Rules of the room:
// - Up is the world's y axis. The target is the AI's threat, read afresh each frame ("live": it
//   exists and is alive); nothing the goals keep across frames points at an entity. A running
//   machine gun is held by its action id and looked up in the goal's own list before use, so an
//   action that ended meanwhile is never touched.
// - Ground under the target: a terrain segment query (flags 1) from its position 2.5 m down
//   (world down for the strafe, the target's own down axis for the hover-fire).
// - Turning is limited to the locomotion's turn rate x dt (5 x dt without a locomotion).
// - A strafing pass is never broken off: the strafe scores 1.0 while it runs.
// - Random draws use the program-wide generator (u uniform in -1..1). Main thread only.

#include <cstdint>

#include "ai/goals/ai_goal.h"
#include "core/math/vector3d.h"

namespace zv {

class ai_action;
class level_region_entry;

// What the four goals share: the live target, the weapons and the limited turn.
class ulmar_goal : public ai_goal {
public:
  static constexpr float fallback_turn_rate = 5.0f;
  static constexpr float nose_cone = 0.17453292f;  // 10 degrees: on target within 5 either side
  static constexpr float ground_reach = 2.5f;

  explicit ulmar_goal(ai_component* owning_ai) : ai_goal(owning_ai) {}

  // The AI's target while it lives, else null.
  entity* live_target() const;
  // Starts a machine gun for duration seconds (below 0: until released); its id.
  int32_t start_machine_gun(float duration);
  void start_rockets(bool homing, int32_t count);
  void start_strafe_rockets(int32_t count);
  // Turns toward the point by at most the turn rate x dt.
  void turn_toward(const vector3d& point, float dt);
  // Level geometry within ground_reach below the entity along down.
  static bool ground_below(entity& e, const vector3d& down);
  // The machine gun with that id when this goal still lists it, else null.
  ai_action* listed(int32_t id) const;
};

class ulmar_strafe_goal : public ulmar_goal {
public:
  enum : int32_t { WAIT = 0, POSITION = 1, RUN_IN = 2, STRAFING = 3 };
  static constexpr float start_distance = 60.0f;
  static constexpr float start_height = 15.0f;
  static constexpr float run_beyond = 30.0f;
  static constexpr float run_height = 2.0f;
  static constexpr float arrival_radius = 5.0f;
  static constexpr float check_radius = 3.0f;
  static constexpr float obstacle_stand_off = 5.0f;
  static constexpr float view_cone = 2.0943952f;  // 120 degrees
  static constexpr float gun_reach = 30.0f;

  explicit ulmar_strafe_goal(ai_component* owning_ai);

  float think(float dt) override;
  ai_goal* clone(ai_component* new_owner) override { return new ulmar_strafe_goal(new_owner); }
  float compute_priority(float dt) override;
  void activate() override;
  void deactivate() override;

  // The point p checked from start in region: a sphere of check_radius there touching geometry
  // pulls it to 5 m in front of the first obstacle between start and it (open air keeps it).
  static vector3d position_check(const vector3d& p, const vector3d& start, level_region_entry* region);

  vector3d strafe_direction{0.0f, 0.0f, 1.0f};
  float wait_timer = 0.0f;
  int32_t machine_gun = 0;  // the running machine gun's action id; 0 none
  bool rockets_fired = false;
  int32_t strafe_stage = WAIT;
};

class ulmar_hover_fire_goal : public ulmar_goal {
public:
  static constexpr float fire_range = 30.0f;
  static constexpr float close_in_radius = 25.0f;
  static constexpr float clear_of_wall = 25.0f;
  static constexpr float hover_offset = 3.0f;
  static constexpr float burst_time = 3.0f;

  explicit ulmar_hover_fire_goal(ai_component* owning_ai);

  float think(float dt) override;
  ai_goal* clone(ai_component* new_owner) override { return new ulmar_hover_fire_goal(new_owner); }
  float compute_priority(float dt) override;
  void activate() override;

  int32_t attack_state = 0;  // 0 looking for a shot, 1 attacking
  int32_t attack_step = 0;   // 0 start the attack, 1 wait for its actions to end
  bool repositioning = false;
  float cooldown = 0.0f;
};

class ulmar_hunterkiller_goal : public ulmar_goal {
public:
  static constexpr float hunt_height = 15.0f;
  static constexpr float height_slack = 7.5f;
  static constexpr float gun_on_range = 25.0f;
  static constexpr float gun_off_range = 40.0f;

  explicit ulmar_hunterkiller_goal(ai_component* owning_ai);

  float think(float dt) override;
  // A new goal; the keys are not copied.
  ai_goal* clone(ai_component* new_owner) override { return new ulmar_hunterkiller_goal(new_owner); }
  void handle_chunk(chunk_file& file, const pooled_string& key) override;
  float compute_priority(float dt) override;
  void activate() override;
  void deactivate() override;

  float rocket_timer = 0.0f;
  float rocket_delay = 4.5f;
  float rocket_delay_var = 1.0f;
  int32_t num_rockets = 4;
  int32_t machine_gun = 0;  // the running machine gun's action id; 0 none
};

class ulmar_rocket_test_goal : public ulmar_goal {
public:
  static constexpr float volley_period = 6.0f;

  explicit ulmar_rocket_test_goal(ai_component* owning_ai);

  float think(float dt) override;
  ai_goal* clone(ai_component* new_owner) override { return new ulmar_rocket_test_goal(new_owner); }
  float compute_priority(float) override { return priority = 1.0f; }
  void activate() override;

  float rocket_timer = 0.0f;
};

}  // namespace zv
