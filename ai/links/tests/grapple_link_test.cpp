// Carrying: the snapped carry (ahead, facing, hung in the hand with the carry animations) and the
// plain one (links and flags only), the release putting back what the body was, the refusals, the
// AI file's "carry" key, and carriers and carried AIs that go mid-carry.
#include <gtest/gtest.h>

#include <string>

#include "ai/links/grapple_link.h"
#include "ai/links/vehicle_link.h"
#include "ai/links/tests/link_fixture.h"
#include "core/testing/math_expect.h"
#include "entity/base/link_interface.h"
#include "entity/kinds/conglomerate.h"

namespace zv {
namespace {

using test::vec_near;

class GrappleLink : public testing_support::link_test {
protected:
  // A body that can be carried, its grapple link named name.
  ai_component& carriable(const char* entity_name, const char* name, const vector3d& at) {
    // The goal and the link are both needed, or can_be_grappled refuses. The link's name is the
    // key under which the carrier looks up its offset record, so it must match the name in the
    // carrier's "offset:" block.
    ai_component& c = body(entity_name, at);
    give_goal(c, "grapple:");
    c.ensure_grapple_link().name = pooled_string(name);
    clips(c.owner, {"GRAPPLE_LOOP", "SACK_LOOP", "GRAPPLE_THROW"});
    return c;
  }
  static bool held_flags(entity* e) {
    return (e->flag_word2 & F2_INVULNERABLE) != 0 && (e->flag_word2 & F2_NOT_TARGETABLE) != 0;
  }
};

// The first row has no offsets table, so the lookup answers the defaults: no hand node, which
// makes the carrier itself the hand, and (0, 1, 0) as the offset. The second row goes through a
// member and its own animation names.
TEST_F(GrappleLink, a_snapped_carry_hangs_the_body_in_the_hand_with_the_carry_animations) {
  struct row {
    const char* what;
    bool conglomerate;
    const char* grapple_keys;  // the carrier's "grapple:" block
    vector3d hangs_at;         // the carrier at the origin turned a quarter: x axis world z, z axis world -x
    const char* carrier_plays;
    const char* carried_plays;
  } rows[] = {
      {"no record: one unit above the carrier", false, "", {0, 1, 0}, "grapple_loop", "grapple_loop"},
      {"a record with a hand member and an offset right, up and forward", true,
       "offset: SACK pos 1 0.5 2 parent_node R_HAND owner_carry_anim BRUTE_LOOP slave_carry_anim SACK_LOOP chunkend",
       {-2, 2.5f, 1}, "brute_loop", "sack_loop"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    entities.clear();
    entity* ke = r.conglomerate ? make_conglomerate("BRUTE", {"R_HAND"}) : make_entity("BRUTE");
    // The hand lies on the carrier's vertical axis, so the quarter turn leaves it at (0, 2, 0).
    // Adding 1 along world z, 0.5 up and 2 along world -x gives the expected (-2, 2.5, 1).
    if (r.conglomerate) place(static_cast<conglomerate*>(ke)->get_member(pooled_string("R_HAND")), vector3d(0, 2, 0));
    ai_component& k = body(ke, vector3d(0, 0, 0), 1.5707964f);
    // Both clips are there in both rows, so the name found in channel 11 shows which set the
    // record chose.
    clips(ke, {"GRAPPLE_LOOP", "BRUTE_LOOP"});
    read(k, std::string("grapple: ") + r.grapple_keys + " chunkend");
    ai_component& c = carriable("SACK", "SACK", vector3d(0, 0, 6));

    ASSERT_TRUE(grapple_attach(k, &c, true));
    EXPECT_EQ(k.grapple_link->carrying, &c);
    EXPECT_EQ(c.grapple_link->carried_by, &k);
    EXPECT_TRUE(vec_near(c.owner->get_abs_position(), r.hangs_at, 1e-4f));
    EXPECT_EQ(c.owner->link->parent, r.conglomerate ? static_cast<conglomerate*>(ke)->get_member(pooled_string("R_HAND")) : ke);
    EXPECT_EQ(slot(ke, 11), r.carrier_plays);
    EXPECT_EQ(slot(c.owner, 11), r.carried_plays);
    // Turned toward the carrier from 3 units ahead of it (world -x): it faces +x.
    EXPECT_TRUE(vec_near(c.owner->get_abs_po()->get_z_facing(), vector3d(1, 0, 0), 1e-4f));
    EXPECT_TRUE(held_flags(c.owner));
    // Two separate things are checked: the character and object flags here, the collision switch
    // on the next line.
    EXPECT_FALSE(collides(c.owner));
    EXPECT_FALSE(c.owner->are_collisions_enabled());
    EXPECT_EQ(physics(c.owner).flags & physical_interface::ENABLED, 0u);
    EXPECT_TRUE(c.is_held());
  }
}

// The carried body does have a GRAPPLE_LOOP clip, so the empty channel 11 comes from the missing
// snap and not from a missing animation. The position is compared with a tolerance of 0 because
// nothing may write it.
TEST_F(GrappleLink, a_plain_carry_links_and_protects_the_body_but_neither_moves_nor_parents_it) {
  ai_component& k = body("BRUTE");
  ai_component& c = carriable("SACK", "SACK", vector3d(0, 0, 6));
  ASSERT_TRUE(grapple_attach(k, &c, false));
  EXPECT_EQ(k.grapple_link->carrying, &c);
  EXPECT_TRUE(vec_near(c.owner->get_abs_position(), vector3d(0, 0, 6), 0.0f));
  EXPECT_EQ(c.owner->link->parent, nullptr);
  EXPECT_EQ(slot(c.owner, 11), "");
  EXPECT_TRUE(held_flags(c.owner));
}

// The rows mix the three saved values, so a release that merely cleared both bits and turned
// collisions on would fail in the later rows.
TEST_F(GrappleLink, a_release_puts_back_what_the_body_was_before_the_carry) {
  struct row {
    bool invulnerable, untargetable, collisions;
  } rows[] = {{false, false, true}, {true, false, true}, {false, true, true}, {true, true, false}};
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.invulnerable << r.untargetable << r.collisions);
    entities.clear();
    ai_component& k = body("BRUTE");
    clips(k.owner, {"GRAPPLE_LOOP", "GRAPPLE_THROW"});
    ai_component& c = carriable("SACK", "SACK", vector3d(0, 0, 6));
    if (r.invulnerable) c.owner->flag_word2 |= F2_INVULNERABLE;
    if (r.untargetable) c.owner->flag_word2 |= F2_NOT_TARGETABLE;
    // body() has turned collisions on, so the row's value is set after it and before the attach
    // that saves it.
    c.owner->enable_collisions(r.collisions, false);
    ASSERT_TRUE(grapple_attach(k, &c, true));
    // Channel 12 is started by hand, since an attach plays on channel 11 alone; without this the
    // check that the throw plays on would have nothing to find.
    k.play_anim(packed_name("GRAPPLE_THROW"), 12, 0x201, nullptr, nullptr, nullptr, nullptr, true);
    c.play_anim(packed_name("GRAPPLE_THROW"), 12, 0x201, nullptr, nullptr, nullptr, nullptr, true);
    const vector3d hung = c.owner->get_abs_position();
    grapple_release(k, false, true);
    EXPECT_EQ(k.grapple_link->carrying, nullptr);
    EXPECT_EQ(c.grapple_link->carried_by, nullptr);
    EXPECT_EQ((c.owner->flag_word2 & F2_INVULNERABLE) != 0, r.invulnerable);
    EXPECT_EQ((c.owner->flag_word2 & F2_NOT_TARGETABLE) != 0, r.untargetable);
    EXPECT_EQ(c.owner->are_collisions_enabled(), r.collisions);
    // True in the last row too, where the collision switch goes back to off: the release sets the
    // character and object flags whatever the switch was.
    EXPECT_TRUE(collides(c.owner));
    EXPECT_NE(physics(c.owner).flags & physical_interface::ENABLED, 0u);
    EXPECT_EQ(slot(k.owner, 11), "");
    EXPECT_EQ(slot(c.owner, 11), "");
    EXPECT_EQ(slot(k.owner, 12), "grapple_throw") << "the throw plays on without stop_throw_anims";
    EXPECT_EQ(c.owner->link->parent, nullptr);
    EXPECT_TRUE(vec_near(c.owner->get_abs_position(), hung, 1e-5f)) << "detached where it hung";
  }
}

// The second release asks for a detach but finds nothing carried and returns before reaching it,
// so the body keeps the parent that the first release left it.
TEST_F(GrappleLink, a_release_with_stop_throw_anims_and_without_detach_stops_channel_12_and_keeps_the_parent) {
  ai_component& k = body("BRUTE");
  clips(k.owner, {"GRAPPLE_LOOP", "GRAPPLE_THROW"});
  ai_component& c = carriable("SACK", "SACK", vector3d(0, 0, 6));
  ASSERT_TRUE(grapple_attach(k, &c, true));
  k.play_anim(packed_name("GRAPPLE_THROW"), 12, 0x201, nullptr, nullptr, nullptr, nullptr, true);
  grapple_release(k, true, false);
  EXPECT_EQ(slot(k.owner, 12), "");
  EXPECT_EQ(c.owner->link->parent, k.owner);
  grapple_release(k, true, true);  // nothing carried: nothing happens
  EXPECT_EQ(c.owner->link->parent, k.owner);
}

// The refused attach asks for snap, so one that got past the checks would also show in the body's
// flags.
TEST_F(GrappleLink, an_attach_is_refused_without_the_enabling_goal_or_a_free_link) {
  struct row {
    const char* what;
    const char* goal;
    int taken;  // 0 free, 1 the carried one is carried already, 2 the carrier carries already
    bool link = true;
  } rows[] = {
      {"no GRAPPLE goal", "idle:", 0},
      {"priority_mod 0", "grapple: priority_mod 0", 0},
      {"carried already", "grapple:", 1},
      {"the carrier carries already", "grapple:", 2},
      {"no grapple link", "grapple:", 0, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    entities.clear();
    ai_component& k = body("BRUTE");
    ai_component& c = body("SACK", vector3d(0, 0, 6));
    read(c, std::string("goals: ") + r.goal + " chunkend chunkend");
    if (r.link) {
      c.ensure_grapple_link();
    } else {
      // The link is deleted rather than just left unmade, so the row holds even if setting up the
      // AI made one. The pointer is cleared because can_be_grappled tests it.
      delete c.grapple_link;
      c.grapple_link = nullptr;
    }
    if (r.taken == 1) {
      ASSERT_TRUE(grapple_attach(body("OTHER"), &c, false));
    }
    if (r.taken == 2) {
      ASSERT_TRUE(grapple_attach(k, &carriable("BAG", "BAG", vector3d(3, 0, 0)), false));
    }
    // Taken after the setup above, since in the row where OTHER carries the body, its held bits
    // are already set by then.
    const uint32_t flags_before = c.owner->flag_word2;
    EXPECT_FALSE(grapple_attach(k, &c, true));
    // In that row the body is rightly held by OTHER, so is_held would be true despite the refusal.
    if (r.taken != 1) {
      EXPECT_EQ(c.owner->flag_word2, flags_before);
      EXPECT_FALSE(c.is_held());
    }
  }
  ai_component& k = body("LONER");
  EXPECT_FALSE(grapple_attach(k, nullptr, true));
}

// Mounting puts the carrier's body under the cart's, so has_ancestor finds the cart and the attach
// stops before it changes a flag. Allowing it would make each body the parent of the other.
TEST_F(GrappleLink, a_carrier_cannot_pick_up_the_vehicle_it_rides) {
  ai_component& k = body("BRUTE");
  ai_component& c = carriable("CART", "CART", vector3d(0, 0, 6));
  give_goal(c, "vehicle:");
  ASSERT_TRUE(mount_vehicle(k, &c));
  EXPECT_FALSE(grapple_attach(k, &c, true));
  EXPECT_FALSE(c.is_held());
  EXPECT_EQ(c.owner->flag_word2 & F2_INVULNERABLE, 0u);
}

TEST_F(GrappleLink, the_carry_key_of_an_ai_file_picks_the_slave_up_and_lets_an_earlier_one_go) {
  ai_component& first = carriable("BAG", "BAG", vector3d(0, 0, 3));
  ai_component& second = carriable("SACK", "SACK", vector3d(0, 0, 6));
  ai_component& k = body("BRUTE");
  // Both bodies exist before the read that names them. The second carry key must release the bag
  // first, because a carrier whose link already carries is refused.
  read(k, "grapple: carry bag carry sack chunkend");
  EXPECT_EQ(k.grapple_link->carrying, &second);
  EXPECT_TRUE(second.owner->test_raised(entity::PICKED_UP));
  EXPECT_EQ(second.owner->link->parent, k.owner);
  EXPECT_FALSE(first.is_held());
  EXPECT_TRUE(first.owner->test_raised(entity::PUT_DOWN));
  EXPECT_EQ(first.owner->link->parent, nullptr);
  EXPECT_EQ(first.owner->flag_word2 & F2_INVULNERABLE, 0u);
}

TEST_F(GrappleLink, a_carrier_that_goes_mid_carry_lets_the_body_go_where_it_hangs) {
  entity* ke = make_entity("BRUTE");
  ai_component& k = body(ke, vector3d(1, 0, 0));
  ai_component& c = carriable("SACK", "SACK", vector3d(0, 0, 6));
  ASSERT_TRUE(grapple_attach(k, &c, true));
  remove(ke);
  EXPECT_FALSE(c.is_held());
  EXPECT_EQ(c.owner->link->parent, nullptr);
  // The carrier at (1, 0, 0) plus the default offset of one unit up. With no hand node the carrier
  // itself is the parent, and its own hold point is the same place.
  EXPECT_TRUE(vec_near(c.owner->get_abs_position(), vector3d(1, 1, 0), 1e-5f));
  EXPECT_EQ(c.owner->flag_word2 & (F2_INVULNERABLE | F2_NOT_TARGETABLE), 0u);
  EXPECT_TRUE(c.owner->test_raised(entity::PUT_DOWN));
}

// Here the two ways of letting go give different places. While hung the body is at (3.5, 2.5, 1),
// the hand's point plus the offset; from the carrier's own position the offset gives (3, 0.5, 1).
// The expected value therefore shows that the orphaned branch ran.
TEST_F(GrappleLink, a_carrier_whose_hand_goes_with_it_lets_the_body_go_at_its_own_hold_point) {
  conglomerate* ke = make_conglomerate("BRUTE", {"R_HAND"});
  place(ke->get_member(pooled_string("R_HAND")), vector3d(0.5f, 2, 0));
  ai_component& k = body(ke, vector3d(3, 0, 0));
  read(k, "grapple: offset: SACK pos 0 0.5 1 parent_node R_HAND chunkend chunkend");
  ai_component& c = carriable("SACK", "SACK", vector3d(0, 0, 6));
  ASSERT_TRUE(grapple_attach(k, &c, true));
  ASSERT_EQ(c.owner->link->parent, ke->get_member(pooled_string("R_HAND")));
  remove(ke);
  EXPECT_FALSE(c.is_held());
  EXPECT_EQ(c.owner->link->parent, nullptr);
  EXPECT_TRUE(vec_near(c.owner->get_abs_position(), vector3d(3, 0.5f, 1), 1e-5f));
}

TEST_F(GrappleLink, a_carried_ai_that_goes_leaves_its_carrier_free_to_carry_again) {
  ai_component& k = body("BRUTE");
  // With this clip the carry animation really plays on the carrier, so the empty channel 11
  // checked below shows that it was stopped.
  clips(k.owner, {"GRAPPLE_LOOP"});
  entity* sack = make_entity("SACK");
  ai_component& c = body(sack, vector3d(0, 0, 6));
  give_goal(c, "grapple:");
  c.ensure_grapple_link();
  ASSERT_TRUE(grapple_attach(k, &c, true));
  remove(sack);
  EXPECT_EQ(k.grapple_link->carrying, nullptr);
  EXPECT_EQ(slot(k.owner, 11), "");
  // Succeeds only if the link to the gone AI was cleared, as grapple_attach refuses a carrier
  // whose carrying is still set.
  EXPECT_TRUE(grapple_attach(k, &carriable("BAG", "BAG", vector3d(2, 0, 0)), false));
}

}  // namespace
}  // namespace zv
