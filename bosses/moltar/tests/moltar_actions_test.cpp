// The moltar's attack actions: the pool protocol they share, the 360 spin's one sweep, the combo's
// three blows, the lunge and the long jump (launch, gravity, landing), the potion's second cue and
// the rifle break's cue and stop.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ai/goals/ai_goal.h"
#include "ai/testing/recording_sound.h"
#include "bosses/moltar/tests/moltar_fixture.h"
#include "core/testing/math_expect.h"
#include "entity/base/tests/entity_support.h"
#include "entity/physics/physical_interface.h"

namespace zv {
namespace {

using testing_support::fatal_text;
using testing_support::moltar_hooks;
using hooks = std::vector<std::string>;
using testing_support::fake_item;

// Drives the attack actions one at a time, outside the goal's own think. An action is acquired
// from its class's pool for the goal g, configured, started, stepped frame by frame and then
// stopped and released, in that order. Cues are raised by hand as signals on the body, so a test
// decides in which frame a launch or a blow may happen. Results are read from the animation slots,
// the AI flag bits, hit points, sounds and the recorded script hooks. Cases in a loop share one
// body and one script, so state is reset between them.
class MoltarActions : public testing_support::moltar_test {
protected:
  MoltarActions() {
    read(ai(), "goals: moltar_test: chunkend chunkend");
    g = ai().goals.back();
  }
  ai_goal* g = nullptr;
};

// A release puts the instance on its class's free list and the next acquire hands that same
// instance out, so a pointer kept after release may soon belong to another user. The second
// release in a row is fatal, with the message checked here.
TEST_F(MoltarActions, a_released_action_is_taken_again_and_a_second_release_is_fatal) {
  anim_action* a = anim_action::cache::acquire(g);
  EXPECT_EQ(a->owner, g);
  a->release();
  anim_action* again = anim_action::cache::acquire(g);
  EXPECT_EQ(again, a) << "the freed instance comes back";
  again->release();
  EXPECT_NE(fatal_text([&] { again->release(); }).find("Tried to release an unused ai_action"), std::string::npos);
  auto* spin = moltar_360_machete_action::cache::acquire(g);
  spin->release();
  EXPECT_EQ(moltar_360_machete_action::cache::acquire(g), spin) << "each class keeps its own lists";
  spin->release();
}

TEST_F(MoltarActions, the_spin_hits_everyone_within_two_once_on_the_first_frame_anyone_is_there) {
  struct row {
    const char* name;
    bool near_from_start;
  };
  const row rows[] = {{"someone within 2 at the start", true}, {"nobody at first, one steps in later", false}};
  testing_support::recording_sound& sounds = testing_support::record_sounds(*body);
  using groups = std::vector<std::string>;
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    moltar_hooks.clear();
    sounds.groups.clear();
    // The names differ per row because the entities of the first row still exist during the
    // second. At 1.5 from the moltar the near one is within the reach of 2, while the far one at
    // 2.6 is outside it even after taking off its radius of 0.5.
    entity* near = victim(r.near_from_start ? "NEAR_A" : "NEAR_B", r.near_from_start ? vector3d(1.5f, 0.5f, 0)
                                                                                      : vector3d(8, 0.5f, 0));
    entity* far = victim(r.near_from_start ? "FAR_A" : "FAR_B", {0, 0.5f, -2.6f});
    // Both bits are set beforehand so that the start can be seen to clear them: under the mask
    // 0x2040200 the value goes from 0x2000200 to 0x40000, and the end turns it back.
    ai().flags |= 0x2000200u;
    auto* spin = moltar_360_machete_action::cache::acquire(g);
    spin->set_damage(30);
    g->start_action(spin);
    run_script();
    EXPECT_EQ(slot(9), "360machette");
    EXPECT_EQ(ai().flags & 0x2040200u, 0x40000u);
    step(spin);
    // A frame that finds nobody doesn't use up the sweep: the whoosh sounds, hit stays false, and
    // the next frame looks again and finds the victim now 1 away.
    if (!r.near_from_start) {
      EXPECT_FALSE(spin->hit) << "nothing within reach: nothing struck yet";
      EXPECT_EQ(lost(near), 0);
      EXPECT_EQ(sounds.groups, groups{"MACHETTE_WHOOSH"});
      put(near, {0, 0.5f, 1.0f});
      step(spin);
    }
    EXPECT_TRUE(spin->hit);
    EXPECT_EQ(lost(near), 30);
    EXPECT_EQ(damage_of(near).last_hit.kind, 6);
    EXPECT_EQ(lost(far), 0);
    // The far one now stands within reach too, but the sweep is spent once hit is true, so neither
    // victim loses anything more.
    put(far, {0, 0.5f, 1.0f});
    step(spin);
    EXPECT_EQ(lost(near), 30) << "one sweep per spin";
    EXPECT_EQ(sounds.groups, (groups{"MACHETTE_WHOOSH", "MACHETTE_HIT"}));
    EXPECT_EQ(lost(far), 0);
    EXPECT_EQ(lost(body, 1000), 0) << "never itself";
    run_until_done(spin);
    end(spin);
    // end() releases the spin straight to its pool while the goal still lists it from
    // start_action. Without the clear, the goal would keep a pointer to a released action.
    g->actions.clear();
    EXPECT_EQ(ai().flags & 0x2040200u, 0x2000200u);
    EXPECT_FALSE(spin->hit);
    EXPECT_EQ(moltar_hooks, (hooks{"moltar_360machette_begin", "moltar_360machette_end"}));
    // Both are moved far off so that the next row's spin can't strike them.
    put(near, {40, 0.5f, 40});
    put(far, {-40, 0.5f, 40});
  }
}

TEST_F(MoltarActions, the_combo_strikes_light_light_heavy_and_wraps_to_light) {
  put_hero({0, 0.5f, 1.5f});
  ai().melee_partner = entity_handle(hero);
  testing_support::recording_sound& impacts = testing_support::record_sounds(*hero);
  auto* combo = moltar_impact_action::cache::acquire(g);
  combo->init(pooled_string("ATTACK_COMBO"), 7, pooled_string());
  combo->start();
  EXPECT_EQ(slot(7), "attack_combo");
  struct blow {
    int amount, kind;
  };
  // The fourth entry shows the wrap: after light, light and heavy the count starts over at 15 with
  // kind 3.
  const blow expected[] = {{15, 3}, {15, 3}, {30, 6}, {15, 3}};
  int before = lost(hero);
  for (const blow& b : expected) {
    // The blow hangs on the attack signal and not on elapsed time, so an update of 0 seconds is
    // enough. The update after the loop raises no signal and must find none left over from the
    // fourth blow.
    attack_frame();
    combo->update(0.0f);
    EXPECT_EQ(lost(hero) - before, b.amount);
    EXPECT_EQ(damage_of(hero).last_hit.kind, b.kind);
    before = lost(hero);
  }
  combo->update(0.0f);
  EXPECT_EQ(lost(hero), before) << "no blow without the attack mark";
  EXPECT_EQ(impacts.groups, std::vector<std::string>(4, "IMPACT"));
  // Out of reach or behind: no blow.
  for (const vector3d& at : {vector3d(0, 0.5f, 2.6f), vector3d(0, 0.5f, -1.0f)}) {
    // The first place is in front but too far at 2.6, the second is near at 1 but behind, as the
    // moltar faces +z. Distance and facing must both fit for a blow.
    put_hero(at);
    attack_frame();
    combo->update(0.0f);
    EXPECT_EQ(lost(hero), before);
  }
  EXPECT_EQ(impacts.groups.size(), 4u) << "a miss makes no sound";
  // The partner may vanish in mid-combo: an attack mark with an empty handle has to pass without
  // touching a target.
  ai().melee_partner = entity_handle();
  attack_frame();
  combo->update(0.0f);
  end(combo);
}

TEST_F(MoltarActions, the_lunge_launches_at_fifteen_under_heavier_gravity_and_lands_with_a_heavy_blow) {
  // A start value other than 1 proves that the old multiplier is restored: 0.8 becomes 1.25 for
  // the flight and must be 0.8 again after the end, not a fixed default.
  physics->gravity_multiplier = 0.8f;
  put_hero({0, 0.5f, 1.5f});
  ai().melee_partner = entity_handle(hero);
  ai().flags |= 0x200u;
  auto* lunge = moltar_lunge_action::cache::acquire(g);
  lunge->set_point({0, 0.5f, 12.0f});
  lunge->start();
  EXPECT_FLOAT_EQ(physics->gravity_multiplier, 1.25f);
  EXPECT_EQ(slot(9), "lunging_machette_launch");
  EXPECT_EQ(ai().flags & 0x40200u, 0x40000u);
  // After the start, point no longer holds the destination but the unit direction of the launch,
  // and speed holds its length. Together they give back the launch velocity.
  const vector3d v = ai().compute_launch_velocity({0, 0.5f, 12.0f}, 15.0f);
  EXPECT_NEAR(lunge->speed, v.length(), 1e-3f);
  EXPECT_NEAR(lunge->point.length(), 1.0f, 1e-5f);
  EXPECT_FALSE(step(lunge));
  EXPECT_EQ(lunge->step, 0) << "waits for the cue or the launch's end";
  // The cue moves step from 0 to 1, where the impulse is given. Flying is step 2 and landing step
  // 3.
  action_frame();
  step(lunge);
  EXPECT_EQ(lunge->step, 1);
  EXPECT_GT(physics->pending_change.z, 0.0f) << "the launch impulse";
  while (lunge->step == 1) step(lunge);
  EXPECT_EQ(lunge->step, 2);
  EXPECT_EQ(slot(9), "lunging_machette_fly");
  // A body with no velocity counts as landed, which ends the flight without simulating the fall.
  // The hero, 1.5 ahead, then takes the landing blow of 50.
  physics->velocity = vector3d(0, 0, 0);
  step(lunge);
  EXPECT_EQ(lunge->step, 3);
  EXPECT_EQ(slot(9), "lunging_machette_launch_land");
  EXPECT_EQ(lost(hero), 50);
  EXPECT_EQ(damage_of(hero).last_hit.kind, 6);
  run_until_done(lunge);
  end(lunge);
  EXPECT_FLOAT_EQ(physics->gravity_multiplier, 0.8f);
  EXPECT_EQ(ai().flags & 0x40200u, 0x200u);
}

// Aiming at the moltar's own position gives a launch velocity of length 0, which has no direction
// to normalize. The facing, +z here, is used instead, and speed 0 makes the impulse nothing.
TEST_F(MoltarActions, a_lunge_with_no_launch_to_speak_of_leaves_along_the_facing_at_speed_zero) {
  auto* lunge = moltar_lunge_action::cache::acquire(g);
  lunge->set_point(body->get_abs_position());
  lunge->start();
  ASSERT_EQ(ai().compute_launch_velocity(body->get_abs_position(), 15.0f).length2(), 0.0f);
  EXPECT_FLOAT_EQ(lunge->speed, 0.0f);
  EXPECT_TRUE(test::vec_near(lunge->point, {0, 0, 1}));
  action_frame();
  step(lunge);
  EXPECT_TRUE(test::vec_near(physics->pending_change, {0, 0, 0})) << "a launch of nothing";
  end(lunge);
}

TEST_F(MoltarActions, the_long_jump_leaps_by_its_mode_and_lands_without_a_blow) {
  struct row {
    const char* name;
    int mode;
    vector3d expect_dir;
    float expect_speed;
  };
  // Half the square root of 2, so that (0, s, s) has length 1 and rises at 45 degrees.
  const float s = 0.70710677f;
  const row rows[] = {{"forward: 45 degrees at its speed", moltar_long_jump_action::FORWARD, {0, s, s}, 10.0f},
                      {"given direction and speed", moltar_long_jump_action::GIVEN, {1, 0, 0}, 4.0f}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    // The hero stands where the lunge would strike, so losing nothing shows that this landing
    // deals no blow.
    put_hero({0, 0.5f, 1.5f});
    ai().melee_partner = entity_handle(hero);
    auto* jump = moltar_long_jump_action::cache::acquire(g);
    if (r.mode == moltar_long_jump_action::FORWARD) jump->set_speed(10.0f);
    if (r.mode == moltar_long_jump_action::GIVEN) jump->set_launch({1, 0, 0}, 4.0f);
    // An upward speed left from before would add to the leap; the launch has to zero it first.
    physics->velocity = vector3d(0, 3, 0);
    jump->start();
    EXPECT_EQ(slot(9), "long_jump_launch");
    EXPECT_TRUE(test::vec_near(jump->point, r.expect_dir));
    EXPECT_FLOAT_EQ(jump->speed, r.expect_speed);
    action_frame();
    step(jump);
    EXPECT_TRUE(test::vec_near(physics->velocity, {0, 0, 0})) << "the old velocity goes first";
    while (jump->step == 1) step(jump);
    EXPECT_EQ(slot(9), "long_jump_fly");
    // Here the flight ends by floor contact, where the lunge's test uses a stopped body.
    physics->on_floor = true;
    step(jump);
    EXPECT_EQ(slot(9), "long_jump_land");
    EXPECT_EQ(physics->flags & 0x800u, 0u);
    run_until_done(jump);
    end(jump);
    EXPECT_EQ(lost(hero), 0);
  }
  // The remaining mode aims at a point and takes its speed from the same launch computation at 15
  // as the lunge.
  auto* to_point = moltar_long_jump_action::cache::acquire(g);
  to_point->set_point({0, 0.5f, 12.0f});
  to_point->start();
  EXPECT_NEAR(to_point->speed, ai().compute_launch_velocity({0, 0.5f, 12.0f}, 15.0f).length(), 1e-3f);
  end(to_point);
}

TEST_F(MoltarActions, the_potion_makes_the_moltar_berserk_on_its_second_cue_only) {
  for (int cues : {1, 2, 3}) {
    SCOPED_TRACE(cues);
    // Bit 0x2 would carry over from the previous round and make the first cue seem to have worked.
    ai().goal_flags = 0;
    moltar_hooks.clear();
    auto* potion = moltar_berserk_action::cache::acquire(g);
    potion->start();
    EXPECT_EQ(slot(9), "drink_potion");
    EXPECT_EQ(ai().flags & 0x2040200u, 0x40000u);
    for (int i = 0; i < cues; ++i) {
      action_frame();
      step(potion);
      // i counts from 0, so the bit is expected from i = 1, the second cue. A third cue keeps it
      // set and doesn't call the hook again.
      EXPECT_EQ((ai().goal_flags & 0x2u) != 0, i >= 1) << "cue " << i + 1;
    }
    run_until_done(potion);
    end(potion);
    EXPECT_EQ(moltar_hooks, cues >= 2 ? hooks{"moltar_begin_berserk"} : hooks{});
    EXPECT_EQ(ai().flags & 0x2040200u, 0x2000200u);
  }
}

TEST_F(MoltarActions, the_rifle_breaks_at_its_cue_and_is_put_away_even_when_stopped_before_it) {
  fake_item* rifle = carry("RIFLE", moltar::rifle_id, true);
  for (bool cue : {true, false}) {
    SCOPED_TRACE(cue ? "through the cue" : "stopped early");
    rifle->events.clear();
    moltar_hooks.clear();
    auto* breaking = moltar_break_rifle_action::cache::acquire(g);
    breaking->init(rifle);
    breaking->start();
    EXPECT_EQ(slot(9), "break_rifle");
    // At the cue the rifle is holstered and hidden and the script hook called. With no cue,
    // stopping alone must still put the rifle away but leaves the hook uncalled.
    if (cue) {
      action_frame();
      step(breaking);
      EXPECT_EQ(rifle->events, (std::vector<std::string>{"holster", "hide"}));
    }
    end(breaking);
    EXPECT_EQ(moltar_hooks, cue ? hooks{"moltar_break_rifle"} : hooks{});
    ASSERT_GE(rifle->events.size(), 2u);
    // Only the last two events are compared, because after a cue the stop may add to those already
    // recorded.
    EXPECT_EQ(rifle->events[rifle->events.size() - 2], "holster");
    EXPECT_EQ(rifle->events.back(), "hide");
    EXPECT_EQ(ai().flags & 0x40000u, 0u);
  }
}

}  // namespace
}  // namespace zv
