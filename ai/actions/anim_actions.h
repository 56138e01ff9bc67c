#pragma once
// The three general-purpose actions goals of every kind start: anim_action plays one animation on
// one slot of the AI's entity and is done when it ends; melee_strike_action is an animation whose
// attack signal strikes the AI's melee partner; script_call_action starts a global function of the
// level script and is done when that thread has finished.
//
// Rules of the room:
// - Pooled per class (action_cache.h), derived classes too; each initialiser resets hold and the
//   four chosen results, and stop sets the time scale back to 1.0.
// - anim_action plays with the flags 0x4001, plus 0x4 looping or 0x8 not, plus 0x2, 0x200, 0x800
//   and 0x20 for reverse, option_200, tween and option_20.
// - A strike hits at most once per raise of entity::ATTACK (it clears the raised mark itself); it
//   misses at radius + radius + reach or beyond and does nothing from behind.
// - script_call_action holds its entities by handle (a gone entity is pushed as 0) and pushes each
//   as its checked 32-bit script handle; its thread runs in the next script pass, never at once,
//   and stopping the action does not end the thread.
// - Main thread only.

#include <cstdint>

#include "ai/actions/action_cache.h"
#include "ai/actions/ai_action.h"
#include "core/base/pooled_string.h"
#include "core/math/vector3d.h"
#include "entity/base/entity_handle.h"

namespace zv {

class entity;
class vm_thread;

// A concrete pooled action class C derived from Base.
template <class C, class Base = ai_action>
using pooled_action = cached<C, Base, ai_action>;

// The entity's 3D sound group at full volume and pitch; nothing without an entity or its sound.
void play_group(entity* e, const char* group);

class anim_action : public pooled_action<anim_action> {
public:
  static constexpr uint32_t base_play_flags = 0x4001;
  static constexpr float hold_radius = 0.25f;

  explicit anim_action(ai_goal* g = nullptr) : cached(g) {}

  // name: a request name of the entity's animation table (sound_group empty for none).
  void init(const pooled_string& name, int32_t channel, const pooled_string& sound_group, bool loop, bool reverse,
            bool option_200, bool tween, bool option_20, float time_scale);
  // An animation the caller chose from the table itself: played by name through the entity.
  void init_chosen(const pooled_string& name, int32_t channel, const pooled_string& sound_group,
                   uint32_t play_flags, int32_t damage, float recover_time, float recover_var, uint32_t entry_flags,
                   float time_scale);
  // The play flags word start passes.
  uint32_t play_flags() const;

  void start() override;
  bool update(float dt) override;
  void stop() override;

  pooled_string anim_name;
  pooled_string sound_group;
  int32_t channel = 0;
  bool loop = false;
  bool reverse = false;
  bool option_200 = false;
  bool tween = false;
  bool direct = false;
  bool option_20 = false;
  int32_t chosen_damage = 0;
  float chosen_recover_time = 0.0f;
  float chosen_recover_var = 0.0f;
  uint32_t chosen_flags = 0;
  float time_scale = 1.0f;
  vector3d anchor{0.0f, 0.0f, 0.0f};
  bool hold = false;

protected:
  // Whether the 0.25 sphere at the entity's position is free of level geometry.
  bool hold_spot_free(entity& e, const vector3d& at) const;
};

class melee_strike_action : public pooled_action<melee_strike_action, anim_action> {
public:
  // Checked against 1.5707964 (pi/2) from just below it (the strike's test relies on its being
  // within 1e-5 of a right angle).
  static constexpr float behind_angle = 1.570795f;
  static_assert(behind_angle > 1.570787f && behind_angle < 1.570806f);
  static constexpr int32_t strike_radio_begin = 8;
  static constexpr int32_t strike_radio_end = 9;

  explicit melee_strike_action(ai_goal* g = nullptr) : cached(g) {}

  void init(const pooled_string& name, const pooled_string& sound_group, int32_t channel, int32_t kind,
            float extra_reach, float scale);
  void start() override;
  bool update(float dt) override;
  void stop() override;
  // The strike of this frame, when entity::ATTACK was raised since it was last consumed.
  void strike();

  int32_t damage_kind = 3;
  float reach = 0.0f;
  // Scales the animation entry's damage (truncated); init sets it back to 1.
  float damage_mod = 1.0f;

private:
  void tell_partner(int32_t type);
};

class script_call_action : public pooled_action<script_call_action> {
public:
  enum : int32_t { LAYOUT_COUNT = 12 };

  explicit script_call_action(ai_goal* g = nullptr) : cached(g) {}

  // One initialiser per argument layout (0 to 11), arguments in push order; init is layout 1.
  void init_none(const pooled_string& sig);                                          // 0
  void init(const pooled_string& sig, entity* a);                                    // 1
  void init_num(const pooled_string& sig, float n);                                  // 2
  void init_vec(const pooled_string& sig, const vector3d& v);                        // 3
  void init(const pooled_string& sig, entity* a, entity* b);                         // 4
  void init(const pooled_string& sig, entity* a, entity* b, entity* c);              // 5
  void init(const pooled_string& sig, entity* a, float n);                           // 6
  void init(const pooled_string& sig, entity* a, entity* b, float n);                // 7
  void init(const pooled_string& sig, entity* a, const vector3d& v);                 // 8
  void init(const pooled_string& sig, entity* a, const vector3d& v, const vector3d& w);  // 9
  void init(const pooled_string& sig, entity* a, entity* b, const vector3d& v, const vector3d& w);  // 10
  void init(const pooled_string& sig, entity* a, const vector3d& v, float n);        // 11

  void start() override;
  bool update(float dt) override;
  void stop() override { flags &= ~RUNNING; }

  int32_t layout = 0;
  pooled_string signature;
  entity_handle entity_a, entity_b, entity_c;
  float number = 0.0f;
  vector3d vector_a{0.0f, 0.0f, 0.0f}, vector_b{0.0f, 0.0f, 0.0f};
  vm_thread* thread = nullptr;
  uint32_t thread_serial = 0;

private:
  void set(int32_t lay, const pooled_string& sig, entity* a = nullptr, entity* b = nullptr, entity* c = nullptr);
  void push_arguments() const;
};

}  // namespace zv
