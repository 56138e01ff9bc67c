#pragma once
// The venkar's pooled attack actions: the tail blast (a leap, then a burning tail swept over the
// ground that blasts everything near every 0.1 s), the ground punch (invulnerable while it plays,
// one blast at the strike) and the grab (a leap at the victim that, when it connects, holds him in
// front of the boss to sting or throw him).
//
// Rules of the room:
// - Pooled per class (action_cache.h): acquire from the class, init, hand to the goal's
//   start_action. The tail blast and the ground punch set bit 0x40000 of the AI's first flags word
//   and clear 0x200 and 0x2000000 while they run; stop gives them back.
// - The strike marks are the raised bits of entity::ANIM_ACTION (the leap's contact, the punch's
//   strike) and entity::ATTACK (the sting's and throw's blows); each is cleared once used.
// - The grab's victim is a handle, read afresh each frame; a gone victim is caught by nobody. No
//   victim means no collision exceptions and no end damage.
// - Level-script hooks go by signature text with the boss first, and are skipped when the level
//   lacks them. "kill_venkar_tail_attack(entity)" ends every "venkar_tail_attack" exactly once.
// - Main thread only.

#include <cstdint>

#include "ai/actions/anim_actions.h"
#include "core/math/vector3d.h"
#include "entity/base/entity_handle.h"
#include "hwl/sound/aud_api.h"

namespace zv {

class entity;

class venkar_tail_blast_action : public pooled_action<venkar_tail_blast_action> {
public:
  static constexpr float tick = 0.1f;

  explicit venkar_tail_blast_action(ai_goal* g = nullptr) : cached(g) {}

  // duration = base + var x u.
  void init(const vector3d& position, float blast_radius, float blast_damage, float blast_push, float duration_base,
            float duration_var);
  void start() override;
  bool update(float dt) override;
  void stop() override;

  audInstanceId loop_sound = 0;
  float time_left = 0.0f;
  float tick_timer = 0.0f;
  vector3d origin{0.0f, 0.0f, 0.0f};
  float radius = 5.0f;
  float damage = 8.0f;
  float push = 9.0f;
  float duration = 2.25f;
  bool armed = false;
  bool launching = false;
  bool blasting = false;
  // Area blasts made, for the tests' accounting.
  int32_t blasts = 0;

private:
  void end_blast(entity& e);
};

class venkar_ground_punch_action : public pooled_action<venkar_ground_punch_action> {
public:
  explicit venkar_ground_punch_action(ai_goal* g = nullptr) : cached(g) {}

  void init(float blast_radius, float blast_damage);
  void start() override;
  bool update(float dt) override;
  void stop() override;

  float radius = 9.0f;
  float damage = 30.0f;
  bool armed = false;
};

class venkar_grab_action : public pooled_action<venkar_grab_action> {
public:
  enum : int32_t { STING = 0, THROW = 1 };
  static constexpr float catch_reach = 2.0f;
  static constexpr float hold_distance = 1.2f;
  static constexpr int32_t end_damage = 20;

  explicit venkar_grab_action(ai_goal* g = nullptr) : cached(g) {}

  void init(entity* grab_victim, int32_t grab_kind, float chance_of_voice);
  void start() override;
  bool update(float dt) override;
  void stop() override;

  int32_t kind = STING;
  entity_handle victim;
  float voice_chance = 1.0f;
  bool victim_done = false;
  bool leaping = false;
  bool victim_disabled = false;
  bool first_strike_done = false;
  // The victim was caught at the contact mark.
  bool caught = false;

private:
  void catch_victim(entity& boss, entity& v);
};

// Places e at the world point (in its parent's space when it has one) and announces the move.
void place_at_world_point(entity& e, const vector3d& world_point);

}  // namespace zv
