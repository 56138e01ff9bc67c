// VEHICLE and GRAPPLE: their scores while linked, the busy and wounded bits, a GRAPPLE goal that a
// forced goal ends making the carrier let go, and the choice keeping a driven, held vehicle in
// VEHICLE.
#include <gtest/gtest.h>

#include "ai/goals/link_goals.h"
#include "ai/links/grapple_link.h"
#include "ai/links/vehicle_link.h"
#include "ai/testing/goal_fixture.h"

namespace zv {
namespace {

using testing_support::goal_test;

// Masks for ai().flags. busy is expected while either link goal is the current one. wounds is the
// bit without which WOUNDED scores 0, so a held AI does not react to hits while it is cleared.
constexpr uint32_t busy = 0x40000, wounds = 0x200;

class LinkGoals : public goal_test {};

TEST_F(LinkGoals, vehicle_scores_1002_while_driven_and_keeps_the_vehicle_still_and_busy) {
  auto& g = goal<vehicle_goal>("vehicle:");
  ASSERT_NE(ai().vehicle_link, nullptr) << "made with the goal";
  // The goal and its link exist before anyone mounts, so the link alone must not raise the score;
  // a rider has to be in it.
  EXPECT_EQ(g.compute_priority(0.1f), 0.0f);
  ai_component& rider = make_ai("RIDER");
  ASSERT_TRUE(mount_vehicle(rider, &ai()));
  EXPECT_EQ(g.compute_priority(0.1f), 1002.0f);
  ai().choose_goal(0.1f);
  EXPECT_EQ(ai().current_goal, &g);
  EXPECT_NE(ai().flags & busy, 0u);
  EXPECT_FALSE(loco->orders.empty()) << "stopped where it stands";
  dismount_vehicle(rider);
  EXPECT_EQ(g.compute_priority(0.1f), 0.0f);
  // Dismounting only drops the score to 0. The busy bit stays until the goal is ended, which is
  // done by hand here because no further choose_goal runs.
  g.deactivate();
  EXPECT_EQ(ai().flags & busy, 0u);
  EXPECT_FALSE(g.active);
}

TEST_F(LinkGoals, a_vehicle_goal_with_priority_mod_0_cannot_be_mounted_and_no_longer_holds_a_driven_vehicle) {
  auto& g = goal<vehicle_goal>("vehicle:", "priority_mod 0");
  ai_component& rider = make_ai("RIDER");
  EXPECT_FALSE(can_be_driven(ai()));
  EXPECT_FALSE(mount_vehicle(rider, &ai()));
  // The modifier is raised to 1 just long enough for the mount to succeed, then set to 0 with the
  // rider still in place. The zero must then win over the 1002 of a driven vehicle.
  g.priority_mod = 1.0f;
  ASSERT_TRUE(mount_vehicle(rider, &ai()));
  g.priority_mod = 0.0f;
  g.compute_priority(0.1f);
  EXPECT_EQ(g.score(), 0.0f);
}

TEST_F(LinkGoals, grapple_scores_1000_5_while_held_and_keeps_the_wounded_reaction_off_meanwhile) {
  // Both starting values are tried because the release has to bring back what the bit was before
  // the carry. With one value alone, a goal that simply set or cleared it would pass.
  for (bool wounds_before : {true, false}) {
    SCOPED_TRACE(wounds_before);
    remove(body);
    make_body("SACK");
    auto& g = goal<grapple_goal>("grapple:");
    ASSERT_NE(ai().grapple_link, nullptr) << "made with the goal";
    ai().flags = wounds_before ? ai().flags | wounds : ai().flags & ~wounds;
    EXPECT_EQ(g.compute_priority(0.1f), 0.0f);
    // The loop removes the held body but not the carrier, so the second round's carrier gets a
    // name of its own.
    ai_component& carrier = make_ai(wounds_before ? "BRUTE" : "OGRE");
    ASSERT_TRUE(grapple_attach(carrier, &ai(), false));
    EXPECT_EQ(g.compute_priority(0.1f), 1000.5f);
    ai().choose_goal(0.1f);
    ASSERT_EQ(ai().current_goal, &g);
    EXPECT_EQ(ai().flags & wounds, 0u);
    EXPECT_NE(ai().flags & busy, 0u);
    // The release takes away the score, and the next choose_goal switches away from GRAPPLE. That
    // switch ends the goal, which gives back the wounds bit and clears busy.
    grapple_release(carrier, true, false);
    ai().choose_goal(0.1f);
    EXPECT_NE(ai().current_goal, &g);
    EXPECT_EQ((ai().flags & wounds) != 0, wounds_before);
    EXPECT_EQ(ai().flags & busy, 0u);
  }
}

TEST_F(LinkGoals, a_grapple_goal_ended_while_held_puts_the_ai_down_and_its_carrier_lets_go) {
  auto& g = goal<grapple_goal>("grapple:");
  ai_component& carrier = make_ai("BRUTE");
  ASSERT_TRUE(grapple_attach(carrier, &ai(), false));
  ai().choose_goal(0.1f);
  ASSERT_EQ(ai().current_goal, &g);
  // Clearing the event first makes the later check prove that deactivate raised it.
  body->clear_raised(entity::PUT_DOWN);
  g.deactivate();  // as a forced goal's switch does
  EXPECT_TRUE(body->test_raised(entity::PUT_DOWN));
  EXPECT_FALSE(ai().is_held());
  EXPECT_EQ(carrier.grapple_link->carrying, nullptr);
  EXPECT_EQ(body->flag_word2 & (F2_INVULNERABLE | F2_NOT_TARGETABLE), 0u);
}

TEST_F(LinkGoals, a_driven_vehicle_that_is_also_held_stays_in_its_vehicle_goal) {
  auto& grapple = goal<grapple_goal>("grapple:");
  auto& vehicle = goal<vehicle_goal>("vehicle:");
  ASSERT_TRUE(grapple_attach(make_ai("BRUTE"), &ai(), false));
  ai().choose_goal(0.1f);
  ASSERT_EQ(ai().current_goal, &grapple);
  // Mounting comes second, so GRAPPLE is already current at 1000.5 and VEHICLE has to displace it
  // with 1002.
  ASSERT_TRUE(mount_vehicle(make_ai("RIDER"), &ai()));
  ai().choose_goal(0.1f);
  EXPECT_EQ(ai().current_goal, &vehicle);
}

TEST_F(LinkGoals, clones_keep_their_type_and_priority_mod_and_make_the_new_owners_link) {
  auto& v = goal<vehicle_goal>("vehicle:", "priority_mod 2");
  auto& g = goal<grapple_goal>("grapple:", "priority_mod 3");
  ai_component& other = make_ai("OTHER");
  ai_goal* vc = v.clone(&other);
  ai_goal* gc = g.clone(&other);
  EXPECT_EQ(vc->type_name, packed_name("VEHICLE"));
  EXPECT_EQ(vc->priority_mod, 2.0f);
  EXPECT_EQ(gc->type_name, packed_name("GRAPPLE"));
  EXPECT_EQ(gc->priority_mod, 3.0f);
  EXPECT_NE(other.vehicle_link, nullptr);
  EXPECT_NE(other.grapple_link, nullptr);
  // The clones were made for the other AI but not added to its goals here, so the test deletes
  // them itself.
  delete vc;
  delete gc;
}

}  // namespace
}  // namespace zv
