#pragma once
// The fighting actions goals start beside the plain animation: a physics jump in three animated
// phases, a dodge chosen by direction, a block that softens melee hits, a hit on a switch, a
// wander to random nearby points and the use of a carried item; and two helpers of the boss
// actions, the floor probe under an entity and the area blast.
//
// Rules of the room:
// - Pooled per class (action_cache.h). Each gives back in stop what start took: the jump the
//   gravity multiplier, flag 0x200 and the HEAD aimer, the others the AI flags 0x200 and 0x2000000
//   they cleared and the DAMAGED callback they added (which lives only between start and stop).
// - The jump's impulse is speed x direction; aimed at a point it takes the guarded launch maths
//   (ai_component::compute_launch_velocity) and keeps the forward direction when that gives no
//   velocity. Without a physical interface it plays its animations and lands at once.
// - The block scales a melee hit's recorded amount (truncated; 0 becomes 1 while the factor is
//   above 0) and ends on its timer, a held radio message 9 (the partner's strike has ended) or an
//   unblockable melee hit.
// - The area blast hurts the living AIs that are enemies of the source (kind 6, the victim named
//   as its own damage source) and pushes loose physical objects away and up; a source without an
//   AI is everyone's enemy.
// - Main thread only.

#include <cstdint>

#include "ai/actions/anim_actions.h"
#include "core/math/vector3d.h"
#include "entity/base/damaged_callback.h"
#include "entity/base/entity_handle.h"

namespace zv {

class signaller;
class switch_obj;

class jump_action : public pooled_action<jump_action> {
public:
  enum : int32_t { MODE_FORWARD = 0, MODE_DIRECTION = 1, MODE_POINT = 2 };
  enum : int32_t { WAITING = 0, LIFTED = 1, FLYING = 2, LANDING = 3, DONE = 4 };
  static constexpr int32_t channel = 9;
  static constexpr float jump_gravity = 1.25f;

  explicit jump_action(ai_goal* g = nullptr) : cached(g) {}

  void init_forward(float launch_speed);
  void init_direction(const vector3d& dir, float launch_speed);
  void init_to_point(const vector3d& point, float launch_speed);

  void start() override;
  bool update(float dt) override;
  void stop() override;

  int32_t phase = WAITING;
  float speed = 10.0f;
  vector3d direction{0.0f, 0.0f, 1.0f};
  int32_t mode = MODE_FORWARD;
  float saved_gravity_multiplier = 1.0f;
  bool saved_flag_200 = false;

private:
  void lift_off();
  bool touched_down();
};

class dodge_action : public pooled_action<dodge_action, anim_action> {
public:
  static constexpr int32_t channel_used = 9;

  explicit dodge_action(ai_goal* g = nullptr) : cached(g) {}

  // The dodge of that direction code: 0 left, 1 right, 2 forward, 3 back, 4 left or right, 5
  // forward or back, 6 left, right or back, 7 left, right or forward, any other one of all four.
  void init(int32_t direction_code, bool without_callback, bool keep_200, bool keep_2000000);
  // The animation a direction code picks with u in [0, 1].
  static const char* pick_animation(int32_t direction_code, float u);

  void start() override;
  void stop() override;

  damaged_callback damage_callback;
  bool no_callback = false;
  bool keep_flag_200 = false;
  bool saved_flag_200 = false;
  bool keep_flag_2000000 = false;
  bool saved_flag_2000000 = false;
};

class block_action : public pooled_action<block_action, anim_action> {
public:
  static constexpr int32_t strike_ended_radio = 9;

  explicit block_action(ai_goal* g = nullptr) : cached(g) {}

  // block_seconds below 0: no timer.
  void init(float block_seconds, float factor, bool keep_2000000);

  void start() override;
  bool update(float dt) override;
  void stop() override;

  float block_time = 0.0f;
  float damage_factor = 0.0f;
  damaged_callback damage_callback;
  bool saved_flag_200 = true;
  bool keep_flag_2000000 = true;
  bool saved_flag_2000000 = true;
  bool flag_200_restored = false;

private:
  static void on_damaged(signaller* owner, void* self);
};

class hit_switch_action : public pooled_action<hit_switch_action, anim_action> {
public:
  explicit hit_switch_action(ai_goal* g = nullptr) : cached(g) {}

  void init(switch_obj* target);

  void start() override;
  bool update(float dt) override;
  void stop() override;

  bool switched = false;
  entity_handle target_switch;
  bool saved_flag_2000000 = false;
  bool saved_flag_200 = false;
};

class wander_action : public pooled_action<wander_action> {
public:
  static constexpr float probe_length = 7.0f;
  static constexpr float blocked_within = 2.0f;
  static constexpr float max_turn = 0.2617994f;  // 15 degrees

  explicit wander_action(ai_goal* g = nullptr) : cached(g) {}

  void set_timer(float seconds) { wander_timer = seconds; }
  bool update(float dt) override;
  // The next point of the walk (the entity's own position when walls close in on every side).
  vector3d pick_point();

  float wander_timer = 0.0f;
};

class use_item_action : public pooled_action<use_item_action> {
public:
  explicit use_item_action(ai_goal* g = nullptr) : cached(g) {}

  void start() override {
    used = false;
    flags |= RUNNING;
  }
  bool update(float dt) override;

  bool used = false;
};

// A probe 1000 units straight down from the entity in its primary region (query flags 0x2001):
// on a hit the point lifted a quarter of the normal off the floor and the normal; false, writing
// nothing, without a region or a hit. hit_entity (may be null) receives an entity that was hit.
bool ai_ground_probe(entity* e, vector3d* hit_point, vector3d* hit_normal, entity** hit_entity);

// The blast of amount at centre within radius: the source's enemies hurt, loose objects pushed at
// push_speed.
void ai_area_blast(entity* source, int32_t amount, const vector3d& centre, float radius, float push_speed);

}  // namespace zv
