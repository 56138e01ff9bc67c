#pragma once
// What the thrown-item tests stand on: the entity-file fixture (a level with one room, the world's
// lists, the entity maker) with the items installed, thrown items fed from small ".enx" texts, a
// thrower, victims with hit points in the room, and signal counters.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "entity/damage/damage_interface.h"
#include "entity/maker/tests/entity_file_fixture.h"
#include "entity/physics/physical_interface.h"
#include "items/effects/effect_cache.h"
#include "items/effects/install_effects.h"
#include "items/item/install_items.h"
#include "items/items_services.h"
#include "items/thrown/grenade.h"
#include "items/thrown/thrown_item.h"
#include "items/weapon_queries.h"
#include "world/entity_kinds.h"

namespace zv::testing_support {

class thrown_test : public entity_file_test {
protected:
  thrown_test()
      : saved_makers_(get_entity_kind_makers()), saved_readers_(get_entity_kind_readers()),
        saved_hooks_(get_effect_hooks()), saved_source_(get_effect_entity_source()),
        saved_weapons_(get_weapon_queries()), saved_services_(get_items_services()) {
    install_items();
    install_effects();
    get_entity_kind_readers().read_item = get_entity_kind_makers().item;
    get_entity_kind_readers().read_thrown_item = get_entity_kind_makers().thrown_item;
    thrower.set_rel_position(vector3d(0, 0, 0));
  }
  ~thrown_test() override {
    thrown_item::clear_all_grenades();
    flying_grenades().clear();
    get_entity_kind_makers() = saved_makers_;
    get_entity_kind_readers() = saved_readers_;
    set_effect_hooks(saved_hooks_);
    set_effect_entity_source(saved_source_);
    set_weapon_queries(saved_weapons_);
    set_items_services(saved_services_);
  }

  // A thrown item of the file items\<base> with the ".enx" text (item and thrown sections),
  // held by the thrower.
  thrown_item* item_of(const std::string& base, const std::string& enx) {
    write("items/" + base + ".ent", "NEWENT node " + base + " thrown chunkend");
    write("items/" + base + ".enx", "item: THROWN chunkend " + enx);
    auto* t = dynamic_cast<thrown_item*>(make(("items\\" + base).c_str(), base.c_str()));
    if (t != nullptr) t->set_owner(&thrower);
    return t;
  }
  // A visible entity with hit points in the room at p.
  entity& victim(const vector3d& p, int hit_points = 1000) {
    auto e = std::make_unique<entity>(entity_id::make_unique(), F1_VISIBLE);
    e->set_rel_position(p);
    e->damage = new damage_interface(e.get());
    e->damage.get()->hit_points.value = hit_points;
    level.region(room)->entities.push_back(e.get());
    victims.push_back(std::move(e));
    return *victims.back();
  }
  static int taken(entity& e) { return 1000 - e.damage.get()->hit_points.value; }
  // Runs the grenade's frames for seconds at 60 a second; answers the frames run until it went
  // inactive (all of them when it did not).
  static int run(grenade& g, float seconds, float dt = 1.0f / 60.0f) {
    const int frames = static_cast<int>(seconds / dt + 0.5f);
    for (int i = 0; i < frames; ++i) {
      if (g.inactive) return i;
      g.frame_advance(dt);
    }
    return frames;
  }
  // Counts the raises of signal index on s.
  struct counter {
    int raised = 0;
  };
  int listen(signaller& s, int index, counter& c) {
    return s.get_signal(index)->add_callback([](signaller*, void* d) { ++static_cast<counter*>(d)->raised; }, &c, false);
  }
  static physical_interface& body(grenade& g) { return *get_physical_interface(g); }

  entity thrower{entity_id("THROWER"), F1_VISIBLE};
  std::vector<std::unique_ptr<entity>> victims;

private:
  entity_kind_makers saved_makers_;
  entity_kind_readers saved_readers_;
  effect_hooks saved_hooks_;
  effect_entity_source saved_source_;
  weapon_queries saved_weapons_;
  items_services saved_services_;
};

}  // namespace zv::testing_support
