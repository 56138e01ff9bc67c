#pragma once
// The grelk's pooled actions on foot:
// - grelk_grab_action: a leap at the hero, then a slam, a punch, a throw or a choking hold that the
//   player breaks by pressing buttons quickly (controls 184-187).
// - grelk_counter_action: the answer to the hero's jump punch or kick: the attacker caught in front
//   and struck.
// - grelk_ground_zero_action: the grelk rises, hovers while a shock wave builds (pushing the hero
//   away) and slams down, wave after wave; invulnerable meanwhile.
// - grelk_blur_attack_action: a rush at many times the normal speed to a point beside or behind the
//   target, with a looping flame sound.
//
// Rules of the room:
// - Pooled per class (action_cache.h): acquire, set up, hand to the goal's start_action.
// - The grab and the counter take the victim over while they hold him: his AI is disabled from the
//   catch until his reaction ends (or the action stops), he is placed relative to the grelk, and
//   stop always hands back what is still owed (the AI, the collision exceptions, the flag bits).
// - The victim is an entity handle read afresh each update: a removed victim ends the hold.
// - Catch and hit frames are the raised marks of the grelk's ANIM_ACTION and ATTACK signals, cleared
//   when used. Level-script hooks go by signature and are skipped when the level lacks them.
// - Main thread only.

#include <cstdint>

#include "ai/actions/action_cache.h"
#include "ai/actions/anim_actions.h"
#include "core/math/vector3d.h"
#include "entity/base/entity_handle.h"
#include "hwl/sound/aud_api.h"
#include "world/collision/line_query.h"
#include "world/game/game_services.h"

namespace zv {

class ai_goal;

class grelk_grab_action : public pooled_action<grelk_grab_action> {
public:
  enum : int32_t { SLAM = 0, PUNCH = 1, THROW = 2, CHOKE = 3 };
  static constexpr int32_t move_slot = 10;
  static constexpr int32_t reaction_slot = 12;
  static constexpr int32_t presses_to_break = 12;
  static constexpr int32_t squeeze_damage = 20;

  explicit grelk_grab_action(ai_goal* g = nullptr);

  void setup(entity* grabbed, int32_t kind, float taunt, int32_t damage);
  void start() override;
  bool update(float dt) override;
  void stop() override;

  int32_t grab_kind = SLAM;
  entity_handle victim;
  float taunt_chance = 0.0f;
  bool released = false;
  bool leaping = false;
  bool holding = false;
  bool lifting = false;
  int32_t press_count = 0;
  float press_window = 0.0f;
  float squeeze_timer = 0.0f;
  float hold_timer = 0.0f;
  bool had_presses = false;
  int32_t squeeze_count = 0;
  int32_t strike_damage = 20;
  axis_button mash_buttons[4];

private:
  void catch_victim(entity& grelk, entity& held);
  // The choking hold's step; true when the victim broke free.
  bool squeeze(entity& grelk, entity& held, float dt);
  bool victim_disabled_ = false;
};

class grelk_counter_action : public pooled_action<grelk_counter_action> {
public:
  enum : int32_t { KICK = 0, PUNCH = 1 };
  static constexpr int32_t slot = 10;

  explicit grelk_counter_action(ai_goal* g = nullptr) : cached(g) {}

  void setup(entity* attacker, int32_t kind, int32_t damage);
  void start() override;
  bool update(float dt) override;
  void stop() override;

  entity_handle victim;
  int32_t counter_kind = PUNCH;
  int32_t strike_damage = 20;
  bool running = false;
  bool released = false;
};

class grelk_ground_zero_action : public pooled_action<grelk_ground_zero_action> {
public:
  static constexpr float default_push_speed = 4.0f;

  explicit grelk_ground_zero_action(ai_goal* g = nullptr) : cached(g) {}

  void setup(float x, float y, float z, float unused, float reach, float hover, float hover_var, float wave_damage,
             int32_t waves, bool frozen);
  void start() override;
  bool update(float dt) override;
  void stop() override;

  vector3d center{0.0f, 0.0f, 0.0f};
  float unused_value = 0.0f;
  float radius = 0.0f;
  float hover_time = 0.0f;
  float hover_time_var = 0.0f;
  float hover_timer = 0.0f;
  float damage = 0.0f;
  float push_speed = default_push_speed;
  float hover_time_drawn = 0.0f;
  bool blasting = false;
  bool rising = false;
  bool hovering = false;
  bool launching = false;
  bool configured = false;
  bool timer_frozen = false;
  bool abort = false;
  line_query wave_probe;
  int32_t waves_left = 0;

private:
  void push_hero(entity& hero, const vector3d& d, float dt);
};

class grelk_blur_attack_action : public pooled_action<grelk_blur_attack_action> {
public:
  explicit grelk_blur_attack_action(ai_goal* g = nullptr) : cached(g) {}

  void setup(entity* rushed_at, float speed) {
    target = entity_handle(rushed_at);
    speed_modifier = speed;
  }
  void start() override;
  bool update(float dt) override;
  void stop() override;

  float speed_modifier = 1.0f;
  audInstanceId flame_sound = 0;
  entity_handle target;
};

// The point of a blur rush at the target from the grelk: turned pi/4 to pi from the target's facing,
// distance drawn by the caller; pulled half a unit off a wall between.
vector3d grelk_rush_point(entity& grelk, entity& target, float distance);
// The ground below the grelk (the downward segment's hit); its own position without ground or region.
vector3d grelk_ground_point(entity& grelk);

}  // namespace zv
