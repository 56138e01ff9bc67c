/*
 * Drives the strafing and homing rocket actions with a pod loaded from entity files, so the
 * trigger, the projectile and its guidance work together as they do in play. The fixture writes
 * the files, builds the pod and gives it to the helicopter; the test then runs one salvo after the
 * other and reads the guidance off each rocket. Both salvos share the pod and the list of flying
 * grenades, so the later count of 3 includes the first two.
 */
#include <gtest/gtest.h>

#include <string>

#include "bosses/helicopter/tests/helicopter_fixture.h"
#include "core/testing/math_expect.h"
#include "entity/maker/entity_maker.h"
#include "items/testing/real_items.h"
#include "items/thrown/grenade.h"
#include "items/thrown/thrown_item.h"

namespace zv {
namespace {

using test::vec_near;

// The helicopter with the rocket pod its entity file makes: a guided rocket launcher.
class UlmarRealRockets : public testing_support::helicopter_test {
protected:
  UlmarRealRockets() {
    make_entity_maker();
    write("items/ulmarchopper_rocket.ent", "NEWENT node ulmarchopper_rocket thrown chunkend");
    write("items/ulmarchopper_rocket.enx", "item: THROWN chunkend thrown_item_effects: rocket: guided chunkend chunkend");
    entity* made = maker->create_from_file(pooled_string("items\\ulmarchopper_rocket"), entity_id("POD"), po(), 0u);
    real_pod = dynamic_cast<thrown_item*>(made);
    body->add_item(made);
    put(body, {0, 20, 0});
    put(target, {30, 0, 40});
  }
  ~UlmarRealRockets() override {
    entities.clear();
    thrown_item::clear_all_grenades();
  }
  ai_goal& owner_goal() { return goal<ulmar_rocket_test_goal>("ulmar_rocket_test:"); }
  static homing_behaviour* guidance_of(const entity_handle& h) {
    entity* g = h.get();
    physical_interface* p = g != nullptr ? get_physical_interface(*g) : nullptr;
    return p != nullptr ? dynamic_cast<homing_behaviour*>(p->behaviour.get()) : nullptr;
  }

  // As a member it is built before the constructor body loads the pod, and it goes only after the
  // destructor body has run.
  testing_support::real_items scope;
  thrown_item* real_pod = nullptr;
};

TEST_F(UlmarRealRockets, each_rocket_of_a_real_salvo_gets_its_own_guidance) {
  ASSERT_NE(real_pod, nullptr);
  ASSERT_EQ(real_pod->item_name, pooled_string("ULMARCHOPPER_ROCKET"));
  auto* strafe = ulmar_strafe_rocket_action::cache::acquire(&owner_goal());
  strafe->count = 2;
  owner_goal().start_action(strafe);
  EXPECT_EQ(real_pod->get_count(), -1);
  // Two rockets 0.25 s apart fit well within 40 x 0.05 = 2 s; the limit keeps a salvo that never
  // ends from hanging the test.
  for (int i = 0; i < 40 && !strafe->update(0.05f); ++i) {
  }
  ASSERT_EQ(flying_grenades().size(), 2u);
  EXPECT_NE(flying_grenades()[0].get(), flying_grenades()[1].get());
  for (const entity_handle& h : flying_grenades()) {
    homing_behaviour* b = guidance_of(h);
    ASSERT_NE(b, nullptr);
    // Compared whole, not bit by bit: GUIDED must be gone as well.
    EXPECT_EQ(b->mode_flags, physical_behaviour::POINT_GUIDED);
    EXPECT_FLOAT_EQ(b->accuracy, 0.99f);
    EXPECT_TRUE(vec_near(b->target_point, {30, 0, 40}));
    EXPECT_EQ(b->target.get(), nullptr);
  }

  auto* homing = ulmar_rocket_action::cache::acquire(&owner_goal());
  homing->homing = true;
  homing->count = 1;
  owner_goal().start_action(homing);
  // With count 1 the first update both launches and ends the salvo.
  EXPECT_TRUE(homing->update(0.05f));
  ASSERT_EQ(flying_grenades().size(), 3u);
  homing_behaviour* b = guidance_of(flying_grenades().back());
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->mode_flags, physical_behaviour::GUIDED);
  EXPECT_EQ(b->target.get(), target);
  EXPECT_EQ(real_pod->get_count(), -1) << "the pod never runs out";
}

}  // namespace
}  // namespace zv
