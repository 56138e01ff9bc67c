#pragma once
// The action classes whose caches the first AI of a level fills in advance. Their behaviour
// belongs to the items that build them (the gun and weapon-handling, item and melee item actions);
// until then each is a shell that keeps its own cache and is done at its first update. The hit
// switch is built (fight_actions.h).
//
// Rules of the room:
// - Every class here is pooled per class (action_cache.h), derived classes too, and is made only
//   by its cache.
// - Main thread only.

#include "ai/actions/action_cache.h"
#include "ai/actions/ai_action.h"
#include "ai/actions/anim_actions.h"
#include "ai/actions/fight_actions.h"

namespace zv {

// anim_action and melee_strike_action are built (anim_actions.h); the shells below derive from
// them or stand alone.
class melee_item_action : public pooled_action<melee_item_action, melee_strike_action> {
public:
  explicit melee_item_action(ai_goal* g = nullptr) : cached(g) {}
};

// The shells that derive from ai_action directly.
#define ZV_SHELL_ACTION(name)                                   \
  class name : public pooled_action<name> {                     \
  public:                                                       \
    explicit name(ai_goal* g = nullptr) : cached(g) {}          \
    bool update(float) override { return true; }                \
  };
ZV_SHELL_ACTION(gun_fire_action)
ZV_SHELL_ACTION(reload_action)
ZV_SHELL_ACTION(cock_action)
ZV_SHELL_ACTION(draw_weapon_action)
ZV_SHELL_ACTION(holster_weapon_action)
ZV_SHELL_ACTION(item_throw_action)
ZV_SHELL_ACTION(item_launch_action)
#undef ZV_SHELL_ACTION

}  // namespace zv
