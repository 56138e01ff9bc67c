#include "ai/actions/melee_actions.h"

#include <string>

#include "ai/actions/weapon_actions.h"
#include "core/text/packed_name.h"
#include "entity/anim/anim_interface.h"
#include "entity/base/entity.h"
#include "items/carried_item.h"
#include "items/weapon_queries.h"

namespace zv {

void melee_item_action::init(entity* melee_item, int32_t anim_slot, int32_t damage) {
  item = melee_item;
  const carried_item* c = as_carried_item(melee_item);
  const std::string base = std::string("USE_") + (c != nullptr ? c->item_name.c_str() : "");
  sound_name = pooled_string(base.c_str());
  std::string chosen = "PUNCH";
  entity* e = get_entity();
  if (e != nullptr && e->anim != nullptr) {
    const std::string candidates[] = {base + (melee_item != nullptr ? arm_suffix(*melee_item) : ""), base,
                                      "USE_MELEE_ITEM"};
    for (const std::string& name : candidates) {
      if (name.size() > 40) continue;
      if (!e->anim->choose_anim(packed_name(name.c_str()), nullptr, nullptr, nullptr, nullptr).empty()) {
        chosen = name;
        break;
      }
    }
  }
  const float item_reach = melee_item != nullptr ? weapon::damage_mod(*melee_item) : 0.0f;
  melee_strike_action::init(pooled_string(chosen.c_str()), sound_name, anim_slot, damage, item_reach, 1.0f);
}

}  // namespace zv
