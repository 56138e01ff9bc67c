#pragma once
// What the commando goals' tests stand on, beside the soldier rig: weapons made and given to the
// grunt by kind and band, its aimers by name, and a think with the target straight ahead.

#include <string>

#include "ai/aimers/aimer.h"
#include "enemies/soldiers/commando_goal.h"
#include "enemies/soldiers/tests/soldier_fixture.h"
#include "entity/base/entity_id.h"
#include "items/guns/gun.h"
#include "items/item/handheld_item.h"
#include "items/melee/melee_item.h"

namespace zv::testing_support {

// A grenade: a thrown hand-held item.
class test_grenade : public handheld_item {
public:
  using handheld_item::handheld_item;
  bool is_a_thrown_item() const override { return true; }
};

class commando_test : public soldier_test {
protected:
  commando_goal& commando(const std::string& keys = "") { return goal<commando_goal>("commando:", keys); }

  template <class Item>
  Item* give(float lo, float hi, uint32_t ai_flags, const char* limb = "BIP01 R HAND") {
    auto* it = new Item(entity_id::make_unique(), 0u);
    it->min_range = lo;
    it->max_range = hi;
    it->ai_flags = ai_flags;
    it->drawn_limb = pooled_string(limb);
    // The soldier's own weapons: none stacks onto another.
    it->item_name = pooled_string(("W" + std::to_string(++made_)).c_str());
    it->item_flags |= carried_item::BRAIN_WEAPON;
    body->add_item(it);
    return it;
  }
  gun* pistol(const char* limb = "BIP01 R HAND") {
    return give<gun>(0.0f, 15.0f, handheld_item::AI_PISTOL | handheld_item::AI_NEAR, limb);
  }
  gun* rifle() { return give<gun>(5.0f, 60.0f, handheld_item::AI_RIFLE | handheld_item::AI_FAR | handheld_item::AI_AUTOMATIC); }
  melee_item* club() { return give<melee_item>(0.0f, 3.0f, handheld_item::AI_MID); }
  static void draw(handheld_item* it) { it->flags |= handheld_item::DRAWN; }
  static void empty_clip(gun* g) {
    g->ammo_per_clip = 10;
    g->rounds_left = 0;
  }
  // An aimer of that name on the grunt's AI, switched off.
  aimer* add_aimer(const char* name) {
    auto* a = new aimer(&ai(), packed_name(name));
    ai().aimers.push_back(a);
    return a;
  }
  // One think with the target at distance straight ahead.
  void think_at(commando_goal& g, float distance, float height = 0.0f, float dt = 0.0f) {
    aim_at_target();
    put_target({0.0f, height, distance});
    g.think(dt);
  }
  int made_ = 0;
};

}  // namespace zv::testing_support
