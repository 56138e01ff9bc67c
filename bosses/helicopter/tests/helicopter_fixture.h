#pragma once
// What the helicopter's tests stand on: the AI core's goal rig (its body is the helicopter, on the
// direct kind so that nothing but the goals moves it), the helicopter goals installed, a box level
// installed as the running world, the machine gun and rocket pod as recording items through the
// weapon double, and a living target the AI's threat names.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "ai/locomotion/locomotion.h"
#include "ai/testing/goal_fixture.h"
#include "bosses/helicopter/install_helicopter_goals.h"
#include "bosses/helicopter/ulmar_actions.h"
#include "bosses/helicopter/ulmar_goals.h"
#include "entity/damage/damage_interface.h"
#include "entity/physics/physical_behaviour.h"
#include "entity/physics/physical_interface.h"
#include "items/testing/fake_item.h"
#include "items/testing/weapon_double.h"
#include "world/testing/box_world.h"

namespace zv::testing_support {

class helicopter_test : public goal_test {
protected:
  helicopter_test() {
    install_helicopter_goals();
    loco->kind = locomotion::DIRECT;
    physics->on_floor = false;
    target = make_entity("TARGET");
    create_damage_interface(*target);
    target->damage.base()->hit_points.set(100);
    ai().threat.target = entity_handle(target);
  }
  ~helicopter_test() override { entities.clear(); }

  // A carried item of that name (the helicopter's unless given another carrier).
  fake_item* carry(const char* name, entity* carrier = nullptr) {
    auto* it = new fake_item(entity_id(name), 0, true, true);
    it->item_name = pooled_string(name);
    it->item_flags |= carried_item::BRAIN_WEAPON;
    (carrier != nullptr ? carrier : body)->add_item(it);
    return it;
  }
  void arm() {
    gun = carry(ulmar_machine_gun_item);
    pod = carry(ulmar_rocket_item);
    weapons[*pod].thrower = true;
  }
  // A rocket as the pod launches one: a body with homing guidance whose mode bits are given.
  entity* rocket(const char* name, uint32_t mode = physical_behaviour::GUIDED) {
    entity* r = make_entity(name);
    physical_interface& p = create_physical_interface(*r);
    p.create_behaviour(1)->mode_flags = mode;
    return r;
  }
  static homing_behaviour& guidance(entity* r) {
    return *static_cast<homing_behaviour*>(get_physical_interface(*r)->behaviour.get());
  }
  void put(entity* e, const vector3d& at, float yaw = 0.0f) {
    po p;
    if (yaw != 0.0f) p.make_rotate_y(yaw);
    p.set_position(at);
    e->set_rel_po(p);
    if (e == target) ai().last_target_pos = at;
  }
  // The helicopter at `at`, its nose turned by offset (radians, about up) from the line to point.
  void aim_body(const vector3d& at, const vector3d& point, float offset = 0.0f) {
    const vector3d d = point - at;
    const float yaw = std::atan2(d.x, d.z);
    put(body, at, yaw);
    const vector3d z = body->get_abs_po()->get_z_facing();
    const bool flipped = z.x * d.x + z.z * d.z < 0.0f || std::fabs(z.x * d.z - z.z * d.x) > 1e-3f * d.length();
    put(body, at, (flipped ? -yaw : yaw) + offset);
  }
  // The goal's listed actions of class A.
  template <class A>
  int listed_count(const ai_goal& g) const {
    int n = 0;
    for (ai_action* a : g.actions) n += dynamic_cast<A*>(a) != nullptr ? 1 : 0;
    return n;
  }
  template <class A>
  A* first_listed(const ai_goal& g) const {
    for (ai_action* a : g.actions) {
      if (auto* x = dynamic_cast<A*>(a)) return x;
    }
    return nullptr;
  }
  int pulls(const entity* item) const {
    int n = 0;
    for (entity* t : weapons.triggers) n += t == item ? 1 : 0;
    return n;
  }
  // The yaw of the helicopter's nose about the up axis.
  float heading() const {
    const vector3d z = body->get_abs_po()->get_z_facing();
    return std::atan2(z.x, z.z);
  }
  void reach(bool on) { ai().set_flags(ai_interface::DESTINATION_REACHED, on); }

  weapon_double weapons;
  box_world level;
  box_level::installed running{level};
  entity* target = nullptr;
  fake_item* gun = nullptr;
  fake_item* pod = nullptr;
};

}  // namespace zv::testing_support
