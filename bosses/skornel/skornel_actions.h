#pragma once
// The skornel's pooled attack actions: the dive bomb (a homing ram flight at a target or a point),
// the feather missiles (pairs launched from the fingers every 0.15 s) and the shield (a landed
// pause that regenerates the suit's armour).
//
// Rules of the room:
// - Pooled per class (action_cache.h): acquire from the class, set up, hand to the goal's
//   start_action; the goal's base think updates, stops and releases it.
// - Slots: the dive bomb plays on 3, the feathers on 7, the shield on 9 (and 10 for the flinch).
//   Every stop leaves the physics as the start found it: the dive zeroes the motion, the shield
//   gives back its physical flag 0x100.
// - Targets are entity handles read afresh each frame; a removed target leaves the last point.
// - Level-script hooks go by signature with the skornel first and are skipped when the level lacks
//   them: "skornel_begin/end_dive_bomb(entity)" and "skornel_begin/end_shield(entity)".
// - A ram speed of 0 or less flies at min_ram_speed; a shield time of 0 or less ends the shield at
//   its first regeneration frame: no division reaches a zero.
// - The feather volley launches the carried item "SKORNEL_FEATHER_MISSILE"; a skornel goal needs
//   it (require_feather_missile at its first activation), and without it no missile leaves.
// - Random draws come from the program-wide generator. Main thread only.

#include <cstdint>

#include "ai/actions/action_cache.h"
#include "ai/actions/anim_actions.h"
#include "core/base/memory.h"
#include "core/math/vector3d.h"
#include "entity/base/entity_handle.h"

namespace zv {

class entity;

inline constexpr const char* feather_missile_id = "SKORNEL_FEATHER_MISSILE";

// The required-equipment report for a skornel goal whose entity lacks the feather missile item.
void require_feather_missile(const entity* skornel, const char* label);

class skornel_dive_bomb_action : public pooled_action<skornel_dive_bomb_action> {
public:
  static constexpr int32_t slot = 3;
  static constexpr float min_ram_speed = 0.01f;
  static constexpr int32_t ram_damage = 20;
  static constexpr int32_t ram_kind = 6;
  static constexpr float ram_radius = 3.0f;
  static constexpr uint32_t victim_filter = 0x50004;
  static constexpr uint32_t crash_filter = 0x2003;

  explicit skornel_dive_bomb_action(ai_goal* g = nullptr) : cached(g) {}

  void init_at_entity(entity* target_entity, float ram_speed, float ram_turn_rate);
  void init_at_point(const vector3d& aim_point, float ram_speed, float ram_turn_rate);
  // flight_time and heading toward point from where the skornel stands.
  void plan();

  void start() override;
  bool update(float dt) override;
  void stop() override;

  int32_t step = 0;
  float flight_time = 0.0f;
  vector3d point{0.0f, 0.0f, 0.0f};
  vector3d heading{0.0f, 0.0f, 1.0f};
  node_vector<entity_handle> hit_list;
  float speed = 25.0f;
  float turn_rate = 0.7853982f;
  float turn_yaw = 0.0f;
  entity_handle target;
  bool has_target = false;

private:
  void refresh_point();
  void fly(entity& e, float dt);
  void zero_motion();
  node_vector<entity_handle> victims_;  // a hit may destroy a later one
};

class skornel_feather_action : public pooled_action<skornel_feather_action> {
public:
  static constexpr int32_t slot = 7;
  static constexpr float volley_period = 0.15f;

  explicit skornel_feather_action(ai_goal* g = nullptr) : cached(g) {}

  void init_at_point(const vector3d& aim_point, float missile_spread, int32_t count);
  void init_at_entity(entity* target_entity, float missile_spread, int32_t count);

  void start() override;
  bool update(float dt) override;
  void stop() override;

  int32_t step = 0;
  bool front = true;
  int32_t missiles_left = 0;
  float spread = 3.0f;
  float volley_timer = 0.0f;
  vector3d point{0.0f, 0.0f, 0.0f};
  entity_handle target;

private:
  void set_front();
  void fire_one(entity& e, bool right);
};

class skornel_shield_action : public pooled_action<skornel_shield_action> {
public:
  static constexpr uint32_t shield_physical_flag = 0x100;

  explicit skornel_shield_action(ai_goal* g = nullptr) : cached(g) {}

  void set_time(float seconds) { shield_time = seconds; }

  void start() override;
  bool update(float dt) override;
  void stop() override;

  int32_t step = 0;
  bool saved_physical_flag = false;
  float shield_time = 5.0f;
  float armour = 0.0f;
  float start_hit_points = 0.0f;
  float regen_rate = 0.0f;
};

}  // namespace zv
