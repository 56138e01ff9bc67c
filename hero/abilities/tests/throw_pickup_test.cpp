// Throw and pickup: the ballistic numbers, the release on ANIM_ACTION, the aim 5 ahead without a
// target, the wall that smashes the object, the snatch throw, the pickup into the hand, and the
// smash of an object still held when either action is stopped.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "ai/senses/ai_scanner.h"
#include "entity/base/link_interface.h"
#include "entity/kinds/manip_obj.h"
#include "entity/physics/physical_interface.h"
#include "hero/abilities/pickup_action.h"
#include "hero/abilities/tests/ability_fixture.h"
#include "hero/abilities/throw_action.h"

namespace zv {
namespace {

using M = zelvan_mode;

// Gives the hero a right hand as a member entity and clips for throwing, picking up and carrying,
// so that an object can be linked to the hand and let go again. Tests start an action directly or
// through the buttons, raise the animation signal themselves and read the object's link, flags and
// pending push. An object counts as smashed once it is no longer visible.
class ThrowAction : public testing_support::ability_test {
protected:
  // The hero with a right hand at hand_at (relative to him) and the throw and pickup clips.
  zelvan_ai_goal& throwing_hero(const vector3d& hand_at = vector3d(0, 1, 0)) {
    zelvan_ai_goal& g = make_goal_hero();
    auto* c = static_cast<conglomerate*>(hero);
    auto* hand = new entity(entity_id("HERO_BIP01 R HAND"), entity_flavor::ENTITY, uint32_t{0});
    hand->flag_word2 |= F2_MEMBER;
    hand->link->set_parent(c);
    // Set after the parent, because the position is relative to it. The hero stands at height 1,
    // so the default hand is at height 2.
    hand->set_rel_position(hand_at);
    c->add_member(hand, pooled_string("BIP01 R HAND"));
    // The clip file is the set name in lower case, which is why the tests can ask for
    // "manip_throw_light" when the set MANIP_THROW_LIGHT plays.
    for (const char* set : {"MANIP_THROW_LIGHT", "MANIP_THROW_LIGHT_FAST", "MANIP_THROW_HEAVY", "MANIP_PICKUP_LIGHT",
                            "MANIP_PICKUP_HEAVY", "MANIP_CARRY_LIGHT", "MANIP_CARRY_HEAVY"}) {
      std::string file = set;
      // The cast is needed because tolower is undefined for negative values, and a plain char can
      // be negative.
      for (char& ch : file) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      clip(hero, set, file.c_str(), 1.0f);
    }
    hero_ai().frame_advance(0.05f);
    loco().previous_mode = loco().current_mode = M::RUN;
    return g;
  }
  // A loose object with radius 0.5 and mass 1, entered in the fixture's entities so that clearing
  // them between rows covers it too. Unlike someone, it takes an absolute position and not one
  // relative to the hero.
  manip_obj* crate(const vector3d& at, bool light = true, const char* name = "CRATE") {
    auto* m = new manip_obj(entity_id(name), 0u);
    entities.emplace_back(m);
    m->light = light ? 1 : 0;
    m->set_radius(0.5f);
    m->set_rel_po(po().set_position(at));
    m->compute_sector(&level, false);
    m->physical->mass = 1.0f;
    return m;
  }
  // The crate linked to the hand, as a finished pickup leaves it.
  manip_obj* crate_in_hand(zelvan_ai_goal& g) {
    manip_obj* m = crate(vector3d(0, 0, 0));
    m->link->set_parent(static_cast<conglomerate*>(hero)->get_member(pooled_string("BIP01 R HAND")));
    // The link alone is not enough for the tests; this puts the object at the hand, where they
    // expect it at height 2.
    m->align_to_holder();
    // The goal has to be told as well, since the punch that starts a throw asks it what the hero
    // carries.
    g.carried = entity_handle(m);
    g.carried_light = true;
    return m;
  }
  template <class A>
  A* start(zelvan_ai_goal& g) {
    A* a = A::cache::acquire(&g);
    return a;
  }
  // Steps the running action through the base think and leaves the animations alone. A test that
  // needs the end of a clip calls advance_anims itself.
  static void frame(zelvan_ai_goal& g) { g.ai_goal::think(0.05f); }
  static bool smashed(manip_obj& m) { return !m.is_visible(); }
};

// The flight time t is the distance across divided by 10, but at least 0.1 s. In the level band
// the lift is 4.41 x t / 2, so 20 away gives 4.41. At 3 up the height over t is added: 3 / 2 =
// 1.5. Straight above, t is 0.1, so 5 / 0.1 = 50 comes on top of 0.2205. More than 2 below, the
// lift is 1.65375.
TEST_F(ThrowAction, the_flight_is_ten_units_a_second_across_with_the_lift_of_its_height_band) {
  const struct {
    const char* name;
    vector3d to;
    float across, lift;
  } rows[] = {
      {"level, 20 away: t = 2", {20, 0, 0}, 10.0f, 4.41f},
      {"1.5 up, 10 away: t = 1, still the level band", {0, 1.5f, 10}, 10.0f, 2.205f},
      {"3 up, 20 away: the height over t added", {20, 3, 0}, 10.0f, 4.41f + 1.5f},
      {"more than 2 below: the fixed lift", {0, -2.5f, 20}, 10.0f, 1.65375f},
      {"5 straight above: the shortest flight, 0.1 s", {0, 5, 0}, 0.0f, 0.2205f + 50.0f},
      {"on the object: the shortest flight, no push across", {0, 0, 0}, 0.0f, 0.2205f},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    const vector3d v = throw_action::throw_impulse(vector3d(0, 0, 0), r.to);
    ASSERT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z));
    EXPECT_NEAR(std::sqrt(v.x * v.x + v.z * v.z), r.across, 1e-4f);
    if (r.across > 0.0f) {
      // Zero here means that the push and the way to the target lie on one line seen from above.
      // Rows without a push across have no direction to compare.
      EXPECT_NEAR(v.x * r.to.z - v.z * r.to.x, 0.0f, 1e-3f) << "toward the target";
    }
    EXPECT_NEAR(v.y, r.lift, 1e-4f);
  }
}

TEST_F(ThrowAction, the_object_to_pick_up_is_the_best_one_near_at_hand_the_top_of_a_stack_and_never_a_flying_one) {
  enum { PLAIN, FLYING, UNDER_HERO, STACK, WALLED, HERO_ABOVE };
  const struct {
    const char* name;
    vector3d at;
    int setup;
    const char* expect;
  } rows[] = {
      {"ahead, at hand", {0, 0.5f, 2}, PLAIN, "CRATE"},
      {"3 away: out of reach", {0, 0.5f, 3}, PLAIN, "none"},
      {"flying", {0, 0.5f, 2}, FLYING, "none"},
      {"the one he stands on", {0, 0.5f, 2}, UNDER_HERO, "none"},
      {"2 down, steeply below", {0, 0.5f, 0.8f}, HERO_ABOVE, "none"},
      {"2 down, further out", {0, 0.5f, 1.4f}, HERO_ABOVE, "CRATE"},
      {"a stack: the top one", {0, 0.5f, 1.5f}, STACK, "TOP"},
      {"behind a wall", {0, 0.5f, 2}, WALLED, "none"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    entities.clear();
    zelvan_ai_goal& g = throwing_hero();
    manip_obj* m = crate(r.at);
    m->flag_word2 |= F2_SPECIAL_TARGET;
    // Enabled physics is what marks an object as flying.
    if (r.setup == FLYING) m->physical->flags |= physical_interface::ENABLED;
    if (r.setup == UNDER_HERO) phys().floor_entity = entity_handle(m);
    if (r.setup == STACK) {
      m->stackable = 1;
      auto* top = new manip_obj(entity_id("TOP"), 0u);
      entities.emplace_back(top);
      top->stackable = 1;
      top->set_radius(0.5f);
      // One unit up is the two radii of 0.5 together, so the upper object rests on the lower one.
      // It is a little off centre, so the stack need not be exactly straight.
      top->set_rel_po(po().set_position(r.at + vector3d(0.2f, 1.0f, 0.3f)));
      top->compute_sector(&level, false);
      top->flag_word2 |= F2_SPECIAL_TARGET;
    }
    if (r.setup == HERO_ABOVE) {
      // From 2 above, the object 0.8 out lies about 68 degrees down and is refused, while the one
      // 1.4 out lies about 55 degrees down and is taken.
      hero->set_abs_position(vector3d(0, 2.5f, 0));  // on a ledge 2 above the object
      hero->compute_sector(&level, false);
    }
    // The wall stands between 1.0 and 1.2 ahead, and the object's near side is at 1.5, so the wall
    // is between them without touching the object.
    if (r.setup == WALLED) level.add_box(vector3d(-5, 0, 1.0f), vector3d(5, 6, 1.2f));
    entity* picked = g.pick_target(9, false);
    EXPECT_EQ(picked != nullptr ? std::string(picked->id.get_name().c_str()) : std::string("none"), r.expect);
  }
}

TEST_F(ThrowAction, on_the_ground_a_punch_picks_an_object_up_and_a_kick_snatch_throws_a_light_one) {
  const struct {
    const char* name;
    bool punch, light, enemy_near;
    const char* expect;
  } rows[] = {
      {"punch on a light object", true, true, false, "pickup"},
      {"kick on a light object", false, true, false, "snatch"},
      {"kick on a heavy object", false, false, false, "pickup"},
      {"punch with an enemy nearer ahead", true, true, true, "other"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    entities.clear();
    zelvan_ai_goal& g = throwing_hero();
    read(hero_ai(), "teams: team HERO enemy: EVIL chunkend chunkend chunkend");
    auto& eye = *static_cast<eye_scanner*>(hero_ai().eye);
    eye.xz_arc = 7.0f;
    eye.y_arc = 7.0f;
    eye.max_dist = 50.0f;
    hero->flag_word1 |= F1_VISIBLE;
    hero->compute_sector(&level, false);
    manip_obj* m = crate(vector3d(0, 0.5f, 2.0f), r.light);
    m->flag_word2 |= F2_SPECIAL_TARGET;
    m->flag_word1 |= F1_VISIBLE;
    // The enemy is 1 away and the object 2, so the punch goes to the enemy and the result is
    // neither a pickup nor a throw.
    if (r.enemy_near) someone("FOE", {0, 0, 1}, "EVIL_1")->set_radius(0.5f);
    press(r.punch ? g.buttons.punch : g.buttons.kick);
    g.choose_action(0.05f);
    ASSERT_EQ(g.actions.size(), 1u);
    ai_action* a = g.actions.front();
    const std::string got = dynamic_cast<pickup_action*>(a) != nullptr ? "pickup"
                            : dynamic_cast<throw_action*>(a) != nullptr ? "snatch"
                                                                        : "other";
    EXPECT_EQ(got, r.expect);
    if (got == "pickup") {
      // The goal counts the object as carried from the start of the pickup, before the animation
      // has brought it to the hand, and the carry clip starts with it.
      EXPECT_EQ(g.carried_object(), m);
      EXPECT_EQ(g.carried_is_light(), r.light);
      EXPECT_EQ(on(11), r.light ? "manip_carry_light" : "manip_carry_heavy");
    }
    if (got == "snatch") {
      // A snatch throw is tracked by its action and not as a carried object, so the goal must not
      // report that he carries something.
      EXPECT_EQ(g.snatch_throw, a);
      EXPECT_EQ(g.carried_object(), nullptr);
    }
    g.release_all_actions();
  }
}

TEST_F(ThrowAction, a_held_kick_chains_snatch_throws_once_the_last_object_is_0_4_s_out_of_the_hand) {
  const struct {
    const char* name;
    bool kick_held;
    float after;  // seconds since the release
    bool next_light;
    bool chained;
  } rows[] = {
      {"kick held 0.45 s after the release, a light object near", true, 0.45f, true, true},
      {"kick held, but only 0.3 s after the release", true, 0.3f, true, false},
      {"kick let go", false, 0.45f, true, false},
      {"the next object is heavy", true, 0.45f, false, false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    entities.clear();
    zelvan_ai_goal& g = throwing_hero();
    read(hero_ai(), "teams: team HERO enemy: EVIL chunkend chunkend chunkend");
    hero->flag_word1 |= F1_VISIBLE;
    hero->compute_sector(&level, false);
    manip_obj* first = crate(vector3d(0, 0.5f, 1.5f));
    manip_obj* next = crate(vector3d(0.5f, 0.5f, 1.0f), r.next_light, "NEXT");
    for (manip_obj* m : {first, next}) m->flag_word1 |= F1_VISIBLE, m->flag_word2 |= F2_SPECIAL_TARGET;
    // The first is the one ahead: the second waits out of reach until the first is thrown.
    next->set_abs_position(vector3d(0.5f, 0.5f, 30.0f));
    press(g.buttons.kick.control_id);
    g.think(0.05f);
    auto* snatch = dynamic_cast<throw_action*>(g.snatch_throw);
    ASSERT_NE(snatch, nullptr);
    hero->raise_signal(entity::ANIM_ACTION);
    // Turns the press into a held button before the next think, so a further throw can only come
    // from holding the kick.
    hold(g.buttons.kick.control_id);
    g.think(0.05f);
    ASSERT_TRUE(snatch->released);
    // Back in reach only after the first object has left the hand, so the release frame itself had
    // no second object to take.
    next->set_abs_position(vector3d(0.5f, 0.5f, 1.0f));
    next->compute_sector(&level, false);
    if (!r.kick_held) release(g.buttons.kick.control_id);
    // The release frame counted 0.05 s already.
    for (float t = 0.05f; t < r.after - 1e-4f; t += 0.05f) {
      // For 0.45 the loop runs eight times, from 0.05 to 0.40, and with the release frame that
      // makes 0.45 s. The small margin in the condition keeps rounding from adding a ninth think.
      g.think(0.05f);
      // The change of the button lasts one frame; without this reset each later think would see
      // the kick being let go again.
      if (!r.kick_held) input.set_delta(g.buttons.kick.control_id, 0.0f);
    }
    auto* now = dynamic_cast<throw_action*>(g.snatch_throw);
    ASSERT_NE(now, nullptr);
    if (r.chained) {
      EXPECT_EQ(now->object.get(), next);
      EXPECT_TRUE(now->fast);
      EXPECT_EQ(next->link->parent, static_cast<conglomerate*>(hero)->get_member(pooled_string("BIP01 R HAND")));
      // The chained throw takes the place of the first one, so the two do not run side by side.
      EXPECT_EQ(g.actions.size(), 1u);
    } else {
      EXPECT_EQ(now, snatch);
      EXPECT_EQ(next->link->parent, nullptr);
    }
    g.release_all_actions();
  }
}

TEST_F(ThrowAction, a_carried_object_thrown_without_target_flies_at_the_point_5_ahead_from_the_release) {
  zelvan_ai_goal& g = throwing_hero();
  manip_obj* m = crate_in_hand(g);
  EXPECT_NEAR(m->get_abs_position().y, 2.0f, 1e-5f);
  press(g.buttons.punch);
  g.choose_action(0.05f);
  ASSERT_EQ(g.actions.size(), 1u);
  auto* a = dynamic_cast<throw_action*>(g.actions.front());
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(g.carried_object(), nullptr) << "the throw has it now";
  EXPECT_EQ(on(12), "manip_throw_light");
  EXPECT_EQ(loco().controls_suspended, 1);
  // While the throw holds the object, it can neither be damaged nor collide, so the throwing hero
  // does not break it or bump into it.
  EXPECT_NE(m->flag_word2 & F2_INVULNERABLE, 0u);
  EXPECT_FALSE(m->are_collisions_enabled());
  frame(g);
  EXPECT_FALSE(a->released) << "held until the animation says";
  hero->raise_signal(entity::ANIM_ACTION);
  frame(g);
  ASSERT_TRUE(a->released);
  EXPECT_EQ(a->object.get(), nullptr);
  EXPECT_EQ(m->link->parent, nullptr);
  EXPECT_NEAR(m->get_abs_position().y, 2.0f, 1e-5f) << "let go where the hand was";
  EXPECT_NE(m->physical->flags & physical_interface::ENABLED, 0u);
  EXPECT_EQ(m->thrower.get(), hero);
  // The origin is the hero's own height of 1 and not the hand's height of 2, where the object is
  // let go.
  EXPECT_NEAR(m->throw_origin.y, 1.0f, 1e-5f);
  // From (0, 2, 0) at (0, 1, 5): 5 across in 0.5 s, within the level band.
  const vector3d v = m->physical->pending_change;
  EXPECT_NEAR(v.x, 0.0f, 1e-4f);
  EXPECT_NEAR(v.z, 10.0f, 1e-4f);
  EXPECT_NEAR(v.y, 4.41f * 0.5f / 2.0f, 1e-4f);
  const vector3d w = m->physical->angular_velocity;
  EXPECT_GT(w.length(), 0.0f) << "it spins";
  // The spin is not a fixed number, so the test bounds it: some rotation, with each axis within pi
  // either way.
  for (float c : {w.x, w.y, w.z}) EXPECT_LE(std::fabs(c), 3.1415927f);
  EXPECT_FALSE(smashed(*m));
  EXPECT_NEAR(a->time_since_release, 0.05f, 1e-6f) << "the release frame counts";
  frame(g);
  EXPECT_NEAR(a->time_since_release, 0.1f, 1e-6f);
  advance_anims(1.0f);
  frame(g);
  EXPECT_TRUE(g.actions.empty()) << "done at the animation's end";
  EXPECT_EQ(loco().controls_suspended, 0);
  // The action let go of its object at the release, so its stop has nothing left to smash.
  EXPECT_FALSE(smashed(*m)) << "a released object is not smashed by the stop";
}

TEST_F(ThrowAction, an_object_that_does_not_rotate_flies_without_spinning_and_a_heavy_one_plays_the_heavy_throw) {
  zelvan_ai_goal& g = throwing_hero();
  manip_obj* m = crate_in_hand(g);
  m->throw_rotate = 0;
  m->light = 0;
  auto* a = start<throw_action>(g);
  a->init(nullptr, m, false);
  g.start_action(a);
  EXPECT_EQ(on(12), "manip_throw_heavy");
  // The ATTACK signal lets the object go as well, not just ANIM_ACTION as in the other throws.
  hero->raise_signal(entity::ATTACK);
  frame(g);
  ASSERT_TRUE(a->released);
  EXPECT_EQ(m->physical->angular_velocity.length(), 0.0f);
}

TEST_F(ThrowAction, a_wall_between_hero_and_hand_smashes_the_object_on_it) {
  // The hand reaches 3 ahead and the wall stands from 1.5 to 2, so the way from the hero to the
  // hand passes through it. The object must not be let go on the far side.
  zelvan_ai_goal& g = throwing_hero(vector3d(0, 1, 3));
  level.add_box(vector3d(-5, 0, 1.5f), vector3d(5, 6, 2));
  manip_obj* m = crate_in_hand(g);
  auto* a = start<throw_action>(g);
  a->init(nullptr, m, false);
  g.start_action(a);
  // No signal is raised here; running the clip out shows that the object is released at its end in
  // any case.
  advance_anims(1.0f);
  frame(g);
  EXPECT_TRUE(a->released) << "at the animation's end without a signal";
  EXPECT_TRUE(smashed(*m));
  EXPECT_NEAR(m->get_abs_position().z, 1.5f - 0.15f, 1e-3f) << "at the wall's face, 0.15 out";
  EXPECT_EQ(m->physical->pending_change.length(), 0.0f) << "not thrown";
}

TEST_F(ThrowAction, a_snatch_throw_takes_a_lying_light_object_into_the_hand_and_throws_it_at_the_target) {
  zelvan_ai_goal& g = throwing_hero();
  manip_obj* m = crate(vector3d(0, 0.5f, 1.5f));
  entity* foe = someone("FOE", {0, 1, 20}, "EVIL_1");
  auto* a = start<throw_action>(g);
  a->init(foe, m, true);
  g.start_action(a);
  EXPECT_EQ(on(12), "manip_throw_light_fast");
  EXPECT_EQ(m->link->parent, static_cast<conglomerate*>(hero)->get_member(pooled_string("BIP01 R HAND")));
  // The object lay at height 0.5; the start of the action puts it at the hand without waiting for
  // a signal.
  EXPECT_NEAR(m->get_abs_position().y, 2.0f, 1e-5f) << "placed at the hand at once";
  hero->raise_signal(entity::ANIM_ACTION);
  frame(g);
  ASSERT_TRUE(a->released);
  // From (0, 2, 0) at (0, 2, 20): the level throw.
  EXPECT_NEAR(m->physical->pending_change.z, 10.0f, 1e-4f);
  EXPECT_NEAR(m->physical->pending_change.y, 4.41f, 1e-4f);
}

TEST_F(ThrowAction, a_target_gone_before_the_release_gives_the_throw_straight_ahead) {
  zelvan_ai_goal& g = throwing_hero();
  manip_obj* m = crate_in_hand(g);
  // The foe stands to the side, so an aim still kept on the old place would push along x. The
  // result is 0 across x and 10 along z.
  entity* foe = someone("FOE", {20, 1, 0}, "EVIL_1");
  auto* a = start<throw_action>(g);
  a->init(foe, m, false);
  g.start_action(a);
  remove(foe);
  hero->raise_signal(entity::ANIM_ACTION);
  frame(g);
  ASSERT_TRUE(a->released);
  EXPECT_NEAR(m->physical->pending_change.x, 0.0f, 1e-4f);
  EXPECT_NEAR(m->physical->pending_change.z, 10.0f, 1e-4f);
}

TEST_F(ThrowAction, a_throw_or_pickup_stopped_while_it_holds_the_object_smashes_it) {
  for (const bool throwing : {true, false}) {
    SCOPED_TRACE(throwing ? "throw" : "pickup");
    entities.clear();
    zelvan_ai_goal& g = throwing_hero();
    // The throw starts with the object in the hand, the pickup with it still lying on the ground.
    // The stop smashes it in both cases, so it is enough that the action has taken charge of it.
    manip_obj* m = throwing ? crate_in_hand(g) : crate(vector3d(0, 0.5f, 1.0f));
    if (throwing) {
      auto* a = start<throw_action>(g);
      a->init(nullptr, m, false);
      g.start_action(a);
    } else {
      auto* a = start<pickup_action>(g);
      a->init(m);
      g.start_action(a);
    }
    frame(g);
    EXPECT_FALSE(smashed(*m));
    g.release_all_actions();
    EXPECT_TRUE(smashed(*m));
    EXPECT_EQ(loco().controls_suspended, 0);
  }
}

TEST_F(ThrowAction, a_pickup_takes_the_object_into_the_right_hand_on_anim_action_and_lets_the_goal_carry_it) {
  zelvan_ai_goal& g = throwing_hero();
  manip_obj* m = crate(vector3d(0, 0.5f, 1.0f), false);
  // Switched on beforehand so that the check after the signal shows the pickup turning the physics
  // off.
  m->physical->flags |= physical_interface::ENABLED;
  phys().floor_entity = entity_handle(m);  // he stands on it
  auto* a = start<pickup_action>(g);
  a->init(m);
  g.start_action(a);
  EXPECT_EQ(on(12), "manip_pickup_heavy");
  EXPECT_NE(m->flag_word2 & F2_INVULNERABLE, 0u);
  EXPECT_EQ(loco().controls_suspended, 1);
  frame(g);
  EXPECT_EQ(m->link->parent, nullptr) << "not before the animation says";
  hero->raise_signal(entity::ANIM_ACTION);
  frame(g);
  // The action gives up its handle once the object is in the hand, so its later end does not smash
  // what the hero now carries.
  EXPECT_EQ(a->object.get(), nullptr);
  EXPECT_EQ(m->link->parent, static_cast<conglomerate*>(hero)->get_member(pooled_string("BIP01 R HAND")));
  EXPECT_EQ(m->physical->flags & physical_interface::ENABLED, 0u);
  EXPECT_FALSE(m->are_collisions_enabled());
  EXPECT_EQ(phys().floor_entity.get(), nullptr) << "off the object first";
  EXPECT_NEAR(m->get_abs_position().y, 2.0f, 1e-5f);
  advance_anims(1.0f);
  frame(g);
  EXPECT_TRUE(g.actions.empty());
  EXPECT_FALSE(smashed(*m));
  EXPECT_EQ(loco().controls_suspended, 0);
}

}  // namespace
}  // namespace zv
