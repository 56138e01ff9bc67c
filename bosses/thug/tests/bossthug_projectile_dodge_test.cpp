#include <gtest/gtest.h>

#include <string>

#include "bosses/thug/tests/thug_fixture.h"
#include "entity/maker/entity_maker.h"
#include "entity/physics/physical_interface.h"
#include "items/testing/real_items.h"
#include "items/thrown/grenade.h"
#include "items/thrown/thrown_item.h"

namespace zv {
namespace {

// The thug with a real grenade in flight: a frag (blast radius 5) of the target's.
class BossthugProjectileDodge : public testing_support::thug_test {
protected:
  BossthugProjectileDodge() {
    make_entity_maker();
    write("items/frag.ent", "NEWENT node frag thrown chunkend");
    write("items/frag.enx", "item: THROWN chunkend");
    frag = dynamic_cast<thrown_item*>(maker->create_from_file(pooled_string("items\\frag"), entity_id("FRAG"), po(), 0u));
    target->add_item(frag);
  }
  ~BossthugProjectileDodge() override {
    entities.clear();
    thrown_item::clear_all_grenades();
  }

  testing_support::real_items scope;
  thrown_item* frag = nullptr;
};

TEST_F(BossthugProjectileDodge, a_grenade_flying_at_him_within_its_radius_plus_20_may_make_him_dodge) {
  struct row {
    const char* name;
    vector3d at, velocity;
    float chance;
    bool dodges;
  };
  const row rows[] = {
      {"24 m out, flying at him", {0, 0, 24}, {0, 0, -10}, 1.0f, true},
      {"24 m out, flying away", {0, 0, 24}, {0, 0, 10}, 1.0f, false},
      {"26 m out, flying at him", {0, 0, 26}, {0, 0, -10}, 1.0f, false},
      {"a chance of 0 never dodges", {0, 0, 10}, {0, 0, -10}, 0.0f, false},
  };
  ASSERT_NE(frag, nullptr);
  auto& g = goal<bossthug_combat_goal>("bossthug_combat:");
  g.activate();
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    thrown_item::clear_all_grenades();
    flying_grenades().clear();
    grenade* shot = frag->launch(vector3d(0, 0, -1), 1.0f, true, r.at);
    ASSERT_NE(shot, nullptr);
    ASSERT_EQ(flying_grenades().size(), 1u);
    get_physical_interface(*shot)->velocity = r.velocity;
    ai().flags2 = 0;
    g.dodge_requested = false;
    g.explosive_dodge_chance = r.chance;
    g.dodge_projectiles(0.1f);
    EXPECT_EQ(g.dodge_requested, r.dodges);
    EXPECT_EQ((ai().flags2 & 0x50) == 0x50, r.dodges);
  }
  g.ready = false;
  g.explosive_dodge_chance = 1.0f;
  g.dodge_projectiles(0.1f);
  g.dodge_requested = false;
  g.dodge_projectiles(0.1f);
  EXPECT_FALSE(g.dodge_requested) << "a thug who cannot react does not look";
}

}  // namespace
}  // namespace zv
