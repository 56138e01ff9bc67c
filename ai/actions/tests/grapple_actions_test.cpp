// The grapple actions run by a carrier's goal through the world frame: the pick-up (placed, faced,
// linked, hung at the end, looping once stopped), the put-down (one unit in front, facing back,
// let go at the end), the throw (let go and hit with kind 7 at the animation's action point), the
// early stops, the missing partner, and the holder's GRAPPLE action.
#include <gtest/gtest.h>

#include <string>

#include "ai/actions/grapple_actions.h"
#include "ai/goals/ai_goal.h"
#include "ai/links/grapple_link.h"
#include "ai/links/tests/link_fixture.h"
#include "core/testing/math_expect.h"
#include "entity/base/link_interface.h"
#include "entity/damage/damage_interface.h"

namespace zv {
namespace {

using test::vec_near;
using testing_support::scored_goal;

// A carrier k at the origin and a partner c five units away, with a goal on k that holds the
// actions under test. The actions are updated by the world's frames, so a test starts one through
// the holder and then reads slots, links and raised signals after some frames.
class GrappleActions : public testing_support::link_test {
protected:
  GrappleActions() {
    k = &body("BRUTE", vector3d(0, 0, 0));
    // The four clips last 0.5 s on both bodies, so at 0.1 s a frame a test is still mid-animation
    // after one or two frames and past the end after six or more.
    clips(k->owner, {"GRAPPLE_PICKUP", "GRAPPLE_LOOP", "GRAPPLE_PUTDOWN", "GRAPPLE_THROW"}, 0.5f);
    holder = new scored_goal(k, "HOLDER", 10.0f);
    k->add_goal(holder);
    // The offset (4, 0, 3) has length 5, so the unit direction from k to c is (0.8, 0, 0.6), which
    // the pick-up test uses as the expected spot.
    c = &body("SACK", vector3d(4, 0, 3));
    read(*c, "goals: grapple: chunkend chunkend grapple: name SACK chunkend");
    clips(c->owner, {"GRAPPLE_PICKUP", "GRAPPLE_LOOP", "GRAPPLE_PUTDOWN", "GRAPPLE_THROW"}, 0.5f);
    // The throw tests read the blow from the partner's damage interface, so it has to exist before
    // a throw.
    create_damage_interface(*c->owner);
  }
  // Takes an action from its pool with the holder as its goal, but does not start it. The caller
  // sets the partner or throw first and then passes it to holder->start_action.
  template <class A>
  A* start() {
    A* a = A::cache::acquire(holder);
    return a;
  }
  void frames(int n, float dt = 0.1f) {
    for (int i = 0; i < n; ++i) world->frame_advance(dt);
  }
  // Tells whether the holder still runs the action. Once this is false the tests use the pointer
  // for nothing but comparison, since the action has ended.
  bool listed(const ai_action* a) const { return holder->has_action(a); }

  // These point at the components of the two bodies. A test that removes the partner's entity must
  // also clear c.
  ai_component* k = nullptr;
  ai_component* c = nullptr;
  scored_goal* holder = nullptr;
};

TEST_F(GrappleActions, a_pick_up_lifts_the_partner_into_the_hand_and_loops_once_its_animation_ends) {
  auto* a = start<grapple_pickup_action>();
  a->set_partner(c);
  holder->start_action(a);
  // One unit from the carrier toward where it stood, facing each other, linked but not yet hung.
  EXPECT_TRUE(vec_near(c->owner->get_abs_position(), vector3d(0.8f, 0, 0.6f), 1e-5f));
  EXPECT_EQ(k->grapple_link->carrying, c);
  EXPECT_EQ(c->owner->link->parent, nullptr);
  EXPECT_EQ(slot(k->owner, 11), "grapple_pickup");
  EXPECT_EQ(slot(c->owner, 11), "grapple_pickup");
  // Two frames are 0.2 s of the 0.5 s clip; the six after them bring it to 0.8 s, well past the
  // end.
  frames(2);
  EXPECT_TRUE(listed(a)) << "not done while the pick-up plays";
  frames(6);
  EXPECT_FALSE(listed(a));
  EXPECT_EQ(c->owner->link->parent, k->owner);
  EXPECT_TRUE(vec_near(c->owner->get_abs_position(), vector3d(0, 1, 0), 1e-4f)) << "the default hold";
  EXPECT_EQ(slot(k->owner, 11), "grapple_loop");
  EXPECT_EQ(slot(c->owner, 11), "grapple_loop");
  EXPECT_NE(k->owner->get_anim(11)->flags & 0x4u, 0u);
  EXPECT_TRUE(c->owner->test_raised(entity::PICKED_UP));
}

TEST_F(GrappleActions, a_pick_up_stopped_early_lets_go_and_one_whose_partner_was_taken_ends) {
  auto* a = start<grapple_pickup_action>();
  a->set_partner(c);
  holder->start_action(a);
  frames(1);
  // Stopped 0.1 s into the lift, the action has to undo what its start did: the link goes and slot
  // 11 is emptied on both bodies.
  holder->release_all_actions();
  EXPECT_FALSE(c->is_held());
  EXPECT_EQ(slot(k->owner, 11), "");
  EXPECT_EQ(slot(c->owner, 11), "");

  auto* b = start<grapple_pickup_action>();
  b->set_partner(c);
  holder->start_action(b);
  grapple_release(*k, true, false);  // taken away
  // Both clips are played again so that slot 11 is surely filled after the release. The next frame
  // is too short for them to run out, so the empty slots below must come from the action's own
  // ending.
  k->play_anim(packed_name("GRAPPLE_PICKUP"), 11, 0x201, nullptr, nullptr, nullptr, nullptr, true);
  c->play_anim(packed_name("GRAPPLE_PICKUP"), 11, 0x201, nullptr, nullptr, nullptr, nullptr, true);
  frames(1);
  EXPECT_FALSE(listed(b)) << "done at the next update";
  EXPECT_EQ(slot(k->owner, 11), "");
  EXPECT_EQ(slot(c->owner, 11), "");
}

TEST_F(GrappleActions, a_pick_up_whose_partner_goes_mid_lift_ends_and_leaves_the_carrier_free) {
  auto* a = start<grapple_pickup_action>();
  a->set_partner(c);
  holder->start_action(a);
  frames(1);
  // The partner disappears while linked but not yet hung. The carrier must then end with no
  // carried body, or its link would still name a component that is gone.
  remove(c->owner);
  c = nullptr;
  frames(1);
  EXPECT_FALSE(listed(a));
  EXPECT_EQ(k->grapple_link->carrying, nullptr);
  EXPECT_EQ(slot(k->owner, 11), "");
}

TEST_F(GrappleActions, a_pick_up_without_a_partner_and_a_put_down_with_nothing_carried_do_nothing) {
  auto* a = start<grapple_pickup_action>();
  holder->start_action(a);
  frames(1);
  EXPECT_FALSE(listed(a));
  auto* b = start<grapple_putdown_action>();
  holder->start_action(b);
  // Checked before any frame has run: with nothing carried, the put-down's start must not play its
  // clip at all.
  EXPECT_EQ(slot(k->owner, 11), "");
  frames(1);
  EXPECT_FALSE(listed(b));
  // A tolerance of zero asks for the exact starting position, so even a slight move of the partner
  // fails.
  EXPECT_TRUE(vec_near(c->owner->get_abs_position(), vector3d(4, 0, 3), 0.0f));
}

TEST_F(GrappleActions, a_put_down_sets_the_body_in_front_facing_back_and_lets_it_go_at_the_end) {
  // The carrier stands off the origin and is turned a quarter circle, so the expected spot and
  // facing follow its own axes. A put-down worked out in world axes would fail here.
  place(k->owner, vector3d(1, 0, 1), 1.5707964f);
  // Puts the partner in the hand directly, so the put-down can be tested without running a pick-up
  // first.
  ASSERT_TRUE(grapple_attach(*k, c, true));
  auto* a = start<grapple_putdown_action>();
  holder->start_action(a);
  const po& kp = *k->owner->get_abs_po();
  EXPECT_TRUE(vec_near(c->owner->get_abs_position(), kp.get_position() + kp.get_z_facing(), 1e-5f));
  EXPECT_TRUE(vec_near(c->owner->get_abs_po()->get_z_facing(), kp.get_z_facing() * -1.0f, 1e-5f));
  EXPECT_EQ(c->owner->link->parent, nullptr);
  EXPECT_EQ(slot(k->owner, 11), "grapple_putdown");
  EXPECT_EQ(slot(c->owner, 11), "grapple_putdown");
  EXPECT_TRUE(c->is_held()) << "let go only at the end";
  frames(8);
  EXPECT_FALSE(listed(a));
  EXPECT_FALSE(c->is_held());
  EXPECT_TRUE(c->owner->test_raised(entity::PUT_DOWN));
  EXPECT_EQ(slot(k->owner, 11), "");
  // Neither bit may be set on a body that has been let go.
  EXPECT_EQ(c->owner->flag_word2 & (F2_INVULNERABLE | F2_NOT_TARGETABLE), 0u);
}

TEST_F(GrappleActions, a_put_down_stopped_early_hangs_the_body_in_the_hand_again) {
  ASSERT_TRUE(grapple_attach(*k, c, true));
  auto* a = start<grapple_putdown_action>();
  holder->start_action(a);
  // By now the put-down has unhooked the body and stood it in front of the carrier. Stopping it
  // must reverse that: the link is kept, the body hangs one unit up again and both play the loop.
  frames(1);
  holder->release_all_actions();
  EXPECT_TRUE(c->is_held());
  EXPECT_EQ(c->owner->link->parent, k->owner);
  EXPECT_TRUE(vec_near(c->owner->get_abs_position(), vector3d(0, 1, 0), 1e-4f));
  EXPECT_EQ(slot(k->owner, 11), "grapple_loop");
  EXPECT_EQ(slot(c->owner, 11), "grapple_loop");
}

TEST_F(GrappleActions, a_throw_lets_go_and_hits_the_body_with_kind_7_at_the_action_point_even_for_no_damage) {
  ASSERT_TRUE(grapple_attach(*k, c, true));
  auto* a = start<grapple_throw_action>();
  // The direction has length 1 and the speed is 12, so the hit should carry 12 * (0, 0.6, 0.8) =
  // (0, 7.2, 9.6). The damage of 0 shows that the blow is delivered even when it hurts nobody.
  a->set_throw(vector3d(0, 0.6f, 0.8f), 12.0f, 0);
  holder->start_action(a);
  EXPECT_EQ(slot(k->owner, 12), "grapple_throw");
  EXPECT_EQ(slot(c->owner, 12), "grapple_throw");
  // The carrier's character collision is off for the length of the throw and must be on again when
  // the action ends.
  EXPECT_EQ(k->owner->flag_word1 & F1_CHARACTER_COLLISION, 0u);
  frames(1);
  EXPECT_TRUE(c->is_held()) << "no action point yet";
  // The test clip has no action point of its own, so the signal is raised by hand before the frame
  // that should react to it.
  k->owner->raise_signal(entity::ANIM_ACTION);
  frames(1);
  EXPECT_FALSE(c->is_held());
  EXPECT_TRUE(listed(a)) << "runs on to the animation's end";
  EXPECT_EQ(c->owner->link->parent, nullptr);
  EXPECT_EQ(slot(c->owner, 12), "");
  const damage_info& hit = c->owner->damage->last_hit;
  EXPECT_EQ(hit.kind, 7);
  EXPECT_EQ(hit.damage, 0);
  EXPECT_TRUE(vec_near(hit.hit_aux, vector3d(0, 7.2f, 9.6f), 1e-5f)) << "the throw's velocity";
  // Clearing the recorded kind makes a second blow visible, as it would write 7 again.
  c->owner->damage->last_hit.kind = 0;
  k->owner->raise_signal(entity::ANIM_ACTION);
  frames(1);
  EXPECT_EQ(c->owner->damage->last_hit.kind, 0) << "a second raise does nothing more";
  frames(6);
  EXPECT_FALSE(listed(a));
  EXPECT_NE(k->owner->flag_word1 & F1_CHARACTER_COLLISION, 0u);
}

TEST_F(GrappleActions, a_throw_without_an_action_point_lets_go_at_its_end_and_one_stopped_early_where_it_is) {
  ASSERT_TRUE(grapple_attach(*k, c, true));
  auto* a = start<grapple_throw_action>();
  holder->start_action(a);
  // No signal is raised in these 0.7 s, so the release and the hit of kind 7 can only come from
  // the end of the 0.5 s clip.
  frames(7);
  EXPECT_FALSE(listed(a));
  EXPECT_FALSE(c->is_held());
  EXPECT_EQ(c->owner->damage->last_hit.kind, 7);

  ASSERT_TRUE(grapple_attach(*k, c, true));
  // Kept from before the throw starts, to show that an early stop drops the body where it hangs
  // and does not move it.
  const vector3d hung = c->owner->get_abs_position();
  auto* b = start<grapple_throw_action>();
  holder->start_action(b);
  frames(1);
  holder->release_all_actions();
  EXPECT_FALSE(c->is_held());
  EXPECT_EQ(c->owner->link->parent, nullptr);
  EXPECT_TRUE(vec_near(c->owner->get_abs_position(), hung, 1e-4f));
  EXPECT_TRUE(c->owner->test_raised(entity::PUT_DOWN));
  EXPECT_EQ(slot(k->owner, 12), "");
}

TEST_F(GrappleActions, the_grapple_action_picks_the_victim_up_onto_its_bone_and_throws_it) {
  // Both bits are set beforehand so that the test can see them cleared during the action and set
  // again after it.
  k->flags |= 0x200 | 0x2000000;
  auto* a = start<grapple_action>();
  a->init(c->owner, vector3d(0, 0, 1), 6.0f);
  holder->start_action(a);
  // All of this holds before any frame has run: the start links and hangs the victim at once,
  // without the pick-up clip, and goes straight into the throw.
  EXPECT_TRUE(c->is_held());
  EXPECT_EQ(c->owner->link->parent, k->owner);
  EXPECT_TRUE(vec_near(c->owner->get_abs_position(), vector3d(0, 1, 0), 1e-4f)) << "the defaults: 1 unit up";
  EXPECT_EQ(slot(c->owner, 11), "grapple_loop");
  EXPECT_EQ(slot(k->owner, 12), "grapple_throw") << "the throw's own start";
  EXPECT_EQ(k->flags & (0x200u | 0x2000000u), 0u);
  EXPECT_NE(k->flags & 0x40000u, 0u);
  EXPECT_TRUE(k->owner->test_raised(entity::PICKED_UP));
  frames(8);
  EXPECT_FALSE(listed(a));
  EXPECT_FALSE(c->is_held());
  EXPECT_EQ(c->owner->damage->last_hit.kind, 7);
  EXPECT_EQ(k->flags & 0x40000u, 0u);
  EXPECT_EQ(k->flags & (0x200u | 0x2000000u), 0x200u | 0x2000000u);
}

TEST_F(GrappleActions, a_grapple_action_aimed_where_no_throw_lands_goes_forward_and_up_at_speed_5) {
  auto* a = start<grapple_action>();
  a->set_throw_target(c->owner, vector3d(0, 50, 0));  // no hero: no launch to work out
  // The fallback direction is 45 degrees up from forward, and 0.7071 is 1 / sqrt(2), so it has
  // unit length and the speed alone sets how hard the throw is.
  EXPECT_TRUE(vec_near(a->throw_direction, vector3d(0, 0.70710677f, 0.70710677f), 1e-5f));
  EXPECT_EQ(a->throw_speed, 5.0f);
  EXPECT_EQ(a->throw_damage, 0);
  // This action was never passed to the holder, so the test has to give it back to the pool
  // itself.
  a->release();
}

}  // namespace
}  // namespace zv
