#pragma once
// The item actions: use a held item at the action point of an animation, throw a thrown item, fire
// a launcher (guided projectiles steered at the target) and fire a fan of projectiles.
//
// Rules of the room:
// - Pooled per class (action_cache.h); item_fan_launch_action has its own cache beside the
//   launch's. Items are held by handle (a gone item makes the action done at its next update), and
//   so is the launch's target entity.
// - Each acts on every entity::ANIM_ACTION its animation raises after the first skip_events (the
//   item animation on every one), and once on the animation's end when none came; it clears the
//   raised bit itself.
// - A throw or launch writes its own direction and speed into the item's aim and the launch
//   globals, triggers the item, and puts the item's own aim (normalised) and speed back.
// - Directions are normalised only when their squared length exceeds 1e-10; a zero direction
//   reaches the item as it is.
// - The AI flag bits (ai_component's names): START_BIT lets WOUNDED react to hits, EXPLOSION_REACTS
//   lets EXPLODED and KNOCKDOWN react, HEAD_OFF marks the AI busy in an action.
// - Main thread only.

#include <cstdint>

#include "ai/actions/action_cache.h"
#include "ai/actions/ai_action.h"
#include "ai/actions/anim_actions.h"
#include "core/base/pooled_string.h"
#include "core/math/vector3d.h"
#include "entity/base/entity_handle.h"

namespace zv {

inline constexpr float launch_aim_range = 1000.0f;

class item_anim_action : public pooled_action<item_anim_action> {
public:
  static constexpr uint32_t play_flags = 0xA09;
  static constexpr uint32_t self_targeting = 0x4000;  // item flag bit 14

  explicit item_anim_action(ai_goal* g = nullptr) : cached(g) {}

  void init(const pooled_string& anim, entity* use_item, int32_t param, int32_t anim_slot, bool at_target,
            bool flag9, bool flag25);

  void start() override;
  bool update(float dt) override;
  void stop() override;

  entity_handle item;
  pooled_string anim_name;
  int32_t slot = 0;
  bool used = false;
  bool saved_flag9 = false;
  bool set_flag9 = false;
  bool saved_flag25 = false;
  bool set_flag25 = false;
  bool launch_at_target = false;
  int32_t launch_param = 0;

private:
  void use(entity& e, entity& it);
};

// What the throw and the launch share: the held item, the animation played as prefix + stem
// ("THROW", "LAUNCH"), and the gate that lets the animation's events through.
class item_trigger_action : public ai_action {
public:
  item_trigger_action(const char* anim_stem, ai_goal* g) : ai_action(g), stem(anim_stem) {}

  void start() override;

  entity_handle item;
  pooled_string anim_prefix;
  int32_t skip_events = 0;
  int32_t events = 0;
  bool used = false;  // the item was triggered

protected:
  void reset(entity* it);
  // The first part of update: false (with done set) when this frame does not act.
  bool acts_now(entity& e, bool& done);

private:
  const char* stem;
};

class item_throw_action : public pooled_action<item_throw_action, item_trigger_action> {
public:
  explicit item_throw_action(ai_goal* g = nullptr) : cached("THROW", g) {}

  // Along the item's own aim.
  void init(entity* thrown);
  // Onto a point: the item's throw velocity from the AI's position.
  void init_at_point(entity* thrown, const vector3d& point);
  // Along a world direction at a speed.
  void init_with_direction(entity* thrown, const vector3d& dir, float throw_speed);

  bool update(float dt) override;

  vector3d direction{0.0f, 0.0f, 0.0f};
  float speed = 0.0f;
  bool world_direction = false;
};

class item_launch_action : public pooled_action<item_launch_action, item_trigger_action> {
public:
  static constexpr uint32_t guided_bits = 0x10000 | 0x80000000u;  // item flag bits 16 and 31

  explicit item_launch_action(ai_goal* g = nullptr) : cached("LAUNCH", g) {}

  // Along the item's own aim, the target point 1000 ahead of the AI.
  void init_own_aim(entity* launcher, bool keep_aim);
  // At an entity, aimed where it is when the item fires.
  void init_at_entity(entity* launcher, entity* target, bool keep_aim);
  void init_at_point(entity* launcher, const vector3d& point, bool keep_aim);
  // Along a world direction at a speed; the target point is 1000 ahead or the level in between.
  void init_with_direction(entity* launcher, const vector3d& dir, float launch_speed, bool keep_aim);

  bool update(float dt) override;
  // Also ends the launch animation (the throw leaves its own playing).
  void stop() override;

  vector3d direction{0.0f, 0.0f, 0.0f};
  float speed = 0.0f;
  bool world_target = false;
  bool direction_given = false;
  entity_handle target_entity;
  vector3d target_point{0.0f, 0.0f, 0.0f};
  bool keep_item_aim = false;

protected:
  void reset(entity* launcher, bool keep_aim);
  // Hands the guided projectile the item launched last its target point.
  void guide(entity& e, entity& it);
  // The point 1000 along dir from the AI, or the level geometry's hit pulled back by its normal.
  vector3d aim_point_along(entity& e, const vector3d& dir) const;
};

class item_fan_launch_action : public pooled_action<item_fan_launch_action, item_launch_action> {
public:
  explicit item_fan_launch_action(ai_goal* g = nullptr) : cached(g) {}

  // The launch's inits (keep_item_aim false), then count projectiles spread over spread radians
  // about the axis.
  void init_own_aim(entity* launcher, int32_t n, const vector3d& fan_axis, float fan_spread);
  void init_at_entity(entity* launcher, entity* target, int32_t n, const vector3d& fan_axis, float fan_spread);
  void init_at_point(entity* launcher, const vector3d& point, int32_t n, const vector3d& fan_axis, float fan_spread);
  void init_with_direction(entity* launcher, const vector3d& dir, float launch_speed, int32_t n,
                           const vector3d& fan_axis, float fan_spread);

  bool update(float dt) override;

  int32_t count = 1;
  vector3d axis{0.0f, 1.0f, 0.0f};
  float spread = 0.0f;

private:
  void set_fan(int32_t n, const vector3d& fan_axis, float fan_spread);
};

}  // namespace zv
