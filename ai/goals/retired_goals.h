#pragma once
// The retired combat goals SLUGGER, MOVING_SHOOTER, MOVING_SHOOTER2 and CAMPER: early fighters that
// old AI files still name. Each tells once per run, when its first goal is made, that COMMANDO
// replaces it, and still works: SLUGGER closes in and punches, MOVING_SHOOTER circles its target,
// MOVING_SHOOTER2 sidesteps around it and CAMPER stands and keeps facing it. None fires a gun;
// "accuracy" is read and kept only.
//
// Rules of the room:
// - Made by the goal factory's rows; a clone is a goal of the same class for the new owner.
// - Main thread only.

#include "ai/goals/ai_goal.h"
#include "core/math/vector3d.h"

namespace zv {

class slugger_goal : public ai_goal {
public:
  static constexpr float punch_range2 = 4.0f;  // 2 m
  static constexpr float facing_arc = 1.0472f;

  explicit slugger_goal(ai_component* owning_ai);

  ai_goal* clone(ai_component* new_owner) override { return new slugger_goal(new_owner); }
  float compute_priority(float dt) override;
  void activate() override;
  void deactivate() override;
  float think(float dt) override;

  float punch_timer = 0.0f;
};

class moving_shooter_goal : public ai_goal {
public:
  explicit moving_shooter_goal(ai_component* owning_ai);

  ai_goal* clone(ai_component* new_owner) override { return new moving_shooter_goal(new_owner); }
  float compute_priority(float dt) override;
  void activate() override;
  void deactivate() override;
  float think(float dt) override;
  void handle_chunk(chunk_file& file, const pooled_string& key) override;

  float fire_timer = 0.0f;
  float angle = 0.0f;
  float turn_sign = 1.0f;
  float turn_timer = 0.0f;
  vector3d offset{0.0f, 0.0f, 0.0f};
  float accuracy = 0.5f;
};

class moving_shooter2_goal : public ai_goal {
public:
  static constexpr float far_away2 = 225.0f;  // 15 m

  explicit moving_shooter2_goal(ai_component* owning_ai);

  ai_goal* clone(ai_component* new_owner) override { return new moving_shooter2_goal(new_owner); }
  float compute_priority(float dt) override;
  void activate() override;
  void deactivate() override;
  float think(float dt) override;
  void handle_chunk(chunk_file& file, const pooled_string& key) override;

  float fire_timer = 0.0f;
  float move_timer = 0.0f;
  float accuracy = 0.5f;
};

class camper_goal : public ai_goal {
public:
  static constexpr float facing_arc = 0.2618f;

  explicit camper_goal(ai_component* owning_ai);

  ai_goal* clone(ai_component* new_owner) override { return new camper_goal(new_owner); }
  float compute_priority(float dt) override;
  void activate() override;
  void deactivate() override;
  float think(float dt) override;
  void handle_chunk(chunk_file& file, const pooled_string& key) override;
  bool set_num(const packed_name& name, float value) override;
  bool get_num(const packed_name& name, float& out) override;

  float fire_timer = 0.0f;
  float accuracy = 0.5f;
};

// Forgets which retirement notices were given, so the next goal of each class tells again (tests).
void forget_retired_goal_notices();

}  // namespace zv
