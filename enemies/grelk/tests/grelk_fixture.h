#pragma once
// What the grelk goals' tests stand on: the AI core's goal rig (the grelk, with recording voice,
// radio and locomotion), the grelk goals installed, a hero target with physics and a damage
// component, a glider entity carrying the six mounted weapons and the rider's eight items (all
// hand-held doubles answered by the weapon double), a level script whose smoke hook records its
// arguments, and a front end that records the debug notices.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ai/locomotion/entity_relation.h"
#include "ai/locomotion/locomotion.h"
#include "ai/testing/goal_fixture.h"
#include "core/signal/signal_manager.h"
#include "enemies/grelk/grelk_ai_goal.h"
#include "enemies/grelk/install_grelk_goals.h"
#include "entity/base/entity_id.h"
#include "entity/damage/damage_interface.h"
#include "entity/physics/physical_interface.h"
#include "frontend/testing/frontend_double.h"
#include "items/testing/fake_item.h"
#include "items/testing/weapon_double.h"
#include "script/script_binding.h"
#include "script/script_calls.h"
#include "script/script_executable.h"
#include "script/script_library.h"
#include "script/script_object.h"
#include "script/testing/assembled_scripts.h"
#include "scriptlib/entity/entity_handle.h"
#include "scriptlib/install_script_library.h"
#include "scriptlib/scriptlib_services.h"

namespace zv::testing_support {

inline std::vector<std::string> grelk_hook_log;

class grelk_test : public goal_test {
protected:
  grelk_test() {
    install_grelk_goals();
    loco->kind = locomotion::DIRECT;
    grelk_hook_log.clear();
    install_script_library();
    get_scriptlib_services().register_script_library();
    bind_global("rec(num)", [](float n) { grelk_hook_log.push_back(std::to_string(n).substr(0, 4)); });
    bind_global("rec_ent(entity)",
                [](entity* e) { grelk_hook_log.push_back(e != nullptr ? e->id.get_name().c_str() : "0"); });
    table.resolve_parents();
    exe = std::make_unique<script_executable>();
    load_assembled(*exe, folder,
                   "object _t global\nstatic 64\nfunc _t()\n  RET\nfunc run()\n  RET\n"
                   "func glider_smoke_screen(entity,num)\n  BSL LFR _global_slc rec(num)\n"
                   "  BSL LFR _global_slc rec_ent(entity)\n  RET\n");
    global_script_object = exe->find_script_object("_t");
    global_script_instance = global_script_object->find_instance("__auto");

    target = make_entity("HERO");
    create_damage_interface(*target);
    target->damage.get()->hit_points.set(100);
    target->set_radius(0.5f);
    target_physics = &create_physical_interface(*target);
    target_physics->on_floor = true;
    world->heroes[0] = target;
    relation.self = body;
    call_log().clear();
  }
  ~grelk_test() override {
    world->heroes[0] = nullptr;
    entities.clear();
    global_script_object = nullptr;
    global_script_instance = nullptr;
    exe.reset();
  }

  // A hand-held double with that item id carried by e.
  fake_item* carry(entity* e, const char* item_id) {
    auto* it = new fake_item(entity_id::make_unique(), 0u, true);
    it->item_id = pooled_string(item_id);
    it->item_name = pooled_string(item_id);
    e->add_item(it);
    weapons.states[it].thrower = true;
    return it;
  }
  // The glider with its six mounted weapons (made once).
  entity* make_glider(const char* name = "GLIDER") {
    if (glider_entity != nullptr) return glider_entity;
    glider_entity = make_entity(name);
    for (const char* id : {"l_ac", "r_ac", "l_blade", "r_blade", "l_napalm", "r_napalm"}) carry(glider_entity, id);
    return glider_entity;
  }
  // The rider's eight items (given once).
  void give_rider_items() {
    if (body->find_handheld_by_id(pooled_string("gourdel_pie")) != nullptr) return;
    for (const char* id : {"proximity_grenade", "mirv_grenade", "proximity_mine", "guided_gourdel", "gourdel_missile",
                           "flash_bang", "halluc_grenade", "gourdel_pie"}) {
      carry(body, id);
    }
  }
  // A base goal of the grelk (made as the skirmish goal makes its base), in the AI's list.
  grelk_ai_goal& base_goal() {
    auto* g = new grelk_ai_goal(&ai());
    ai().add_goal(g);
    return *g;
  }
  // The target at that distance straight ahead (+z) of the grelk at the origin, facing away from
  // him (the grelk behind it) or toward him.
  void put_target(float distance, bool facing_grelk = false, float height = 0.0f) {
    po p;
    if (facing_grelk) p.make_rotate_y(3.14159265f);
    p.set_position({0.0f, height, distance});
    target->set_rel_po(p);
    ai().threat.target = entity_handle(target);
    ai().last_target_pos = p.get_position();
    relation.set_other(target);
  }
  static std::string id_of(entity* e) {
    const carried_item* c = e != nullptr ? as_carried_item(e) : nullptr;
    return c != nullptr ? c->item_id.c_str() : "";
  }
  // The trigger pulls of the item with that id.
  int triggers_of(const char* item_id) const {
    int n = 0;
    for (entity* e : weapons.triggers) n += id_of(e) == item_id;
    return n;
  }
  template <class A>
  static int listed(ai_goal& g) {
    int n = 0;
    for (ai_action* a : g.actions) {
      if (dynamic_cast<A*>(a) != nullptr) ++n;
    }
    return n;
  }

  script_class_table table;
  signal_manager signals;
  std::unique_ptr<script_executable> exe;
  frontend_double front;
  weapon_double weapons;
  entity* target = nullptr;
  entity* glider_entity = nullptr;
  physical_interface* target_physics = nullptr;
  entity_relation relation;
};

}  // namespace zv::testing_support
