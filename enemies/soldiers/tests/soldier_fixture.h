#pragma once
// What the soldier goals' tests stand on: the AI core's goal rig (a grunt with recording voice,
// radio and locomotion), the soldier goals installed in the factory, a target entity with a damage
// component that the grunt's threat names, and the effect spawns recorded.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ai/locomotion/locomotion.h"
#include "ai/testing/goal_fixture.h"
#include "enemies/soldiers/commando_goal.h"
#include "enemies/soldiers/install_soldier_goals.h"
#include "enemies/soldiers/slugger2_goal.h"
#include "entity/damage/damage_interface.h"
#include "items/effect_info.h"

namespace zv::testing_support {

struct recorded_spawn {
  std::string effect;
  vector3d position;
  vector3d direction;
  entity* source;
  entity* attach;
};

class soldier_test : public goal_test {
protected:
  soldier_test() : saved_effects_(get_effect_hooks()) {
    install_soldier_goals();
    // The walk kind's cliff test would end every sidestep in the empty test world.
    loco->kind = locomotion::DIRECT;
    set_hit_points(100);
    spawned().clear();
    effect_hooks h;
    h.spawn = [](effect_info& i, const vector3d& at, const vector3d& dir, entity* source, entity* attach) {
      spawned().push_back({i.entity_name.c_str(), at, dir, source, attach});
    };
    set_effect_hooks(h);
    target = make_entity("TARGET");
    create_damage_interface(*target);
    target->damage.base()->hit_points.set(100);
    target->set_radius(0.5f);
  }
  ~soldier_test() override {
    entities.clear();
    set_effect_hooks(saved_effects_);
  }

  static std::vector<recorded_spawn>& spawned() {
    static std::vector<recorded_spawn> s;
    return s;
  }
  void aim_at_target() { ai().threat.target = entity_handle(target); }
  void put_target(const vector3d& at) {
    po p;
    p.set_position(at);
    target->set_rel_po(p);
    ai().last_target_pos = at;
  }
  // The goal's listed action of class A, or null.
  template <class A>
  A* listed_action(ai_goal& g) {
    for (ai_action* a : g.actions) {
      if (auto* x = dynamic_cast<A*>(a)) return x;
    }
    return nullptr;
  }

  entity* target = nullptr;

private:
  effect_hooks saved_effects_;
};

}  // namespace zv::testing_support
