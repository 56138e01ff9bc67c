// The venkar's melee-mode dodge of projectiles: a grenade in flight toward it and within 3 may make
// it roll away.
#include <gtest/gtest.h>

#include <string>

#include "bosses/venkar/install_venkar_goals.h"
#include "bosses/venkar/tests/venkar_fixture.h"
#include "bosses/venkar/venkar_goals.h"
#include "entity/maker/entity_maker.h"
#include "entity/physics/physical_interface.h"
#include "items/testing/real_items.h"
#include "items/thrown/grenade.h"
#include "items/thrown/thrown_item.h"

namespace zv {
namespace {

// Gives the boss a hero as its target and the hero a thrown item read from files written here, so
// the test launches grenades through the item itself. On the way out the entities go first, then
// the grenades.
class VenkarProjectileDodge : public testing_support::venkar_test {
protected:
  VenkarProjectileDodge() {
    install_venkar_goals();
    write("items/frag.ent", "NEWENT node frag thrown chunkend");
    write("items/frag.enx", "item: THROWN chunkend");
    hero = victim("HERO", {0.0f, 0.05f, 8.0f});
    boss_ai->threat.target = hero;
    frag = dynamic_cast<thrown_item*>(maker->create_from_file(pooled_string("items\\frag"), entity_id("FRAG"), po(), 0u));
    hero->add_item(frag);
  }
  ~VenkarProjectileDodge() override {
    entities.clear();
    thrown_item::clear_all_grenades();
  }

  testing_support::real_items scope;
  entity* hero = nullptr;
  thrown_item* frag = nullptr;
};

TEST_F(VenkarProjectileDodge, a_grenade_coming_at_it_within_3_makes_it_roll_in_melee_mode_only) {
  struct row {
    const char* name;
    vector3d at, velocity;
    bool tarvo;
    bool dodges;
  };
  const row rows[] = {
      {"2.5 out, coming", {0, 0.5f, 2.5f}, {0, 0, -10}, false, true},
      {"2.5 out, going away", {0, 0.5f, 2.5f}, {0, 0, 10}, false, false},
      {"3.5 out, coming", {0, 0.5f, 3.5f}, {0, 0, -10}, false, false},
      {"2.5 out, coming, in tarvo mode", {0, 0.5f, 2.5f}, {0, 0, -10}, true, false},
  };
  ASSERT_NE(frag, nullptr);
  read(*boss_ai, "goals: venkar_combat: chunkend chunkend");
  auto& g = *static_cast<venkar_combat_goal*>(boss_ai->goals.back());
  boss_ai->current_goal = &g;
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    g.activate();
    // One goal object serves all rows and starts in melee mode, so the tarvo row switches the mode
    // here and back again at its end.
    if (r.tarvo) g.end_melee_mode();
    thrown_item::clear_all_grenades();
    flying_grenades().clear();
    grenade* shot = frag->launch(vector3d(0, 0, -1), 1.0f, true, r.at);
    ASSERT_NE(shot, nullptr);
    // Replaces the launch's own velocity, so that the row alone decides whether the grenade is
    // coming or going.
    get_physical_interface(*shot)->velocity = r.velocity;
    boss->kill_anim(9);
    // projectile_dodge skips a grenade unless a draw is below 0.6. This seed gets past that check
    // and leaves distance, direction and mode to decide.
    seed_where([] { return zv_rand_unit() < 0.6f; });
    g.think(dt);
    EXPECT_EQ(slot(boss, 9) == "roll_r", r.dodges);
    // dodge turns the damage reactions off, which is a second sign that it ran.
    EXPECT_EQ(!g.damage_reactions_on, r.dodges);
    g.deactivate();
    if (r.tarvo) g.end_tarvo_mode();
  }
}

}  // namespace
}  // namespace zv
