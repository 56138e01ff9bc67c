#pragma once
// The action classes whose caches the first AI of a level fills in advance: the gun and
// weapon-handling actions (weapon_actions.h), the throw and launch (item_actions.h), the melee item
// (melee_actions.h) and the hit switch.
//
// Rules of the room:
// - Every class here is pooled per class (action_cache.h), derived classes too, and is made only
//   by its cache.
// - Main thread only.

#include "ai/actions/action_cache.h"
#include "ai/actions/ai_action.h"
#include "ai/actions/anim_actions.h"
#include "ai/actions/item_actions.h"
#include "ai/actions/melee_actions.h"
#include "ai/actions/weapon_actions.h"

namespace zv {

// The hit switch action is still a shell that keeps its own cache and is done at its first update.
class hit_switch_action : public pooled_action<hit_switch_action, anim_action> {
public:
  explicit hit_switch_action(ai_goal* g = nullptr) : cached(g) {}
};

}  // namespace zv
