// The grelk's actions on foot: the grab's leap, catch and strikes, the choking hold and its button
// mash, the counters, the ground zero's push and waves, the blur rush; and the melee test goal's
// alternation.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <string>
#include <vector>

#include "core/base/random.h"
#include "core/testing/math_expect.h"
#include "enemies/grelk/grelk_melee_actions.h"
#include "enemies/grelk/grelk_melee_test_goal.h"
#include "enemies/grelk/tests/grelk_foot_fixture.h"
#include "enemies/grelk/install_grelk_goals.h"
#include "entity/damage/damage_interface.h"
#include "entity/physics/physical_interface.h"
#include "hero/locomotion/zelvan_locomotion.h"
#include "hwl/input/testing/scripted_input.h"
#include "scriptlib/testing/hook_recorder.h"
#include "visual/entity_anim.h"
#include "world/game/testing/recording_board.h"

namespace zv {
namespace {

using lines = std::vector<std::string>;
using testing_support::foot_dt;
constexpr float dt = foot_dt;

class GrelkOnFoot : public testing_support::grelk_foot_test {};

// Takes each kind of grab from the leap to its end. At (0.3, 1.5) the hero is about 1.53 away,
// inside the reach of 2, and off to one side, so being placed one unit in front really moves him.
TEST_F(GrelkOnFoot, the_grab_catches_within_2_and_each_kind_places_plays_and_marks_the_victim) {
  const struct {
    int kind;
    const char* move;
    const char* reaction;
    bool placed;
    uint32_t set, cleared;
  } cases[] = {
      {grelk_grab_action::SLAM, "grab_slam", "rct_grelk_grab_slam", true, 0x8000, 0x4000 | 0x1000 | 0x10000},
      {grelk_grab_action::PUNCH, "grab_punch", "rct_grelk_grab_punch", false, 0, 0},
      {grelk_grab_action::THROW, "grab_pick_up_throw", "rct_grelk_pick_up_throw", true, 0x4000, 0x8000 | 0x1000 | 0x10000},
      {grelk_grab_action::CHOKE, "grab_pick_up_glider", "rct_grelk_pick_up_glider", true, 0, 0xC000 | 0x1000 | 0x10000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.move);
    hero->set_rel_position({0.3f, 0.5f, 1.5f});
    // Every bit that a row expects to be cleared starts out set, so the clearing shows. A bit in
    // the set column was on already and must survive: SLAM keeps 0x8000 and loses 0x4000, THROW
    // the other way round.
    ai_of(hero).flags = 0x4000 | 0x8000 | 0x1000 | 0x10000 | 0x200;
    auto* grab = grelk_grab_action::cache::acquire(goal());
    grab->setup(hero, c.kind, 0.0f, 20);
    grab->start();
    EXPECT_EQ(slot(grelk, 10), "grab_leap");
    // While he is held, 0x200 is off and 0x40000 is on in its place; the check after end() expects
    // the exchange undone.
    EXPECT_EQ(ai_of(hero).flags & 0x40200u, 0x40000u) << "the victim's head aimer off";
    EXPECT_FALSE(step(grab));
    // The leap catches nobody until this signal: the step before it must leave the grab
    // unfinished, and the step after it does the catching.
    grelk->raise_signal(entity::ANIM_ACTION);  // the catch frame
    EXPECT_FALSE(step(grab));
    EXPECT_TRUE(grab->holding);
    EXPECT_EQ(disables(), 1);
    EXPECT_EQ(slot(grelk, 10), c.move);
    EXPECT_EQ(slot(hero, 12), c.reaction);
    if (c.placed) {
      EXPECT_TRUE(test::vec_near(hero->get_abs_position(), grelk->get_abs_position() +
                                                               grelk->get_abs_po()->get_z_facing(),
                                 1e-3f))
          << "one unit in front";
    }
    EXPECT_EQ(ai_of(hero).flags & c.set, c.set);
    EXPECT_EQ(ai_of(hero).flags & c.cleared, 0u);
    end(grab);
    EXPECT_EQ(disables(), 0) << "stop gives the AI back";
    EXPECT_EQ(ai_of(hero).flags & 0x40200u, 0x200u);
  }
}

TEST_F(GrelkOnFoot, a_leap_that_finds_the_victim_2_away_catches_nothing_and_ends_with_its_animation) {
  // Exactly 2 away is already out of reach, so the limit itself doesn't count as a catch.
  hero->set_rel_position({0.0f, 0.5f, 2.0f});
  auto* grab = grelk_grab_action::cache::acquire(goal());
  grab->setup(hero, grelk_grab_action::SLAM, 0.0f, 20);
  grab->start();
  grelk->raise_signal(entity::ANIM_ACTION);
  int frames = 0;
  while (!step(grab) && frames < 100) ++frames;
  EXPECT_FALSE(grab->holding);
  EXPECT_EQ(disables(), 0);
  EXPECT_NEAR(frames * dt, 0.5f, 2 * dt) << "the leap's length";
  end(grab);
}

TEST_F(GrelkOnFoot, a_strike_deals_its_damage_at_the_hit_mark_and_the_victim_is_freed_when_his_reaction_ends) {
  auto* grab = grelk_grab_action::cache::acquire(goal());
  grab->setup(hero, grelk_grab_action::PUNCH, 0.0f, 35);
  grab->start();
  grelk->raise_signal(entity::ANIM_ACTION);
  step(grab);
  // A second signal, apart from the catch frame, sets the moment of the damage, which is the 35
  // given to setup().
  grelk->raise_signal(entity::ATTACK);
  step(grab);
  EXPECT_EQ(hero_lost(), 35);
  EXPECT_EQ(static_cast<damage_interface*>(hero->damage.base())->last_hit.kind, DAMAGE_PLAIN);
  while (!grab->released) step(grab);
  // The victim gets his AI back when he is released, before the grab itself ends. end() must then
  // leave the count at 0, because a second release would take it out of balance.
  EXPECT_EQ(disables(), 0);
  end(grab);
  EXPECT_EQ(disables(), 0) << "not given back twice";
}

// Adds what the choking hold needs from the hero: his locomotion, a goal of his own and an input
// manager whose buttons the test can press.
class GrelkHold : public GrelkOnFoot {
protected:
  GrelkHold() {
    hero_locomotion(zelvan_mode::RUN);
    read(ai_of(hero), "goals: zelvanx: chunkend chunkend");
  }
  // Returns with the lift finished and the hold just begun, so the presses and times that follow
  // count from the start of the hold. The caller must end the action.
  grelk_grab_action* choke() {
    auto* grab = grelk_grab_action::cache::acquire(goal());
    grab->setup(hero, grelk_grab_action::CHOKE, 0.0f, 20);
    grab->start();
    grelk->raise_signal(entity::ANIM_ACTION);
    step(grab);
    while (grab->lifting) step(grab);
    return grab;
  }
  // One update with button 184 pressed (its edge) or released.
  bool press(grelk_grab_action* grab, bool down) {
    input.set_state(184, down ? 1.0f : 0.0f);
    // The delta is 1 on a press and -1 on a release, and goes back to 0 after the update so that
    // the edge lasts for one step only.
    input.set_delta(184, down ? 1.0f : -1.0f);
    const bool done = step(grab);
    input.set_delta(184, 0.0f);
    return done;
  }
  testing::scripted_input_manager input;
  // Declared after input because it takes its address; members are destroyed in reverse order, so
  // it goes before the manager it points to.
  testing::scoped_input_manager installed{&input};
};

TEST_F(GrelkHold, twelve_quick_presses_break_the_hold_and_the_hero_jumps_out) {
  zv_srand(5);
  grelk_grab_action* grab = choke();
  EXPECT_EQ(slot(grelk, 10), "grab_hold");
  EXPECT_EQ(slot(hero, 12), "rct_grelk_grab_hold");
  EXPECT_TRUE(board.has("Press some buttons repeatedly to break hold"));
  ASSERT_GE(grab->hold_timer, 4.0f);
  bool done = false;
  int presses = 0;
  // Even turns press and odd turns release, so 60 turns hold at most 30 presses, well over the 12
  // that are needed.
  for (int i = 0; i < 60 && !done; ++i) {
    done = press(grab, i % 2 == 0);
    presses += i % 2 == 0 ? 1 : 0;
  }
  ASSERT_TRUE(done) << "broken free";
  EXPECT_GE(presses, 12);
  EXPECT_LE(presses, 14) << "the first window's reset costs at most the first press or two";
  EXPECT_EQ(slot(hero, 10), "jump_launch");
  EXPECT_EQ(slot(hero, 12), "");
  end(grab);
  EXPECT_EQ(disables(), 0);
}

TEST_F(GrelkHold, held_without_presses_the_hero_takes_20_every_second_or_so_until_the_hold_runs_out) {
  zv_srand(9);
  grelk_grab_action* grab = choke();
  // Read before stepping, because the timer is used up during the hold.
  const float hold = grab->hold_timer;
  int frames = 0;
  while (!step(grab) && frames < 400) ++frames;
  EXPECT_NEAR(frames * dt, hold, 2 * dt);
  EXPECT_EQ(hero_lost(), 20 * grab->squeeze_count);
  // Squeezes come 0.5 to 1.5 seconds apart. A hold of 6 seconds, for example, must give at least 6
  // / 1.5 - 1 = 3 and at most 6 / 0.5 + 1 = 13.
  EXPECT_GE(grab->squeeze_count, static_cast<int>(hold / 1.5f) - 1);
  EXPECT_LE(grab->squeeze_count, static_cast<int>(hold / 0.5f) + 1);
  end(grab);
}

TEST_F(GrelkOnFoot, a_hold_on_someone_who_is_not_the_hero_only_ends_when_it_is_stopped) {
  entity* other = at("GUARD", {0.0f, 0.5f, 1.0f}).owner;
  create_damage_interface(*other);
  clips(other, {"RCT_GRELK_PICK_UP_GLIDER", "RCT_GRELK_GRAB_HOLD"});
  auto* grab = grelk_grab_action::cache::acquire(goal());
  grab->setup(other, grelk_grab_action::CHOKE, 0.0f, 20);
  grab->start();
  grelk->raise_signal(entity::ANIM_ACTION);
  // The same number of steps is more than enough to run out a hold on the hero; here none of them
  // may finish the action, and the victim's AI stays disabled until end().
  for (int i = 0; i < 400; ++i) ASSERT_FALSE(step(grab));
  EXPECT_EQ(ai_of(other).disable_count, 1);
  end(grab);
  EXPECT_EQ(ai_of(other).disable_count, 0);
}

TEST_F(GrelkOnFoot, a_counter_places_the_attacker_by_its_kind_and_strikes_at_the_hit_mark) {
  const struct {
    int kind;
    float ahead;
    const char* move;
  } cases[] = {{grelk_counter_action::PUNCH, 0.8f, "counter_punch"}, {grelk_counter_action::KICK, 2.0f, "counter_kick"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.move);
    // Both rows strike the same hero, so his health is put back to keep hero_lost() at one strike.
    hero->damage.base()->hit_points.set(1000);
    auto* counter = grelk_counter_action::cache::acquire(goal());
    counter->setup(hero, c.kind, 20);
    counter->start();
    EXPECT_TRUE(test::vec_near(hero->get_abs_position(), vector3d(0.0f, 0.5f, c.ahead), 1e-3f));
    EXPECT_EQ(slot(grelk, 10), c.move);
    EXPECT_EQ(disables(), 1);
    grelk->raise_signal(entity::ATTACK);
    step(counter);
    EXPECT_EQ(hero_lost(), 20);
    int frames = 0;
    while (!step(counter) && frames < 100) ++frames;
    // The attacker is freed when his reaction ends, not by end(), which must leave the count
    // alone.
    EXPECT_EQ(disables(), 0) << "his reaction over";
    end(counter);
    EXPECT_EQ(disables(), 0);
  }
}

TEST_F(GrelkOnFoot, the_ground_zero_pushes_a_hero_in_reach_and_in_the_clear_unless_he_crawls_swings_or_zips) {
  const struct {
    const char* what;
    zelvan_mode mode;
    float z;
    bool pushed;
  } cases[] = {{"running in reach", zelvan_mode::RUN, 10.0f, true},   {"jumping", zelvan_mode::JUMP, 10.0f, true},
               {"crawling", zelvan_mode::CRAWL, 10.0f, false},         {"swinging", zelvan_mode::SWING, 10.0f, false},
               {"zipping", zelvan_mode::ZIP, 10.0f, false},            {"out of reach", zelvan_mode::RUN, 16.0f, false}};
  zelvan_locomotion& l = hero_locomotion(zelvan_mode::RUN);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The mode is written straight into the locomotion, so the rows differ only in what the push
    // looks at and not in how the hero came to be moving.
    l.current_mode = c.mode;
    hero->set_rel_position({0.0f, 0.5f, c.z});
    auto* wave = grelk_ground_zero_action::cache::acquire(goal());
    wave->setup(0.0f, 0.5f, 0.0f, 20.0f, 15.0f, 4.0f, 0.0f, 30.0f, 1, false);
    wave->start();
    EXPECT_NE(grelk->flag_word2 & F2_INVULNERABLE, 0u);
    // Two marks are needed to reach the hover: one for the launch and one for what follows it. The
    // push is measured only after that.
    grelk->raise_signal(entity::ANIM_ACTION);
    step(wave);
    grelk->raise_signal(entity::ANIM_ACTION);
    step(wave);
    ASSERT_TRUE(wave->hovering);
    const float before = hero->get_abs_position().z;
    for (int i = 0; i < 10; ++i) step(wave);
    // A pushed hero moves straight away at 4 units a second for ten steps; in the other rows he
    // must stay where he is.
    EXPECT_NEAR(hero->get_abs_position().z - before, c.pushed ? 4.0f * 10 * dt : 0.0f, 1e-3f);
    end(wave);
    EXPECT_EQ(grelk->flag_word2 & F2_INVULNERABLE, 0u);
  }
}

TEST_F(GrelkOnFoot, a_wave_hurts_only_inside_the_radius_at_the_blast_mark_and_the_hooks_bracket_the_attack) {
  for (float z : {10.0f, 16.0f}) {
    SCOPED_TRACE(z);
    hero->damage.base()->hit_points.set(1000);
    hero->set_rel_position({0.0f, 0.5f, z});
    hooks.calls.clear();
    auto* wave = grelk_ground_zero_action::cache::acquire(goal());
    wave->setup(0.0f, 0.5f, 0.0f, 20.0f, 15.0f, 0.2f, 0.0f, 30.0f, 1, false);
    wave->start();
    // Lets the start hook run now, so that it is recorded before the finish hook that end()
    // brings.
    hooks.run(dt);
    grelk->raise_signal(entity::ANIM_ACTION);
    step(wave);
    grelk->raise_signal(entity::ANIM_ACTION);
    step(wave);
    int frames = 0;
    while (!wave->blasting && frames++ < 20) step(wave);
    ASSERT_TRUE(wave->blasting);
    EXPECT_EQ(hero_lost(), 0) << "nothing before the mark";
    grelk->raise_signal(entity::ANIM_ACTION);
    // One wave was asked for, so the step that deals its damage also finishes the action.
    EXPECT_TRUE(step(wave)) << "the last wave done";
    // The radius is 15: at 10 the hero takes the full 30, at 16 nothing.
    EXPECT_EQ(hero_lost(), z < 15.0f ? 30 : 0);
    EXPECT_TRUE(board.has("Wave hits now!!!\n"));
    end(wave);
    EXPECT_EQ(hooks.calls, (lines{"grelk_ground_zero_start GRELK 0.00 0.00 0.00 0 1", "grelk_ground_zero_finish GRELK 0.00 0.00 0.00"}));
  }
}

TEST_F(GrelkOnFoot, a_frozen_hover_lasts_until_the_owner_aborts_it) {
  hero->set_rel_position({0.0f, 0.5f, 30.0f});
  auto* wave = grelk_ground_zero_action::cache::acquire(goal());
  wave->setup(0.0f, 0.5f, 0.0f, 20.0f, 15.0f, 0.1f, 0.0f, 30.0f, 1, true);
  wave->start();
  grelk->raise_signal(entity::ANIM_ACTION);
  step(wave);
  grelk->raise_signal(entity::ANIM_ACTION);
  step(wave);
  // The last argument of setup() freezes the hover, so its time of 0.1 never runs out, however
  // many steps are made.
  for (int i = 0; i < 100; ++i) ASSERT_FALSE(step(wave));
  EXPECT_TRUE(wave->hovering);
  // An abort doesn't end the action on the spot. It moves the hover on to the blast, which still
  // needs its own mark to finish.
  wave->abort = true;
  step(wave);
  EXPECT_TRUE(wave->blasting);
  grelk->raise_signal(entity::ANIM_ACTION);
  EXPECT_TRUE(step(wave));
  end(wave);
}

TEST_F(GrelkOnFoot, the_blur_rush_goes_6_to_10_away_from_a_near_target_else_1_to_5_turned_from_his_facing) {
  zv_srand(13);
  for (float z : {3.0f, 12.0f}) {
    SCOPED_TRACE(z);
    hero->set_rel_position({0.0f, 0.5f, z});
    for (int i = 0; i < 40; ++i) {
      // The grelk is put back before each rush, so every one of the 40 starts from the same
      // distance.
      grelk->set_rel_position({0.0f, 0.5f, 0.0f});
      auto* rush = grelk_blur_attack_action::cache::acquire(goal());
      rush->setup(hero, 5.0f);
      rush->start();
      // Both the length and the angle are measured from the hero to the destination, not from the
      // grelk.
      const vector3d to = loco_destination() - hero->get_abs_position();
      const float m = std::sqrt(to.length2());
      if (z < 6.0f) {
        EXPECT_GE(m, 6.0f - 1e-3f);
        EXPECT_LE(m, 10.0f + 1e-3f);
      } else {
        EXPECT_GE(m, 1.0f - 1e-3f);
        EXPECT_LE(m, 5.0f + 1e-3f);
      }
      // The hero faces +z: the point is turned 45 to 180 degrees from it.
      const float angle = std::acos(std::clamp(to.z / m, -1.0f, 1.0f));
      EXPECT_GE(angle, 0.7853982f - 1e-3f);
      end(rush);
    }
  }
  // Two distances with 40 rushes each make 80, and every start must have its finish.
  EXPECT_EQ(std::count(hooks.calls.begin(), hooks.calls.end(), "grelk_blur_attack_start GRELK"), 80);
  EXPECT_EQ(std::count(hooks.calls.begin(), hooks.calls.end(), "grelk_blur_attack_finish GRELK"), 80);
}

TEST_F(GrelkOnFoot, the_test_goal_alternates_a_rush_and_a_two_wave_ground_zero_six_seconds_apart) {
  install_grelk_goals();
  read(grelk_ai, "goals: grelk_melee_test: chunkend chunkend");
  auto* g = dynamic_cast<grelk_melee_test_goal*>(grelk_ai.goals.back());
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->type_name, packed_name("GRELK_TEST"));
  g->activate();
  EXPECT_FLOAT_EQ(g->compute_priority(dt), 1.0f);
  g->think(dt);
  EXPECT_TRUE(g->blurring) << "the rush first, at once";
  // The goal runs the rush without an action of its own, so the test has to tell it that he has
  // arrived through a flag on the AI.
  EXPECT_TRUE(g->actions.empty()) << "the rush has no action";
  grelk_ai.flags |= 0x40;  // there
  g->think(dt);
  EXPECT_FALSE(g->blurring);
  float t = 0.0f;
  // Counts from the end of the rush until an action appears; the 10 seconds only keep a goal that
  // never starts one from looping on.
  while (g->actions.empty() && t < 10.0f) {
    g->compute_priority(dt);
    g->think(dt);
    t += dt;
  }
  ASSERT_NE(g->ground_zero, nullptr);
  EXPECT_NEAR(t, 6.0f, 3 * dt);
  EXPECT_EQ(g->ground_zero->waves_left, 2);
  g->deactivate();
  // The priority depends on having a target, so with none the test goal drops from 1 to 0.
  grelk_ai.threat.target = nullptr;
  EXPECT_FLOAT_EQ(g->compute_priority(dt), 0.0f);
}

}  // namespace
}  // namespace zv
