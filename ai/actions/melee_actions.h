#pragma once
// The melee actions: melee_item_action swings a held melee item as a melee strike whose animation
// and sound come from the item.
//
// Rules of the room:
// - Pooled per class (action_cache.h). The item is held by handle and read through
//   items/weapon_queries.h (its damage_mod is the strike's reach).
// - The swing is the first of "USE_" + item name + arm suffix, "USE_" + item name,
//   "USE_MELEE_ITEM" the entity's table can choose an animation for, else "PUNCH"; its sound group
//   is "USE_" + item name.
// - Main thread only.

#include <cstdint>

#include "ai/actions/action_cache.h"
#include "ai/actions/anim_actions.h"
#include "core/base/pooled_string.h"
#include "entity/base/entity_handle.h"

namespace zv {

class melee_item_action : public pooled_action<melee_item_action, melee_strike_action> {
public:
  explicit melee_item_action(ai_goal* g = nullptr) : cached(g) {}

  void init(entity* melee_item, int32_t anim_slot, int32_t damage);

  entity_handle item;
  pooled_string sound_name;
};

}  // namespace zv
