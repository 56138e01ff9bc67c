// The thrummer's attack actions: the ring blast's first blast and pulses, the spinner's beats, drag
// and hooks, the blast jump's launch and gravity, the gauntlet volley and shot, the super blast.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ai/goals/ai_goal.h"
#include "bosses/thrummer/tests/thrummer_fixture.h"
#include "bosses/thrummer/thrummer_actions.h"
#include "core/testing/math_expect.h"
#include "entity/physics/physical_interface.h"
#include "hero/locomotion/zelvan_locomotion.h"
#include "items/testing/fake_item.h"
#include "items/testing/weapon_double.h"

namespace zv {
namespace {

using hooks = std::vector<std::string>;

// Steps the actions directly, without letting a goal think. A test acquires an action from its
// pool, sets it up, starts it, steps it and ends it, then checks the damage to victims and the
// list of script hooks.
class ThrummerActions : public testing_support::thrummer_test {
protected:
  // The boss's first goal serves as owner for the actions. Goals read in later are added behind
  // it, so it stays the same one.
  ai_goal* goal() { return boss_ai.goals[0]; }
  // Raises by hand the signal an animation gives at its action mark, so a test decides in which
  // frame a charge fires.
  void action_frame() { boss->raise_signal(entity::ANIM_ACTION); }
};

// --- Ring blast ---

TEST_F(ThrummerActions, a_weak_ring_blasts_once_and_a_strong_one_pulses_at_its_own_strength_until_released) {
  for (bool weak : {true, false}) {
    SCOPED_TRACE(weak ? "weak" : "strong");
    // The victims of the first pass stay in the level, so those of the second get names of their
    // own.
    entity* near = victim(weak ? "NEAR_W" : "NEAR_S", {2.0f, 0.5f, 0.0f});
    entity* far = victim(weak ? "FAR_W" : "FAR_S", {6.0f, 0.5f, 0.0f});
    thrummer_hooks.clear();
    auto* ring = thrummer_ring_blast_action::cache::acquire(goal());
    // 40 is the damage of the first blast and 4 the radius, which takes in the victim at 2 and
    // leaves out the one at 6.
    ring->setup(weak, 0.25f, nullptr, 40, 4.0f, 9.0f);
    ring->start();
    run_script();
    EXPECT_EQ(slot(9), weak ? "weak_blast_ring" : "blast_ring");
    // The flag is held from start to end, and the check after the end wants it cleared.
    EXPECT_NE(boss_ai.flags & 0x40000u, 0u);
    EXPECT_FALSE(step(ring)) << "charging until the action frame";
    EXPECT_EQ(lost(near), 0);
    action_frame();
    EXPECT_FALSE(step(ring));
    EXPECT_EQ(lost(near), 40) << "the first blast has the set-up's damage";
    EXPECT_EQ(lost(far), 0) << "outside the radius";
    if (!weak) {
      // Pulses at once and then every 0.25 s, 20 each, until the release frame.
      for (int i = 0; i < 10; ++i) step(ring);  // 0.5 s
      // The pulses do 20 each, not the 40 of the set-up. In 0.5 s the count is one at once plus
      // two at 0.25 s spacing, and one fewer is accepted for frame rounding.
      EXPECT_EQ((lost(near) - 40) % 20, 0);
      EXPECT_GE((lost(near) - 40) / 20, 2);
      EXPECT_LE((lost(near) - 40) / 20, 3);
      const int before = lost(near);
      action_frame();
      EXPECT_FALSE(step(ring)) << "the release frame ends the pulses; not done this frame";
      // Five more frames are 0.25 s, a full pulse interval, so a ring still pulsing would show new
      // damage.
      for (int i = 0; i < 5; ++i) step(ring);
      EXPECT_EQ(lost(near), before);
    }
    run_until_done(ring);
    end(ring);
    EXPECT_EQ(boss_ai.flags & 0x40000u, 0u);
    // The position in each hook is the boss's own. A strong ring has a start and an end hook
    // around its pulses, while a weak one has a single blast hook.
    const hooks expect = weak ? hooks{"thrummer_weak_ring_charge THRUMMER 0.00 0.25 0.00", "thrummer_weak_ring_blast THRUMMER 0.00 0.25 0.00"}
                              : hooks{"thrummer_ring_charge THRUMMER 0.00 0.25 0.00", "thrummer_ring_blast_start THRUMMER 0.00 0.25 0.00",
                                      "thrummer_ring_blast_end THRUMMER 0.00 0.25 0.00"};
    EXPECT_EQ(thrummer_hooks, expect);
    EXPECT_EQ(board.count("FIRST BLAST!!\n"), 1);
    // Cleared so that the second pass again counts exactly one notice.
    board.notices.clear();
  }
}

// The end hook answers the start hook. Stopping after the first blast must still pay it, or the
// script's blast effect would never be told to end, while a charge that never fired owes nothing.
TEST_F(ThrummerActions, a_strong_ring_stopped_after_its_first_blast_owes_the_end_hook_and_a_charge_that_never_fires_gets_bored) {
  auto* ring = thrummer_ring_blast_action::cache::acquire(goal());
  ring->setup(false, 0.25f, nullptr, 20, 4.0f, 9.0f);
  ring->start();
  action_frame();
  step(ring);
  thrummer_hooks.clear();
  end(ring);
  EXPECT_EQ(thrummer_hooks, hooks{"thrummer_ring_blast_end THRUMMER 0.00 0.25 0.00"});

  ring = thrummer_ring_blast_action::cache::acquire(goal());
  ring->setup(false, 0.25f, nullptr, 20, 4.0f, 9.0f);
  ring->start();
  // No action frame is raised this time, so the ring gives up by itself after 2.5 s, with two
  // frames of tolerance.
  const int frames = run_until_done(ring);
  EXPECT_NEAR(frames * dt, 2.5f, 2 * dt);
  EXPECT_TRUE(board.has("I'm bored.\n"));
  thrummer_hooks.clear();
  end(ring);
  EXPECT_TRUE(thrummer_hooks.empty()) << "nothing blasted, nothing owed";
}

// --- Spinner ---

TEST_F(ThrummerActions, the_spinner_blasts_twice_a_beat_from_the_first_spin_frame_and_pays_each_hook_once) {
  entity* near = victim("NEAR", {2.0f, 0.5f, 0.0f});
  auto* spin = thrummer_spinner_action::cache::acquire(goal());
  // Set to spin for 2 s with a beat every 0.25 s, 10 damage a blast and a radius of 4.
  spin->setup(0.0f, 0.5f, 0.0f, 2.0f, 0.0f, 1.0f, 0.0f, 0.25f, nullptr, 10, 4.0f, 9.0f);
  spin->start();
  run_script();
  EXPECT_EQ(slot(9), "spin_blast_charge");
  for (int i = 0; i < 10 && spin->stage == thrummer_spinner_action::CHARGING; ++i) step(spin);
  ASSERT_EQ(spin->stage, thrummer_spinner_action::SPINNING);
  EXPECT_EQ(slot(9), "spin_blast");
  EXPECT_EQ(lost(near), 10) << "one blast as the spin starts";
  while (spin->stage == thrummer_spinner_action::SPINNING) step(spin);
  // 2 s at a beat every 0.25 s: 8 beats of two blasts after the first.
  EXPECT_GE(lost(near), 10 + 2 * 10 * 7);
  // Eight beats give 10 + 8 * 20 = 170. The bounds of 150 and 190 allow one beat fewer or more at
  // the edges of the spin.
  EXPECT_LE(lost(near), 10 + 2 * 10 * 9);
  EXPECT_EQ(slot(9), "spin_blast_land");
  run_until_done(spin);
  end(spin);
  // The order is part of the check. Dizziness starts before the landing hook and ends last, and
  // each hook appears once although the action was both run through and ended.
  EXPECT_EQ(thrummer_hooks,
            (hooks{"thrummer_spinner_launch THRUMMER 0.00 0.25 0.00", "thrummer_spinner_start THRUMMER", "thrummer_spinner_end THRUMMER",
                   "thrummer_dizzy_start THRUMMER", "thrummer_spinner_land THRUMMER 0.00 0.25 0.00", "thrummer_dizzy_end THRUMMER"}));
}

TEST_F(ThrummerActions, stopping_the_spinner_midway_pays_the_end_hook_and_gives_the_fall_its_priority_back) {
  read(boss_ai, "goals: falling: chunkend chunkend");
  ai_goal* fall = boss_ai.goals.back();
  // An odd value, neither 0 nor 1, so that giving back the saved priority can be told apart from
  // resetting it.
  fall->priority_mod = 0.7f;
  auto* spin = thrummer_spinner_action::cache::acquire(goal());
  spin->setup(0.0f, 0.5f, 0.0f, 5.0f, 0.0f, 1.0f, 0.0f, 0.25f, nullptr, 10, 4.0f, 9.0f);
  spin->start();
  EXPECT_EQ(fall->priority_mod, 0.0f) << "the fall may not take over while spinning";
  while (spin->stage == thrummer_spinner_action::CHARGING) step(spin);
  // One frame into the spin, so the stop comes after the start hook and before the spin's own end.
  step(spin);
  thrummer_hooks.clear();
  end(spin);
  // A stop midway still owes the spin's end and its landing. The dizzy start was never called, so
  // its end must not be either.
  EXPECT_EQ(thrummer_hooks, (hooks{"thrummer_spinner_end THRUMMER", "thrummer_spinner_land THRUMMER 0.00 0.25 0.00"}))
      << "no dizzy end before the dizziness";
  EXPECT_FLOAT_EQ(fall->priority_mod, 0.7f);
  EXPECT_EQ(boss_ai.flags & 0x40000u, 0u);
  // Both bits of this mask must be set again once the action has ended.
  EXPECT_EQ(boss_ai.flags & 0x2000200u, 0x2000200u);
}

// Ending a spinner writes the saved priority back into the fall goal. If the teardown deleted the
// goals one by one, the fall listed first would be gone by then, so the running action has to be
// stopped before any goal is deleted.
TEST_F(ThrummerActions, a_thrummer_removed_while_its_spinner_runs_stops_it_while_its_fall_is_still_there) {
  // The fall listed before the goal that runs the spinner: the teardown reaches it first.
  read(boss_ai, "goals: falling: chunkend idle: chunkend chunkend");
  ai_goal* fall = boss_ai.find_goal(packed_name("FALLING"));
  ASSERT_NE(fall, nullptr);
  fall->priority_mod = 0.7f;
  ai_goal* runner = boss_ai.goals.back();
  ASSERT_NE(runner, fall);
  auto* spin = thrummer_spinner_action::cache::acquire(runner);
  spin->setup(0.0f, 0.5f, 0.0f, 5.0f, 0.0f, 1.0f, 0.0f, 0.25f, nullptr, 10, 4.0f, 9.0f);
  // Started through the goal, not directly, so that the AI's teardown knows of the action and
  // stops it.
  runner->start_action(spin);
  while (spin->stage == thrummer_spinner_action::CHARGING) step(spin);
  victim("WITNESS", {5.0f, 0.5f, 5.0f});  // another AI keeps the action pools while the boss goes
  remove(boss);  // its AI goes with it, the spinner's stop first
  // The action is read after its boss is gone. That works only because it went back to a pool that
  // the witness's AI keeps alive.
  EXPECT_FALSE(spin->is_running());
  EXPECT_EQ(spin->owner, nullptr);
}

// The drag works only on a hero who moves on foot with a clear line to the spinner. Every other
// mode must leave his position exactly as it was.
TEST_F(ThrummerActions, the_spin_drags_a_hero_on_foot_toward_its_centre_but_not_one_swinging_zipping_crawling_hanging_or_in_cover) {
  entity* hero = victim("HERO", {0.0f, 0.5f, 3.0f});
  level.add_hero(*hero);
  ai_component& hero_ai = ai_of(hero);
  // The victim comes with a locomotion of its own, which is deleted before a zelvan_locomotion
  // takes its place, since the drag depends on that class's mode.
  delete hero_ai.loco;
  auto* loco = new zelvan_locomotion(&hero_ai);
  hero_ai.loco = loco;
  create_physical_interface(*hero);
  boss_ai.threat.target = hero;
  const struct {
    const char* what;
    zelvan_mode mode;
    bool cover;
    bool dragged;
  } cases[] = {{"running", zelvan_mode::RUN, false, true},   {"swinging", zelvan_mode::SWING, false, false},
               {"zipping", zelvan_mode::ZIP, false, false},  {"crawling", zelvan_mode::CRAWL, false, false},
               {"hanging", zelvan_mode::HANG, false, false}, {"behind cover", zelvan_mode::RUN, true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The wall stands between the boss at the origin and the hero at z 3. It is never removed, so
    // the cover case has to stay last in the table.
    if (c.cover) level.add_box(vector3d(-2, 0, 1.4f), vector3d(2, 2, 1.6f));  // the last case: the wall stays
    hero->set_rel_position({0.0f, 0.5f, 3.0f});
    loco->current_mode = c.mode;
    auto* spin = thrummer_spinner_action::cache::acquire(goal());
    // A beat of 10 s, no damage and a radius of 0.1 keep the blasts away from the hero, so only
    // the drag can move him.
    spin->setup(0.0f, 0.5f, 0.0f, 5.0f, 0.0f, 1.0f, 0.0f, 10.0f, nullptr, 0, 0.1f, 0.0f);
    spin->start();
    while (spin->stage == thrummer_spinner_action::CHARGING) step(spin);
    for (int i = 0; i < 4; ++i) step(spin);  // 0.2 s at 5 m/s
    const float z = hero->get_abs_position().z;
    if (c.dragged) {
      // Four frames of 0.05 s at 5 m/s pull him 1 m, from z 3 to z 2. The step that ends the
      // charge does not drag yet.
      EXPECT_NEAR(z, 3.0f - 5.0f * 4 * dt, 1e-3f);
    } else {
      EXPECT_FLOAT_EQ(z, 3.0f);
    }
    end(spin);
  }
}

// --- Blast jump ---

TEST_F(ThrummerActions, the_blast_jump_lobs_over_an_edge_only_between_heights_2_apart_and_keeps_its_gravity) {
  physical_interface& body = create_physical_interface(*boss);
  body.mass = 1.0f;
  // Differs from the jump's own 1.25, so both the change at the start and the return at the end
  // can be seen.
  body.gravity_multiplier = 0.8f;
  level.add_box(vector3d(-5, 0, 5), vector3d(5, 3, 15));  // a ledge 3 high ahead
  const struct {
    const char* what;
    vector3d destination;
    bool fixed;
    bool lob;
  } cases[] = {
      {"onto the ledge: the lob over its edge", {0, 3.5f, 10}, false, true},
      {"1.5 up: the plain launch", {10, 2.0f, 0}, false, false},
      {"3 down with no edge between: the plain launch", {-10, -2.5f, 0}, false, false},
      {"fixed speed onto the ledge: the plain launch", {0, 3.5f, 10}, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto* jump = thrummer_blast_jump_action::cache::acquire(goal());
    if (c.fixed) {
      jump->setup_to_point_fixed_speed(c.destination, nullptr, 10, 3.0f, 9.0f);
    } else {
      jump->setup_to_point(c.destination, nullptr, 10, 3.0f, 9.0f);
    }
    jump->start();
    const vector3d lob = boss_ai.compute_ledge_jump(c.destination, nullptr);
    if (c.lob) {
      // A zero vector means no ledge jump was found. Without this check the lob row could pass by
      // comparing nothing with nothing.
      ASSERT_GT(lob.length2(), 0.0f);
    }
    const vector3d expected = c.lob ? lob : boss_ai.compute_launch_velocity(c.destination, 10.0f);
    // The action keeps direction and speed apart, so their product is compared with the launch
    // velocity.
    EXPECT_TRUE(test::vec_near(jump->direction * jump->speed, expected, 1e-3f));
    EXPECT_FLOAT_EQ(body.gravity_multiplier, 1.25f);
    // Only a launch with a part along +z counts as forward. The targets straight to the side have
    // none and use the backward animation.
    EXPECT_EQ(jump->forward, expected.z > 0.0f) << "the boss faces +z";
    EXPECT_EQ(slot(9), jump->forward ? "blast_jump_launch_f" : "blast_jump_launch_b");
    end(jump);
    EXPECT_FLOAT_EQ(body.gravity_multiplier, 0.8f) << "given back at an early stop";
  }
  // No launch at all (the destination where it stands): ahead at speed 0, never 0/0.
  auto* jump = thrummer_blast_jump_action::cache::acquire(goal());
  jump->setup_to_point_fixed_speed(boss->get_abs_position(), nullptr, 10, 3.0f, 9.0f);
  jump->start();
  // With no way to go, normalising would divide zero by zero, so the direction falls back to the
  // boss's facing.
  EXPECT_EQ(jump->speed, 0.0f);
  EXPECT_TRUE(test::vec_near(jump->direction, vector3d(0, 0, 1), 1e-6f));
  end(jump);
}

// Two things can end the charge: the action frame, or the charge running out if no such frame
// comes. Both must lead to the same take-off, blast and three hooks.
TEST_F(ThrummerActions, the_blast_jump_takes_off_at_the_action_frame_or_the_charge_end_and_lands_on_the_floor) {
  physical_interface& body = create_physical_interface(*boss);
  body.mass = 1.0f;
  entity* near = victim("NEAR", {1.0f, 0.5f, 0.0f});
  for (bool signalled : {true, false}) {
    SCOPED_TRACE(signalled ? "action frame" : "charge end");
    thrummer_hooks.clear();
    auto* jump = thrummer_blast_jump_action::cache::acquire(goal());
    jump->setup_to_point_fixed_speed({0, 0.5f, 10}, nullptr, 10, 3.0f, 9.0f);
    jump->start();
    run_script();
    if (signalled) action_frame();
    int frames = 0;
    while (jump->stage == thrummer_blast_jump_action::CHARGING && frames < 40) {
      step(jump);
      ++frames;
    }
    // With the signal the first step launches. Without it the charge must last longer than one
    // step, so the two causes are told apart.
    EXPECT_EQ(frames <= 1, signalled);
    EXPECT_EQ(jump->stage, thrummer_blast_jump_action::LAUNCHED);
    // Of the two bits in the mask 0x1 must be set and 0x10 cleared in flight. The second one comes
    // back at landing.
    EXPECT_EQ(body.flags & 0x11u, 0x1u) << "launched under physics";
    // The victim stays for both passes, so the second counts from 990: the take-off blast of the
    // first already cost it 10.
    EXPECT_GT(lost(near, signalled ? 1000 : 990), 0) << "the take-off blast";
    // Back on the floor: the landing probe finds it below.
    body.on_floor = true;
    while (jump->stage != thrummer_blast_jump_action::LANDING) step(jump);
    EXPECT_NE(body.flags & 0x10u, 0u) << "set again at landing";
    run_until_done(jump);
    end(jump);
    ASSERT_EQ(thrummer_hooks.size(), 3u);
    EXPECT_EQ(thrummer_hooks[0], "thrummer_jump_charge THRUMMER");
    EXPECT_EQ(thrummer_hooks[1], "thrummer_jump_blast THRUMMER 0.00 0.35 0.00");
    // Only the start is compared, since the hook's position depends on where the jump came down.
    EXPECT_EQ(thrummer_hooks[2].rfind("thrummer_jump_land", 0), 0u);
  }
}

// --- Gauntlets ---

class ThrummerGauntlets : public ThrummerActions {
protected:
  // Members are built before this body runs, so the weapon double is already in place when the
  // table is copied and its launch entry replaced. The other entries stay as they were.
  ThrummerGauntlets() {
    weapon_queries t = get_weapon_queries();
    t.set_launch = [](entity& gun, entity* hit, const vector3d&, const vector3d&) {
      // Each launch leaves the gun's name, with " hit" added when the shot has an entity in its
      // way.
      shots.push_back(std::string(gun.id.get_name().c_str()) + (hit != nullptr ? " hit" : ""));
    };
    set_weapon_queries(t);
    shots.clear();
    for (const char* name : {"THRUMMER_GAUNTLETR", "THRUMMER_GAUNTLETL"}) {
      auto* g = new testing_support::fake_item(entity_id(name), 0, true);
      g->item_name = pooled_string(name);
      boss->add_item(g);  // the carrier deletes its items
    }
    target = make_entity("HERO_STAND_IN");
    target->set_rel_position({0.0f, 0.5f, 10.0f});
    boss_ai.threat.target = target;
  }
  // Runs the volley through, an action frame each time a shot animation starts.
  void run_volley(thrummer_blast_volley_action* v) {
    for (int i = 0; i < 400 && !step(v); ++i) {
      // An animation younger than 0.01 s has just begun, and a step of 0.05 s takes it past that.
      // So each shot animation gets one action frame, not one per step.
      if (v->stage == thrummer_blast_volley_action::FIRING && boss->get_anim(9) != nullptr &&
          boss->get_anim(9)->time < 0.01f) {
        action_frame();
      }
    }
  }

  // Static because the launch callback captures nothing. The constructor empties it, so no shots
  // carry over from an earlier test.
  static inline std::vector<std::string> shots;
  testing_support::weapon_double weapons;
  entity* target = nullptr;
};

// A strong volley of 4 launches eight shots, four from each gauntlet, and a weak one four from the
// right. Counts of 0 and -2 are raised to one round, so a volley is never empty.
TEST_F(ThrummerGauntlets, a_volley_fires_its_count_with_the_right_gauntlet_and_the_left_one_too_when_strong) {
  const struct {
    bool weak;
    int count;
    int right, left;
  } cases[] = {{false, 4, 4, 4}, {true, 4, 4, 0}, {true, 0, 1, 0}, {false, -2, 1, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.count) + (c.weak ? " weak" : " strong"));
    shots.clear();
    auto* v = thrummer_blast_volley_action::cache::acquire(goal());
    v->setup(c.weak, c.count, nullptr);
    v->start();
    EXPECT_EQ(slot(9), c.weak ? "weak_blast_charge" : "blast_charge");
    run_volley(v);
    EXPECT_EQ(slot(9), c.weak ? "weak_blast_release" : "blast_release");
    end(v);
    // Names are compared whole, so a shot marked " hit" would not be counted. The target here has
    // nothing solid to hit, and the volley runs to its full count.
    EXPECT_EQ(std::count(shots.begin(), shots.end(), "THRUMMER_GAUNTLETR"), c.right);
    EXPECT_EQ(std::count(shots.begin(), shots.end(), "THRUMMER_GAUNTLETL"), c.left);
    if (!c.weak && !shots.empty()) {
      EXPECT_EQ(shots[0], "THRUMMER_GAUNTLETR") << "right first";
    }
  }
}

// The target is looked up when the shot is due, not only at the start. If there is none, the
// remaining rounds are dropped and the release animation plays at once.
TEST_F(ThrummerGauntlets, a_volley_without_a_target_at_its_shot_frame_fires_nothing_and_ends) {
  boss_ai.threat.target = nullptr;
  auto* v = thrummer_blast_volley_action::cache::acquire(goal());
  v->setup(false, 4, nullptr);
  v->start();
  run_volley(v);
  EXPECT_EQ(slot(9), "blast_release");
  end(v);
  EXPECT_TRUE(shots.empty());
}

TEST_F(ThrummerGauntlets, a_shot_that_reaches_the_target_ends_the_volley) {
  // A solid box as the target, so that the first shot reports a hit on it. Of the four rounds set
  // up only that one is fired.
  entity* wall = blocker("HERO_BOX", {0.0f, 0.5f, 10.0f}, 0.5f);
  boss_ai.threat.target = wall;
  auto* v = thrummer_blast_volley_action::cache::acquire(goal());
  v->setup(true, 4, nullptr);
  v->start();
  run_volley(v);
  end(v);
  EXPECT_EQ(shots, std::vector<std::string>{"THRUMMER_GAUNTLETR hit"});
}

TEST_F(ThrummerGauntlets, the_gauntlet_shot_fires_each_arm_once_after_0_75_s_and_is_done_0_5_s_later) {
  const struct {
    bool right, left;
    // The number tells the script which arms fire: 1 for the left, 2 for the right, and their sum
    // 3 for both.
    const char* hook;
    int slot4_arm;  // which arm plays on channel 4: 1 right, 2 left
  } cases[] = {{true, false, "thrummer_gauntlet THRUMMER 2", 1}, {false, true, "thrummer_gauntlet THRUMMER 1", 2},
               {true, true, "thrummer_gauntlet THRUMMER 3", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hook);
    shots.clear();
    thrummer_hooks.clear();
    auto* g = thrummer_gauntlet_action::cache::acquire(goal());
    g->setup(c.right, {0, 0.5f, 10}, c.left, {0, 0.5f, 10}, nullptr);
    g->start();
    run_script();
    // A single arm plays on channel 4, whichever it is. With both, the right one takes channel 4
    // and the left moves to channel 5.
    EXPECT_EQ(slot(4), c.slot4_arm == 1 ? "r_arm_blast" : "l_arm_blast");
    EXPECT_EQ(slot(5), c.right && c.left ? "l_arm_blast" : "");
    float t = 0.0f;
    while (shots.empty() && t < 2.0f) {
      step(g);
      t += dt;
    }
    EXPECT_NEAR(t, 0.75f + dt, dt + 1e-4f);
    // The loop stops after the step with the first shot, so with both arms the two shots must come
    // in the same step.
    EXPECT_EQ(static_cast<int>(shots.size()), (c.right ? 1 : 0) + (c.left ? 1 : 0));
    float rest = 0.0f;
    while (!step(g) && rest < 2.0f) rest += dt;
    // The step that reports the end is not added to rest, so 0.5 s shows up as about 0.45.
    EXPECT_NEAR(rest, 0.5f - dt, dt + 1e-4f);
    end(g);
    EXPECT_EQ(thrummer_hooks, hooks{c.hook});
    EXPECT_EQ(slot(4), "");
  }
}

// --- Super blast and shock punch ---

TEST_F(ThrummerActions, the_super_blast_pays_its_end_hook_once_at_the_release_or_at_stop) {
  for (bool early : {false, true}) {
    SCOPED_TRACE(early ? "stopped during the blast" : "run through");
    thrummer_hooks.clear();
    auto* s = thrummer_super_blast_action::cache::acquire(goal());
    s->setup(1.0f, 0.0f);
    s->start();
    while (s->stage < 1) step(s);
    EXPECT_EQ(slot(9), "super_blast");
    if (!early) {
      const int frames = run_until_done(s);
      // The 1 s from the set-up is the time spent down, and the release comes on top of it.
      EXPECT_GT(frames * dt, 1.0f) << "down for its time";
    }
    end(s);
    EXPECT_EQ(thrummer_hooks, (hooks{"thrummer_super_blast_start THRUMMER", "thrummer_super_blast_end THRUMMER"}));
  }
}

TEST_F(ThrummerActions, the_shock_punch_calls_its_hook_only_when_the_strike_mark_is_already_set) {
  for (bool marked : {false, true}) {
    thrummer_hooks.clear();
    auto* p = thrummer_shock_punch_action::cache::acquire(goal());
    // The damage kind and channel are in place as soon as the action is acquired, before any
    // start.
    EXPECT_EQ(p->damage_kind, 6);
    EXPECT_EQ(p->channel, 7);
    // Raised before the start, because the mark is looked at as the punch begins. Without it the
    // punch runs with no hook.
    if (marked) boss->raise_signal(entity::ATTACK);
    p->start();
    run_script();
    end(p);
    EXPECT_EQ(thrummer_hooks, marked ? hooks{"thrummer_shock_punch THRUMMER"} : hooks{});
  }
}

}  // namespace
}  // namespace zv
