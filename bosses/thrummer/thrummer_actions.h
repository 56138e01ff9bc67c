#pragma once
// The thrummer's pooled attack actions: the ring blast (a ground pound, weak or pulsing), the spinner
// (a spin that blasts and drags the hero in, then a dizzy spell), the blast jump (a ballistic jump
// launched by a blast under its feet), the gauntlet volley and the quick gauntlet shot, and the
// shock punch and super blast, which none of the boss's goals starts.
//
// Rules of the room:
// - Pooled per class (action_cache.h): acquire from the class, set up, hand to the goal's
//   start_action. Every action here plays on channel 9 (the gauntlet shot on the arm channels 4 and
//   5), sets bit 0x40000 of its AI's first flags word (busy in an attack) while it runs and clears it
//   at stop.
// - Level-script hooks go by their signature texts with the boss first, and are skipped when the
//   level lacks them. A hook that marks the start of something owed an end ("..._start" and
//   "..._end") is paired: the end is called exactly once, when the action ends or at stop.
// - The "action frame" of an animation is the raised mark of the entity's ANIM_ACTION signal; each
//   action clears the mark when it starts waiting for one and after it has used one.
// - Debug notices go to the message board (world/game/message_board.h), which shows nothing.
// - Main thread only.

#include <cstdint>

#include "ai/actions/action_cache.h"
#include "ai/actions/melee_actions.h"
#include "core/math/vector3d.h"
#include "hwl/sound/aud_api.h"
#include "world/collision/line_query.h"

namespace zv {

class ai_component;
class entity;

// A camera shake of a boss attack: shaken cameras within falloff of the boss, by strength, for time.
struct shake_settings {
  bool enabled = false;
  float falloff = 15.0f;
  float strength = 0.25f;
  float time = 1.0f;

  // Shakes the cameras about the entity's position when enabled.
  void shake_at(const entity& e) const;
};

// Fires the carried gun item of that name at point: along the gun's own aim when use_gun_aim (its
// shot target is then the answer), else (or when that aim found nothing) a traced shot toward the
// point becomes the gun's explicit shot. Shakes when shake is given and enabled, then the entity
// uses the item. Null when the entity carries no such item, or the shot names no entity.
entity* fire_named_gun(const char* name, entity& e, ai_component& ai, const vector3d& point, bool use_gun_aim,
                       const shake_settings* shake);

class thrummer_ring_blast_action : public pooled_action<thrummer_ring_blast_action> {
public:
  enum : int32_t { CHARGING = 0, PULSING = 1, RELEASING = 2, DONE = 3 };
  static constexpr int32_t channel = 9;

  explicit thrummer_ring_blast_action(ai_goal* g = nullptr) : cached(g) {}

  void setup(bool weak_ring, float frequency, const shake_settings* shake_with, int32_t first_damage, float first_radius,
             float first_force);
  void start() override;
  bool update(float dt) override;
  void stop() override;

  bool weak = true;
  bool blast_started = false;
  float hit_frequency = 0.0f;
  int32_t stage = CHARGING;
  audInstanceId ring_sound = 0;
  int32_t damage = 20;
  float radius = 4.0f;
  float force = 9.0f;
  shake_settings shake{true, 15.0f, 0.25f, 1.0f};
  float pulse_timer = 0.0f;
  float wait_timer = 0.0f;

private:
  void blast();
};

class thrummer_spinner_action : public pooled_action<thrummer_spinner_action> {
public:
  enum : int32_t { CHARGING = 0, SPINNING = 1, LANDING = 2, DIZZY = 3, DONE = 4 };
  static constexpr int32_t channel = 9;
  static constexpr float pull_speed_default = 5.0f;

  explicit thrummer_spinner_action(ai_goal* g = nullptr) : cached(g) {}

  void setup(float x, float y, float z, float spin_time, float spin_var, float dizzy_time, float dizzy_var,
             float frequency, const shake_settings* shake_with, int32_t blast_damage, float blast_radius,
             float blast_force);
  void start() override;
  bool update(float dt) override;
  void stop() override;

  shake_settings shake{false, 15.0f, 0.25f, 1.0f};
  int32_t stage = CHARGING;
  vector3d centre{0.0f, 0.0f, 0.0f};
  float pull_speed = pull_speed_default;
  float dizzy_duration = 1.0f;
  float dizzy_variance = 0.5f;
  float spin_duration = 3.5f;
  float spin_variance = 0.5f;
  float hit_frequency = 0.0f;
  float saved_falling_priority = -1.0f;
  audInstanceId spin_sound = 0;
  float dizzy_timer = 0.0f;
  float spin_timer = 0.0f;
  float hit_timer = 0.0f;
  bool start_hook_called = false;
  int32_t damage = 20;
  float radius = 4.0f;
  float force = 9.0f;
  line_query pull_query;

private:
  void pulse();
  void drag(float dt);
  float spin_pitch_ = 1.0f;
};

class thrummer_blast_jump_action : public pooled_action<thrummer_blast_jump_action> {
public:
  enum : int32_t { CHARGING = 0, LAUNCHED = 1, FLYING = 2, LANDING = 3, DONE = 4 };
  enum : int32_t { FIXED_SPEED = 2, HEIGHT_AWARE = 3 };
  static constexpr int32_t channel = 9;
  static constexpr float jump_gravity = 1.25f;

  explicit thrummer_blast_jump_action(ai_goal* g = nullptr) : cached(g) {}

  // The battle goal's jump: a height-aware launch where the destination lies 2 or more above or below.
  void setup_to_point(const vector3d& destination, const shake_settings* shake_with, int32_t blast_damage,
                      float blast_radius, float blast_force);
  // The rampage goal's jump: always a launch of horizontal speed 10.
  void setup_to_point_fixed_speed(const vector3d& destination, const shake_settings* shake_with,
                                  int32_t blast_damage, float blast_radius, float blast_force);
  void start() override;
  bool update(float dt) override;
  void stop() override;

  int32_t damage = 10;
  float radius = 3.0f;
  float force = 9.0f;
  int32_t stage = CHARGING;
  bool forward = false;
  float speed = 10.0f;
  vector3d direction{0.0f, 0.0f, 0.0f};
  int32_t target_mode = HEIGHT_AWARE;
  audInstanceId jump_sound = 0;
  float saved_gravity = 1.0f;
  bool saved_ai_flag_0x200 = false;
  shake_settings shake{false, 15.0f, 0.25f, 1.0f};

private:
  void setup(const vector3d& destination, int32_t mode, const shake_settings* shake_with, int32_t blast_damage,
             float blast_radius, float blast_force);
  void take_off(entity& e);
  const char* pick(const char* f, const char* b) const { return forward ? f : b; }
};

class thrummer_blast_volley_action : public pooled_action<thrummer_blast_volley_action> {
public:
  enum : int32_t { CHARGING = 0, FIRING = 1, RELEASING = 2, DONE = 3 };
  static constexpr int32_t channel = 9;

  explicit thrummer_blast_volley_action(ai_goal* g = nullptr) : cached(g) {}

  void setup(bool weak_volley, int32_t shot_count, const shake_settings* shake_with);
  void start() override;
  bool update(float dt) override;
  void stop() override;

  int32_t shots_left = 4;
  bool weak = true;
  int32_t stage = CHARGING;
  shake_settings shake{false, 15.0f, 0.25f, 1.0f};

private:
  void fire_shots(entity& e, ai_component& ai);
  void play_shot();
};

class thrummer_gauntlet_action : public pooled_action<thrummer_gauntlet_action> {
public:
  enum : int32_t { RAISING = 0, FIRE = 1, LOWERING = 2, DONE = 3 };
  static constexpr float raise_time = 0.75f;
  static constexpr float lower_time = 0.5f;

  explicit thrummer_gauntlet_action(ai_goal* g = nullptr) : cached(g) {}

  void setup(bool right_arm, const vector3d& right_aim, bool left_arm, const vector3d& left_aim,
             const shake_settings* shake_with);
  void start() override;
  bool update(float dt) override;
  void stop() override;

  int32_t stage = RAISING;
  bool left = false;
  bool right = false;
  vector3d left_point{0.0f, 0.0f, 0.0f};
  vector3d right_point{0.0f, 0.0f, 0.0f};
  float timer = 0.0f;
  shake_settings shake{false, 15.0f, 0.25f, 1.0f};
};

class thrummer_shock_punch_action : public pooled_action<thrummer_shock_punch_action, melee_strike_action> {
public:
  explicit thrummer_shock_punch_action(ai_goal* g = nullptr);
  void start() override;
};

class thrummer_super_blast_action : public pooled_action<thrummer_super_blast_action> {
public:
  static constexpr int32_t channel = 9;

  explicit thrummer_super_blast_action(ai_goal* g = nullptr) : cached(g) {}

  void setup(float time_down, float time_down_var) {
    down_time = time_down;
    down_time_var = time_down_var;
  }
  void start() override;
  bool update(float dt) override;
  void stop() override;

  float down_time = 3.0f;
  float down_time_var = 1.0f;
  float down_timer = 0.0f;
  bool start_hook_called = false;
  int32_t stage = 0;
};

}  // namespace zv
