#pragma once
// The moltar's pooled attack actions: the 360 machete spin, the impact strike with its three-hit
// combo, the lunging machete leap, the long jump, the berserk potion and the breaking of the rifle.
//
// Rules of the room:
// - Pooled per class (action_cache.h): acquire from the class, set up, hand to the goal's
//   start_action. Every action plays on channel 9 (the impact strike on the channel its init
//   names) through the AI's play_anim with stop-when-missing: 0xA01 for launches, strikes and
//   landings, 0x201 for the flying loops.
// - While the spin, lunge, long jump, potion or rifle break runs, bit 0x40000 of the AI's first
//   flags word is set; the spin, potion and break clear 0x200 and 0x2000000 meanwhile, the lunge
//   and the long jump clear 0x200 and give it back its saved value at stop. Every stop undoes what
//   its start changed (flags, the gravity multiplier, the rifle's holstered and hidden state).
// - The cue point of an animation is the raised mark of the entity's ANIM_ACTION signal, its hit
//   point the mark of ATTACK; an action tests a mark and clears it.
// - Blows (the impact strike, the lunge's landing) go to the AI's melee partner, the attack target
//   its goal copied from its target; without one nothing is struck.
// - Level-script hooks go by their signature texts with the moltar first and are skipped when the
//   level lacks them. Main thread only.

#include <cstdint>

#include "ai/actions/action_cache.h"
#include "ai/actions/anim_actions.h"
#include "core/math/vector3d.h"
#include "entity/base/entity_handle.h"

namespace zv {

class ai_component;
class entity;

namespace moltar {

inline constexpr uint32_t busy_in_attack = 0x40000;
inline constexpr uint32_t wound_bits = 0x2000200;  // cleared while berserk, spinning, drinking, breaking
inline constexpr uint32_t berserk_bit = 0x2;       // of the AI's third flags word (goal_flags)
inline constexpr const char* machete_id = "r_machette";
inline constexpr const char* knife_id = "throw_knife";
inline constexpr const char* rifle_id = "r_rifle";

// The blow of the impact strike and the lunge: the attack target within both radii + 1 and no more
// than a right angle off the moltar's facing takes amount of kind, and "IMPACT" plays on it.
// True when it landed.
bool strike(ai_component& ai, int32_t amount, int32_t kind);
// The entity a hand-held item shows in the hand (the item itself when it has none); null for null.
entity* hand_entity_of(entity* item);
// Whether the AI is berserk.
bool is_berserk(const ai_component& ai);

}  // namespace moltar

class moltar_360_machete_action : public pooled_action<moltar_360_machete_action> {
public:
  static constexpr int32_t channel = 9;
  static constexpr float reach = 2.0f;
  static constexpr uint32_t find_mask = 0x50004;

  explicit moltar_360_machete_action(ai_goal* g = nullptr) : cached(g) {}

  void set_damage(int32_t amount) { damage = amount; }
  void start() override;
  bool update(float dt) override;
  void stop() override;

  int32_t damage = 30;
  bool hit = false;

private:
  entity_handle machete_;
};

class moltar_impact_action : public pooled_action<moltar_impact_action, anim_action> {
public:
  static constexpr int32_t light_damage = 15;
  static constexpr int32_t heavy_damage = 30;

  explicit moltar_impact_action(ai_goal* g = nullptr) : cached(g) {}

  // The animation with play bit 0x800 only, at speed 1.0; the counter back to 0.
  void init(const pooled_string& name, int32_t slot, const pooled_string& follow_up);
  void start() override;
  bool update(float dt) override;
  void stop() override;

  int32_t strike_counter = 0;
};

class moltar_lunge_action : public pooled_action<moltar_lunge_action> {
public:
  static constexpr int32_t channel = 9;
  static constexpr float horizontal_speed = 15.0f;
  static constexpr float gravity = 1.25f;
  static constexpr int32_t landing_damage = 50;

  explicit moltar_lunge_action(ai_goal* g = nullptr) : cached(g) {}

  void set_point(const vector3d& p) { point = p; }
  void start() override;
  bool update(float dt) override;
  void stop() override;

  int32_t step = 0;
  float speed = 0.0f;
  vector3d point{0.0f, 0.0f, 0.0f};
  float saved_gravity_multiplier = 1.0f;
  bool saved_flag_0x200 = false;
};

class moltar_long_jump_action : public pooled_action<moltar_long_jump_action> {
public:
  enum : int32_t { FORWARD = 0, GIVEN = 1, TO_POINT = 2 };
  static constexpr int32_t channel = 9;

  explicit moltar_long_jump_action(ai_goal* g = nullptr) : cached(g) {}

  void set_speed(float s) {
    speed = s;
    mode = FORWARD;
  }
  void set_launch(const vector3d& direction, float s) {
    point = direction;
    speed = s;
    mode = GIVEN;
  }
  void set_point(const vector3d& p) {
    point = p;
    mode = TO_POINT;
  }
  void start() override;
  bool update(float dt) override;
  void stop() override;

  int32_t step = 0;
  float speed = 10.0f;
  vector3d point{0.0f, 0.0f, 0.0f};
  int32_t mode = FORWARD;
  float saved_gravity_multiplier = 1.0f;
  bool saved_flag_0x200 = false;
};

class moltar_berserk_action : public pooled_action<moltar_berserk_action, anim_action> {
public:
  explicit moltar_berserk_action(ai_goal* g = nullptr) : cached(g) {}

  void start() override;
  bool update(float dt) override;
  void stop() override;

  int32_t signal_count = 0;
};

class moltar_break_rifle_action : public pooled_action<moltar_break_rifle_action, anim_action> {
public:
  explicit moltar_break_rifle_action(ai_goal* g = nullptr) : cached(g) {}

  // Keeps the rifle and sets up "BREAK_RIFLE" on channel 9 (play bit 0x800 only, speed 1.0).
  void init(entity* rifle_item);
  void start() override;
  bool update(float dt) override;
  void stop() override;

  entity_handle rifle;
};

}  // namespace zv
