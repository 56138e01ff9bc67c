#pragma once
// The melee actions: melee_item_action swings a held melee item as a melee strike whose animation
// and sound come from the item; melee_attack_action plays the moves of the AI's combo table, hits
// the victims in a move's reach and arcs when its animation raises entity::ATTACK (or all along for
// NON_SIGNAL moves) and chains the moves its owner queues by button.
//
// Rules of the room:
// - Pooled per class (action_cache.h). The item is held by handle and read through
//   items/weapon_queries.h (its damage_mod is the strike's reach).
// - The swing is the first of "USE_" + item name + arm suffix, "USE_" + item name,
//   "USE_MELEE_ITEM" the entity's table can choose an animation for, else "PUNCH"; its sound group
//   is "USE_" + item name.
// - An attack type asks for its move (PUNCH, KICK, JUMP, SPECIAL, the directional PUNCH_ and KICK_
//   kinds, the dragon moves); a missing directional move other than _C falls back to the plain one
//   and the type with it. Looking a move up inserts a default one into the table, which stays.
// - Each move starts with an empty hit list: a multi-hit move hits a victim once per move, any
//   other move once per hit window. Team mates are spared by a non-zero team id only; the enemy
//   mask decides the rest.
// - The AI flag bits: 9 and 25 (the hit reactions) are held down during the attack unless allowed,
//   18 and 27 mark the attack, 14 and 15 (lying) make a body no victim, 29 stores a prone time;
//   second-word bit 12 (a combo breaker's hit) ends the attack.
// - Main thread only.

#include <cstdint>

#include "ai/actions/action_cache.h"
#include "ai/actions/anim_actions.h"
#include "ai/combos/combo_table.h"
#include "core/base/memory.h"
#include "core/base/pooled_string.h"
#include "core/math/vector3d.h"
#include "entity/base/entity_handle.h"

namespace zv {

class melee_item_action : public pooled_action<melee_item_action, melee_strike_action> {
public:
  explicit melee_item_action(ai_goal* g = nullptr) : cached(g) {}

  void init(entity* melee_item, int32_t anim_slot, int32_t damage);

  entity_handle item;
  pooled_string sound_name;
};

class melee_attack_action : public pooled_action<melee_attack_action> {
public:
  static constexpr uint32_t find_mask = 0x10050004;  // damageable, visible, alive, in clear sight
  static constexpr float search_reach = 3.0f;
  static constexpr float multi_hit_period = 0.05f;
  static constexpr int32_t radio_attack_begin = 8;
  static constexpr int32_t radio_attack_end = 9;
  static constexpr int32_t radio_attack_cancel = 10;

  explicit melee_attack_action(ai_goal* g = nullptr) : cached(g) {}

  // The move name an attack type asks for.
  static const char* move_name(int32_t type);
  // Sets the attack type and the allow flags and loads the move (the second value is not read).
  void choose_move(int32_t type, int32_t unused, bool allow9, bool allow25);
  // Queues the link from the current (or last queued) move for the button at the current time;
  // the table's link, or null.
  const combo_link* queue_combo(int32_t button, bool strict);
  // One blow along v.
  void strike(entity* victim, const vector3d& v);

  void start() override;
  bool update(float dt) override;
  void stop() override;

  combo_move move;
  int32_t attack_type = 0;
  node_vector<combo_link> queue;
  bool allow_flag9 = false;
  bool allow_flag25 = false;
  bool saved_flag9 = false;
  bool saved_flag25 = false;
  bool hit_something = false;
  float multi_hit_timer = 0.0f;
  node_vector<entity_handle> hits;
  int32_t combo_count = 0;

private:
  // Plays the move in slot 7 with play_flags, calls its script, counts it and tells the target.
  void begin_move(uint32_t play_flags);
  void tell(ai_component* to, int32_t type);
  void tell_target(int32_t type);
  bool was_hit(const entity* e) const;
  bool arcs_pass(entity& e, const vector3d& v) const;
  bool own_hits() const;
  void hit_test(entity& e, float dt);
  void chain();
};

}  // namespace zv
