#pragma once
// The action classes whose caches the first AI of a level fills in advance: the gun and
// weapon-handling actions (weapon_actions.h), the throw and launch (item_actions.h), the melee item
// (melee_actions.h) and the hit switch (fight_actions.h).
//
// Rules of the room:
// - Every class here is pooled per class (action_cache.h), derived classes too, and is made only
//   by its cache.
// - Main thread only.

#include "ai/actions/action_cache.h"
#include "ai/actions/ai_action.h"
#include "ai/actions/anim_actions.h"
#include "ai/actions/fight_actions.h"
#include "ai/actions/item_actions.h"
#include "ai/actions/melee_actions.h"
#include "ai/actions/weapon_actions.h"
