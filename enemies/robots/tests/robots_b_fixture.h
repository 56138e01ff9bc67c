#pragma once
// What the slayer's, the bladewing's and the turret's tests stand on: the AI core's goal rig (a
// body with recording voice, radio and locomotion), the robot goals installed in the factory, a
// target entity with a damage component that the body's threat names, hand-held items by id, the
// arm aimers, and the level script's hooks recorded.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ai/aimers/aimer.h"
#include "ai/locomotion/locomotion.h"
#include "ai/testing/goal_fixture.h"
#include "core/testing/scoped_install.h"
#include "enemies/robots/install_robot_goals.h"
#include "entity/base/entity_id.h"
#include "entity/damage/damage_interface.h"
#include "items/guns/gun.h"
#include "items/item/handheld_item.h"
#include "items/weapon_queries.h"
#include "script/level_script_hooks.h"
#include "script/testing/level_script_double.h"

namespace zv::testing_support {

class robots_b_test : public goal_test {
protected:
  robots_b_test() : script_hooks_(level_script_double::hooks()), weapons_(recording_weapons()) {
    install_robot_goals();
    level_script_double::reset();
    damages().clear();
    // The walk kind's cliff test would end every sidestep in the empty test world.
    loco->kind = locomotion::DIRECT;
    target = make_entity("TARGET");
    target->flag_word1 |= F1_VISIBLE;
    create_damage_interface(*target);
    target->damage.base()->hit_points.set(100);
    target->set_radius(0.5f);
  }
  ~robots_b_test() override {
    entities.clear();
    level_script_double::reset();
  }

  // The damage each item was given, in order ("l_gun=7").
  static std::vector<std::string>& damages() {
    static std::vector<std::string> d;
    return d;
  }
  static weapon_queries recording_weapons() {
    weapon_queries q;
    q.set_item_damage = [](entity& item, int32_t amount) {
      const auto* c = dynamic_cast<const carried_item*>(&item);
      damages().push_back(std::string(c != nullptr ? c->item_id.c_str() : "?") + "=" + std::to_string(amount));
    };
    return q;
  }

  void aim_at_target() { ai().threat.target = entity_handle(target); }
  void put_target(const vector3d& at, float yaw = 0.0f) {
    po p;
    if (yaw != 0.0f) p.make_rotate_y(yaw);
    p.set_position(at);
    target->set_rel_po(p);
    ai().last_target_pos = at;
  }
  // A hand-held item (a gun) carried by the body under that id, with its AI ranges.
  gun* give(const char* id, float lo = 0.0f, float hi = 20.0f, uint32_t ai_flags = handheld_item::AI_MID) {
    auto* it = new gun(entity_id::make_unique(), 0u);
    it->min_range = lo;
    it->max_range = hi;
    it->ai_flags = ai_flags;
    it->item_id = pooled_string(id);
    it->item_name = pooled_string((std::string("W_") + id).c_str());
    it->item_flags |= carried_item::BRAIN_WEAPON;
    body->add_item(it);
    return it;
  }
  aimer* add_aimer(const char* name) {
    auto* a = new aimer(&ai(), packed_name(name));
    ai().aimers.push_back(a);
    return a;
  }
  template <class A>
  std::vector<A*> listed(ai_goal& g) {
    std::vector<A*> out;
    for (ai_action* a : g.actions) {
      if (auto* x = dynamic_cast<A*>(a)) out.push_back(x);
    }
    return out;
  }
  // The signatures of the level-script functions started, in order.
  static std::vector<std::string> hooks_called() {
    std::vector<std::string> out;
    for (const auto& [f, arg] : level_script_double::spawned) out.push_back(level_script_double::functions[f]);
    return out;
  }

  entity* target = nullptr;

private:
  scoped_hooks<get_level_script_hooks, set_level_script_hooks> script_hooks_;
  scoped_hooks<get_weapon_queries, set_weapon_queries> weapons_;
};

}  // namespace zv::testing_support
