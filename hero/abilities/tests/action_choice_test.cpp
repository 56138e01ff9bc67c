// The action choice: buttons x mode x energy -> the ability started (or none).
#include <gtest/gtest.h>

#include <string>

#include "ai/actions/melee_actions.h"
#include "core/config/startup_options.h"
#include "hero/abilities/tests/ability_fixture.h"
#include "hero/abilities/web_dome_action.h"
#include "hero/abilities/web_spikes_action.h"
#include "hero/hero_services.h"

namespace zv {
namespace {

using M = zelvan_mode;

// The table tests build a fresh hero, write the mode, the energy and the button states straight
// into the goal, call choose_action once and read the result back as text. The fixture turns the
// front entry of the goal's action list into that text, so one string comparison covers both which
// ability started and that nothing did. Later tests follow one ability over several choices and
// check when the hero counts as committed.
class ZelvanAiGoalChoice : public testing_support::ability_test {
protected:
  // What the goal's first action is.
  static std::string started(zelvan_ai_goal& g) {
    // The empty list has to be handled before front(), which is undefined on an empty container;
    // it also gives the tables their "none".
    if (g.actions.empty()) return "none";
    ai_action* a = g.actions.front();
    // The attack type goes into the text so that attacks sharing one action class stay apart: a
    // run punch reads "melee 0", a run kick "melee 1" and a crawl punch "melee 4".
    if (auto* m = dynamic_cast<melee_attack_action*>(a)) return "melee " + std::to_string(m->attack_type);
    if (dynamic_cast<web_dome_action*>(a) != nullptr) return "dome";
    if (auto* s = dynamic_cast<web_spikes_action*>(a)) return s->advanced ? "advanced spikes" : "spikes";
    return "other";
  }
  // A pressed and a held button differ in positive alone, which is 1 on a fresh press. The row
  // "run nothing pressed" holds punch and kick with positive 0 and expects no attack.
  static void pressed(axis_button& b) { b.down = 1, b.positive = 1, b.value = 1.0f; }
  static void held(axis_button& b) { b.down = 1, b.positive = 0, b.value = 1.0f; }
};

TEST_F(ZelvanAiGoalChoice, buttons_mode_and_energy_choose_the_ability) {
  // The bit order must match by_bit below: bit i stands for entry i, so MOD = 4 = 1 << 2 selects
  // the modifier. A new button needs a bit, an entry there and a higher loop bound.
  enum : uint32_t { PUNCH = 1, KICK = 2, MOD = 4, WEB = 8, JUMP = 16 };
  const struct {
    const char* name;
    M mode;
    uint32_t press, hold;
    float energy;
    const char* expect;
  } rows[] = {
      {"run punch", M::RUN, PUNCH, 0, 100, "melee 0"},
      {"run kick", M::RUN, KICK, 0, 100, "melee 1"},
      {"crawl punch", M::CRAWL, PUNCH, 0, 100, "melee 4"},
      {"crawl kick", M::CRAWL, KICK, 0, 100, "none"},
      {"run modifier and kick", M::RUN, KICK, MOD, 100, "dome"},
      {"run modifier and kick, too little web", M::RUN, KICK, MOD, 20, "none"},
      {"crawl modifier and kick", M::CRAWL, KICK, MOD, 100, "none"},
      {"run modifier, web held and kick", M::RUN, KICK, MOD | WEB, 100, "none"},
      {"run modifier and punch", M::RUN, PUNCH, MOD, 100, "spikes"},
      {"run modifier and punch, too little web", M::RUN, PUNCH, MOD, 9, "none"},
      {"jump modifier and punch", M::JUMP, PUNCH, MOD, 100, "none"},
      {"run modifier alone", M::RUN, 0, MOD, 100, "none"},
      {"run nothing pressed", M::RUN, 0, PUNCH | KICK, 100, "none"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    entities.clear();
    // The options object is a local of the loop body, so it is alive while the row's hero is made
    // and makes its choice, and the next row starts from the defaults again.
    startup_options options{startup_options::defaults_only{}};
    options.flags[startup_flag::COMBOS_ENABLED] = true;
    zelvan_ai_goal& g = dome_hero();
    give_gloves(g);
    hero_ai().frame_advance(0.05f);
    // Mode, energy and buttons are written after the AI frame, so that frame cannot alter what the
    // row sets up. The previous mode is set as well, so the row does not look like a change of
    // mode.
    loco().previous_mode = loco().current_mode = r.mode;
    g.set_webbing(r.energy);
    axis_button* by_bit[5] = {&g.buttons.punch, &g.buttons.kick, &g.buttons.modifier, &g.buttons.web, &g.buttons.jump};
    for (int i = 0; i < 5; ++i) {
      // No row names a button in both masks. If one did, held would run second and clear positive,
      // and the press would be lost.
      if ((r.press & (1u << i)) != 0) pressed(*by_bit[i]);
      if ((r.hold & (1u << i)) != 0) held(*by_bit[i]);
    }
    g.choose_action(0.05f);
    EXPECT_EQ(started(g), r.expect);
    // Stops the row's action while its hero still exists, since the next row starts by clearing
    // the entities.
    g.release_all_actions();
  }
}

// The buttons are written once and stay as they are, so the three choices see the same input, and
// what differs is the state the goal keeps. The first press costs 10 and the second 15, which
// leaves 75 of 100.
TEST_F(ZelvanAiGoalChoice, a_second_spikes_press_gives_the_advanced_spikes_and_keeps_the_hit_count) {
  startup_options options{startup_options::defaults_only{}};
  options.flags[startup_flag::COMBOS_ENABLED] = true;
  zelvan_ai_goal& g = dome_hero();
  give_gloves(g);
  hero_ai().frame_advance(0.05f);
  loco().current_mode = M::RUN;
  held(g.buttons.modifier);
  pressed(g.buttons.punch);
  g.choose_action(0.05f);
  EXPECT_EQ(started(g), "spikes");
  g.release_all_actions();
  // Set after the first action is released and before the second choice, so the 3 read back below
  // shows that starting the advanced spikes leaves the count alone.
  g.spike_hits = 3;
  g.choose_action(0.05f);
  EXPECT_EQ(started(g), "advanced spikes");
  EXPECT_EQ(g.spike_hits, 3);
  // An exact comparison works here because 100, 10, 15 and 75 are all whole numbers that a float
  // holds without rounding.
  EXPECT_EQ(g.webbing(), 100.0f - 10.0f - 15.0f);
  g.release_all_actions();
  // This choice starts with 75 energy, well above the 15 the advanced spikes cost, so the refusal
  // does not come from a lack of web.
  g.choose_action(0.05f);
  EXPECT_EQ(started(g), "none") << "advanced once";
}

// These are the button combinations that start the dome and the spikes in the table above, with
// gloves given and the hero running; the difference is that no options object sets COMBOS_ENABLED.
TEST_F(ZelvanAiGoalChoice, without_the_unlock_neither_dome_nor_spikes_start) {
  zelvan_ai_goal& g = dome_hero();
  give_gloves(g);
  hero_ai().frame_advance(0.05f);
  loco().current_mode = M::RUN;
  held(g.buttons.modifier);
  pressed(g.buttons.kick);
  g.choose_action(0.05f);
  EXPECT_EQ(started(g), "none");
  // The kick is not cleared first, so this choice sees modifier, kick and punch together and still
  // starts nothing.
  pressed(g.buttons.punch);
  g.choose_action(0.05f);
  EXPECT_EQ(started(g), "none");
}

TEST_F(ZelvanAiGoalChoice, charging_the_impact_web_drains_the_energy_but_never_below_the_shot) {
  startup_options options{startup_options::defaults_only{}};
  options.flags[startup_flag::COMBOS_ENABLED] = true;
  zelvan_ai_goal& g = dome_hero();
  hero_ai().frame_advance(0.05f);
  loco().current_mode = M::RUN;
  held(g.buttons.modifier);
  held(g.buttons.web);
  // 40 choices of 0.05 s make 2 s, so at 1 per second 100 falls to 98. The tolerance allows for
  // the rounding of 40 small steps.
  for (int i = 0; i < 40; ++i) g.choose_action(0.05f);
  EXPECT_NEAR(g.webbing(), 98.0f, 1e-3f) << "1 per second for 2 s";
  // Another 2 s from 16 would end at 14 if nothing stopped the drain; it has to stop at 15.
  g.set_webbing(16.0f);
  for (int i = 0; i < 40; ++i) g.choose_action(0.05f);
  EXPECT_NEAR(g.webbing(), 15.0f, 1e-4f) << "held at the charged shot's cost";
}

TEST_F(ZelvanAiGoalChoice, an_attack_commits_the_hero_while_it_runs_and_he_cannot_call_it_off) {
  enum : uint32_t { PUNCH = 1, KICK = 2, MOD = 4 };
  const struct {
    const char* name;
    M mode;
    uint32_t press, hold;
    bool committed;
  } rows[] = {
      {"run punch: a combo", M::RUN, PUNCH, 0, true},
      {"crawl punch: the crouch attack", M::CRAWL, PUNCH, 0, true},
      {"fall kick: a flying attack", M::FALL, KICK, 0, true},
      {"run modifier and punch: the spikes", M::RUN, PUNCH, MOD, true},
      {"run modifier and kick: the dome, in its upgrade time", M::RUN, KICK, MOD, true},
      {"nothing pressed", M::RUN, 0, 0, false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    entities.clear();
    startup_options options{startup_options::defaults_only{}};
    options.flags[startup_flag::COMBOS_ENABLED] = true;
    zelvan_ai_goal& g = dome_hero();
    give_gloves(g);
    hero_ai().frame_advance(0.05f);
    loco().previous_mode = loco().current_mode = r.mode;
    // Checked on the fresh goal, so that a true further down can only come from the choice made in
    // between.
    EXPECT_FALSE(g.action_committed()) << "nothing started yet";
    axis_button* by_bit[3] = {&g.buttons.punch, &g.buttons.kick, &g.buttons.modifier};
    for (int i = 0; i < 3; ++i) {
      if ((r.press & (1u << i)) != 0) pressed(*by_bit[i]);
      if ((r.hold & (1u << i)) != 0) held(*by_bit[i]);
    }
    g.choose_action(0.05f);
    EXPECT_EQ(g.action_committed(), r.committed);
    // Asserted rather than expected, because the next line calls through this pointer and a null
    // one would crash the test run.
    ASSERT_NE(get_hero_services().goal_action_committed, nullptr);
    EXPECT_EQ(get_hero_services().goal_action_committed(hero), r.committed) << "the hero services read the flag";
    if (!r.committed) continue;
    // The attack is still in the action list here, so the flag alone takes the commitment away. It
    // is cleared again before the release, otherwise the last check would pass because of the
    // wound and not because the attack ended.
    g.wounded = true;
    EXPECT_FALSE(g.action_committed()) << "a pain reaction cuts the attack";
    g.wounded = false;
    g.release_all_actions();
    EXPECT_FALSE(g.action_committed()) << "the attack is over";
  }
}

// The dome stays at the front of the list for the whole test. Setting adv_dome_cooldown to zero is
// enough to end the commitment, so for the dome "running" and "committed" are two different
// things.
TEST_F(ZelvanAiGoalChoice, a_web_dome_commits_the_hero_only_until_a_button_may_end_it) {
  startup_options options{startup_options::defaults_only{}};
  options.flags[startup_flag::COMBOS_ENABLED] = true;
  zelvan_ai_goal& g = dome_hero();
  hero_ai().frame_advance(0.05f);
  loco().previous_mode = loco().current_mode = M::RUN;
  held(g.buttons.modifier);
  pressed(g.buttons.kick);
  g.choose_action(0.05f);
  ASSERT_EQ(started(g), "dome");
  EXPECT_TRUE(g.action_committed());
  g.adv_dome_cooldown = 0.0f;
  EXPECT_FALSE(g.action_committed()) << "a punch, kick or jump ends it now";
  // The service takes any entity, and one without a hero goal must give false.
  EXPECT_FALSE(get_hero_services().goal_action_committed(make_entity("BYSTANDER"))) << "no hero goal";
}

}  // namespace
}  // namespace zv

namespace zv {
namespace {

// The order of calls carries this test. The first think turns the hit into a pain reaction, the
// second leaves the buttons unanswered, update ends the wound and raises the request flag, and the
// third think uses the request to start the dome.
TEST_F(ZelvanAiGoalChoice, the_dome_buttons_cut_a_pain_reaction_short_and_start_the_dome) {
  startup_options options{startup_options::defaults_only{}};
  options.flags[startup_flag::COMBOS_ENABLED] = true;
  zelvan_ai_goal& g = dome_hero();
  clip(hero, "PARTIAL_WOUNDED", "partial_wounded", 1.0f);
  hero_ai().frame_advance(0.05f);
  ASSERT_TRUE(g.active);
  loco().previous_mode = loco().current_mode = M::RUN;
  create_damage_interface(*hero).apply_damage(nullptr, 5, DAMAGE_MELEE, vector3d(0, 1, 2), vector3d(0, 0, -1), 0,
                                              packed_name(""), vector3d(0, 0, 0));
  g.think(0.05f);
  ASSERT_TRUE(g.wounded);
  EXPECT_EQ(started(g), "other") << "the pain animation";
  hero->damage->frame_advance(0.05f);  // the hit is last frame's now

  // The buttons go in by control id through the input instead of into g.buttons, because this test
  // drives the whole think and not choose_action alone.
  hold(g.buttons.modifier.control_id);
  press(g.buttons.kick.control_id);
  g.think(0.05f);
  EXPECT_EQ(started(g), "other") << "no choice while wounded";
  g.update(0.05f);
  EXPECT_FALSE(g.wounded);
  EXPECT_TRUE(g.request_web_dome_flag);
  g.think(0.05f);
  EXPECT_EQ(started(g), "dome");
  EXPECT_FALSE(g.request_web_dome_flag) << "a request lives for one choice";
}

}  // namespace
}  // namespace zv
