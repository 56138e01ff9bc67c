#pragma once
// What the boss thug's tests stand on: the AI core's goal rig (its body is the thug, facing +z at
// the origin), the thug goals installed, a box level as the running world, the pistol
// "r_m9tactical" and flashbang "r_flashbang" as recording items through the weapon double, the
// message board recorded in the call log, and a hero target the AI's threat names. The pistol is a
// drawn hand-held gun (0-15 m, pistol) that the commando's weapon handling holds.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ai/locomotion/locomotion.h"
#include "ai/testing/goal_fixture.h"
#include "bosses/thug/bossthug_actions.h"
#include "bosses/thug/bossthug_goals.h"
#include "bosses/thug/install_thug_goals.h"
#include "core/base/random.h"
#include "core/testing/call_log.h"
#include "entity/damage/damage_interface.h"
#include "frontend/testing/frontend_double.h"
#include "items/guns/gun.h"
#include "items/item/handheld_item.h"
#include "items/testing/fake_item.h"
#include "items/testing/weapon_double.h"
#include "world/testing/box_world.h"

namespace zv::testing_support {

class thug_test : public goal_test {
protected:
  explicit thug_test(bool armed = true) {
    install_thug_goals();
    loco->kind = locomotion::DIRECT;
    set_hit_points(100);
    target = make_entity("HERO");
    target->flag_word1 |= F1_VISIBLE;
    create_damage_interface(*target);
    target->damage.base()->hit_points.set(100);
    level.add_hero(*target);
    ai().threat.target = entity_handle(target);
    if (armed) {
      pistol = carry_pistol();
      flashbang = carry("FLASHBANG", "r_flashbang", false);
    }
    clips({"CAP_YO_ASS", "BERSERK", "FALL_BACK_SHOOT", "THROW_GRENADE", "ROLL_R", "ROLL_L", "PUNCH"});
    call_log().clear();
  }
  ~thug_test() override { entities.clear(); }

  fake_item* carry(const char* name, const char* id, bool gun) {
    auto* it = new fake_item(entity_id(name), 0, true, gun);
    it->item_name = pooled_string(name);
    it->item_id = pooled_string(id);
    it->item_flags |= carried_item::BRAIN_WEAPON;
    body->add_item(it);
    return it;
  }
  // The pistol as the commando's weapon handling knows it: a gun of the near pistol band, drawn in
  // the right hand, so the soldier underneath fights with it as the real thug does.
  gun* carry_pistol() {
    auto* it = new gun(entity_id("PISTOL"), 0u);
    it->item_name = pooled_string("PISTOL");
    it->item_id = pooled_string(bossthug_pistol_id);
    it->item_flags |= carried_item::BRAIN_WEAPON;
    it->min_range = 0.0f;
    it->max_range = 15.0f;
    it->ai_flags = handheld_item::AI_PISTOL | handheld_item::AI_NEAR;
    it->flags |= handheld_item::DRAWN;
    it->needs_cock = false;
    body->add_item(it);
    return it;
  }
  void put_target(const vector3d& at) {
    po p;
    p.set_position(at);
    target->set_rel_po(p);
    ai().last_target_pos = at;
    refile();
  }
  // The thug and the target filed in the running level's region (the eye and the roll hold ask it).
  void refile() {
    level_terrain* t = level_world::instance->get_terrain();
    body->compute_sector(t, false);
    target->compute_sector(t, false);
  }
  damage_interface& damage_of(entity* e) { return *e->damage.base()->as_registered(); }
  // A hit on the thug through its damage component.
  void hit_thug(int kind, int amount = 10) {
    damage_of(body).apply_damage(target, amount, kind, body->get_abs_position(), vector3d(0, 0, 1), 0, packed_name(),
                                 vector3d(0, 0, 1));
  }
  // A seed after which the generator's next unit draw lies above (or at most) the threshold.
  static uint32_t seed_with_next_draw(bool above, float threshold) {
    // Spread seeds: the first draw after a small seed is always small.
    for (unsigned s = 1; s < 1000; ++s) {
      zv_srand(s * 7919u * 1237u);
      if ((zv_rand_unit() > threshold) == above) return s * 7919u * 1237u;
    }
    ADD_FAILURE() << "no seed found";
    return 1;
  }
  std::vector<std::string> board() const { return calls_with_prefix({"post_message("}); }
  int pulls(const entity* item) const {
    int n = 0;
    for (entity* t : weapons.triggers) n += t == item ? 1 : 0;
    return n;
  }
  template <class A>
  A* first_listed(const ai_goal& g) const {
    for (ai_action* a : g.actions) {
      if (auto* x = dynamic_cast<A*>(a)) return x;
    }
    return nullptr;
  }

  weapon_double weapons;
  frontend_double frontend;
  box_world level;
  box_level::installed running{level};
  entity* target = nullptr;
  gun* pistol = nullptr;
  fake_item* flashbang = nullptr;
};

}  // namespace zv::testing_support
