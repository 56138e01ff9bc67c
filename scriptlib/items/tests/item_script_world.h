#pragma once
// What the item, gun and AI-order tests stand on: the entity class's test world (its registry,
// rooms, maker and call harness) with the real items and the real AI core installed for the test's
// scope, items of the world made in code, and entities carrying real AI components. The weapon
// queries are a recording table of the test's own: the aim each thrown item keeps, the damage it
// was given and every fill of the launch globals.

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <vector>

#include "ai/ai_interface.h"
#include "ai/ai_services.h"
#include "ai/component/ai_component.h"
#include "ai/component/install_ai_core.h"
#include "entity/entity_services.h"
#include "items/guns/gun.h"
#include "items/item/handheld_item.h"
#include "items/item/install_items.h"
#include "items/item/item.h"
#include "items/item_queries.h"
#include "items/items_services.h"
#include "items/weapon_queries.h"
#include "scriptlib/entity/tests/entity_script_world.h"
#include "world/entity_kinds.h"
#include "world/entity_lists.h"

namespace zv::testing_support {

// What the recording weapon queries saw.
struct weapon_record {
  struct aim {
    vector3d direction{0.0f, 0.0f, 0.0f};
    float speed = 0.0f;
  };
  std::map<const entity*, aim> aims;
  std::map<const entity*, int32_t> damages;
  struct launch_fill {
    entity* target;
    vector3d point, second;
  };
  std::vector<launch_fill> launch_fills;
  // Spawned, armed and detonated last, by thrown item.
  std::map<const entity*, std::array<entity*, 3>> last_projectiles;
};
inline weapon_record* current_weapons = nullptr;

// An item that a thrown item's tests can throw: only its kind test answers so.
class thrown_double : public item {
public:
  using item::item;
  bool is_a_thrown_item() const override { return true; }
};

// A hand-held item whose draws, holsters and uses are counted, not carried out.
class counted_handheld : public handheld_item {
public:
  using handheld_item::handheld_item;
  void draw(bool show) override { draws.push_back(drawn_limb.c_str()); }
  void holster(bool show) override { holsters.push_back(holster_limb.c_str()); }
  void activate(entity& user) override { users.push_back(&user); }
  std::vector<std::string> draws, holsters;
  std::vector<entity*> users;
};

// A gun whose trigger pulls are counted, not fired.
class counted_gun : public gun {
public:
  using gun::gun;
  void activate(entity& user) override { users.push_back(&user); }
  std::vector<entity*> users;
};

class item_script_test : public entity_script_test {
protected:
  item_script_test()
      : saved_makers_(get_entity_kind_makers()), saved_readers_(get_entity_kind_readers()), saved_items_(get_items_services()), saved_queries_(get_item_queries()),
        saved_weapons_(get_weapon_queries()), saved_hooks_(get_ai_hooks()), saved_ai_(get_ai_services()) {
    install_items();
    install_ai_core();
    // The first AI of a level makes the drop-shadow entity.
    w.folder.write("items/entities/dropshadow.ent", "NEWENT node dropshadow entity chunkend");
    world_dynamics_system::install_entity_kinds();
    current_weapons = &weapons;
    weapon_queries q = get_weapon_queries();
    q.get_aim = [](const entity& it, vector3d& direction, float& speed) {
      const weapon_record::aim a = current_weapons->aims[&it];
      direction = a.direction;
      speed = a.speed;
    };
    q.set_aim = [](entity& it, const vector3d& direction, float speed) {
      current_weapons->aims[&it] = {direction, speed};
    };
    q.set_item_damage = [](entity& it, int32_t damage) { current_weapons->damages[&it] = damage; };
    q.last_projectile = [](const entity& it, weapon_queries::last_projectile_kind kind) -> entity* {
      auto found = current_weapons->last_projectiles.find(&it);
      return found != current_weapons->last_projectiles.end() ? found->second[static_cast<size_t>(kind)] : nullptr;
    };
    q.set_launch_globals = [](entity* target, const vector3d& point, const vector3d& second) {
      current_weapons->launch_fills.push_back({target, point, second});
    };
    set_weapon_queries(q);
  }
  ~item_script_test() override {
    world.reset();
    current_weapons = nullptr;
    get_entity_kind_makers() = saved_makers_;
    get_entity_kind_readers() = saved_readers_;
    set_items_services(saved_items_);
    set_item_queries(saved_queries_);
    set_weapon_queries(saved_weapons_);
    set_ai_services(saved_ai_);
    set_ai_hooks(saved_hooks_);
  }

  // An item of the world's item list, named name (its entity name and its item name); an
  // inventory item, which stacks with nothing, unless its kind has a usage.
  template <class I = item>
  I* loose(const char* name, int count = 1, const vector3d& p = vector3d(0, 0, 0)) {
    auto* it = new I(entity_id(name), 0u);
    it->item_name = pooled_string(name);
    it->set_count(count);
    if (it->usage == item_usage::NONE) it->usage = item_usage::INVENTORY;
    world->add_item(it);
    it->set_rel_position(p);
    return it;
  }
  // A plain entity carrying a real AI component, active.
  entity* guard(const char* name, const vector3d& p = vector3d(0, 0, 0)) {
    entity* e = make(name, p);
    e->create_ai_interface();
    e->ai->set_flags(ai_interface::ACTIVE, true);
    return e;
  }
  static ai_component& ai_of(entity* e) { return *ai_component::ai_of_entity(e); }

  // One member function of class_name with the object first.
  bool member(const char* class_name, entity* object, const char* signature, const call_words& args = call_words()) {
    call_words in;
    in << object;
    in.words.insert(in.words.end(), args.words.begin(), args.words.end());
    return call(class_name, signature, in);
  }
  std::string text_result() const { return thread->stack.str_of(result_word()).text.c_str(); }
  static std::string& reports() { return test_support::report_capture::debug_output; }

  weapon_record weapons;

private:
  entity_kind_makers saved_makers_;
  entity_kind_readers saved_readers_;
  items_services saved_items_;
  item_queries saved_queries_;
  weapon_queries saved_weapons_;
  ai_hooks saved_hooks_;
  ai_services saved_ai_;
};

}  // namespace zv::testing_support
