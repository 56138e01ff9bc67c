// The action choice's web weapon branches: the tie, the laser, the impact web and the yank, by
// buttons, mode, energy and target.
#include <gtest/gtest.h>

#include <string>

#include "core/config/startup_options.h"
#include "hero/abilities/tests/web_fixture.h"
#include "hero/abilities/web_shot_action.h"
#include "hero/abilities/web_yank_action.h"
#include "items/testing/fake_item.h"

namespace zv {
namespace {

using M = zelvan_mode;

// Each test puts a new hero in a chosen mode, writes the button states straight into the goal,
// places a target or none and calls choose_action once. The result is read from the front of the
// goal's action list, which started() turns into a word that the tables can hold. No action gets a
// think here, so the tests cover the choice and not what the weapon does afterwards. The passes of
// a loop share the fixture's entity list, so a pass begins by clearing it and ends by releasing
// its actions.
class ZelvanAiGoalWebChoice : public testing_support::web_test {
protected:
  // Works by dynamic_cast, so it needs no type tag on the actions. "other" keeps an unexpected
  // action apart from "none" when a row fails.
  static std::string started(zelvan_ai_goal& g) {
    if (g.actions.empty()) return "none";
    ai_action* a = g.actions.front();
    if (dynamic_cast<web_tie_action*>(a) != nullptr) return "tie";
    if (auto* s = dynamic_cast<web_shot_action*>(a)) return s->laser ? "locked shot" : "shot";
    // Both balls launch through the same action type; the item's id tells them apart, so ADV_BALL
    // must match the name the test gives its charged ball. A null item reads as the plain web.
    if (auto* i = dynamic_cast<impact_web_action*>(a)) {
      return i->item.get() != nullptr && i->item.get()->id.get_name() == "ADV_BALL" ? "advanced impact web" : "impact web";
    }
    if (dynamic_cast<web_yank_action*>(a) != nullptr) return "yank";
    return "other";
  }
  // The three states differ in their edges: a press is down with the positive edge, a hold is down
  // without it, a release is up with the negative edge. The first two leave the negative edge as
  // it was, so they count on a new goal's buttons.
  static void pressed(axis_button& b) { b.down = 1, b.positive = 1, b.value = 1.0f; }
  static void held(axis_button& b) { b.down = 1, b.positive = 0, b.value = 1.0f; }
  static void let_go(axis_button& b) { b.down = 0, b.positive = 0, b.negative = 1, b.value = 0.0f; }
};

TEST_F(ZelvanAiGoalWebChoice, buttons_mode_energy_and_target_choose_the_web_weapon) {
  // The bits are shifts 0, 1 and 2 and must keep the order of by_bit below.
  enum : uint32_t { MOD = 1, WEB = 2, JUMP = 4 };
  const struct {
    const char* name;
    M mode;
    uint32_t press, hold, let_go;
    // Set just below the prices: 9 is short of the 10 for a shot, and 12 pays for the plain impact
    // web at 10 but not for the charged one at 15.
    float energy;
    float charge;
    const char* target_team;  // null: nobody there
    const char* expect;
  } rows[] = {
      {"run web press at a trap victim", M::RUN, WEB, 0, 0, 100, 0, "EVIL_1", "tie"},
      {"run web press at nobody", M::RUN, WEB, 0, 0, 100, 0, nullptr, "tie"},
      {"run web press, too little web for the tie", M::RUN, WEB, 0, 0, 9, 0, "EVIL_1", "none"},
      {"jump web press at an enemy", M::JUMP, WEB, 0, 0, 100, 0, "EVIL_1", "shot"},
      {"jump web press at nobody", M::JUMP, WEB, 0, 0, 100, 0, nullptr, "none"},
      {"jump web press, too little web for the laser", M::JUMP, WEB, 0, 0, 9, 0, "EVIL_1", "none"},
      {"zip web press", M::ZIP, WEB, 0, 0, 100, 0, "EVIL_1", "none"},
      {"run modifier held, web let go", M::RUN, 0, MOD, WEB, 100, 0.5f, "EVIL_1", "impact web"},
      {"run modifier held, web let go after a charge", M::RUN, 0, MOD, WEB, 100, 1.0f, "EVIL_1", "advanced impact web"},
      {"run charged, too little for the advanced", M::RUN, 0, MOD, WEB, 12, 1.0f, "EVIL_1", "impact web"},
      {"zip modifier held, web let go", M::ZIP, 0, MOD, WEB, 100, 0, "EVIL_1", "none"},
      {"run modifier held, jump at an enemy", M::RUN, JUMP, MOD, 0, 100, 0, "EVIL_1", "yank"},
      {"run modifier held, jump at a team mate", M::RUN, JUMP, MOD, 0, 100, 0, "HERO", "none"},
      {"run modifier held, jump, too little web", M::RUN, JUMP, MOD, 0, 4, 0, "EVIL_1", "none"},
      {"jump modifier held, jump pressed", M::JUMP, JUMP, MOD, 0, 100, 0, "EVIL_1", "none"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    // Takes away the last row's victim, which a row with nobody there would otherwise find.
    entities.clear();
    startup_options options{startup_options::defaults_only{}};
    options.flags[startup_flag::COMBOS_ENABLED] = true;
    zelvan_ai_goal& g = dome_hero();
    hero_ai().frame_advance(0.05f);
    // Both modes are set, so that the choice sees no mode change in this frame.
    loco().previous_mode = loco().current_mode = r.mode;
    g.set_webbing(r.energy);
    auto* ball = new testing_support::fake_item(entity_id("BALL"), 0u, true);
    auto* adv_ball = new testing_support::fake_item(entity_id("ADV_BALL"), 0u, true);
    entities.emplace_back(ball);
    entities.emplace_back(adv_ball);
    g.impact_web_item = entity_handle(ball);
    g.adv_impact_web_item = entity_handle(adv_ball);
    if (r.target_team != nullptr) victim("GRUNT", {0, 0, 5}, "web_trap: chunkend web_yank: chunkend", r.target_team);
    axis_button* by_bit[3] = {&g.buttons.modifier, &g.buttons.web, &g.buttons.jump};
    // For example hold = MOD and let_go = WEB hold by_bit[0] and release by_bit[1], while jump
    // keeps its initial state.
    for (int i = 0; i < 3; ++i) {
      if ((r.press & (1u << i)) != 0) pressed(*by_bit[i]);
      if ((r.hold & (1u << i)) != 0) held(*by_bit[i]);
      if ((r.let_go & (1u << i)) != 0) let_go(*by_bit[i]);
    }
    // The charge travels in the web button's held time: 0.5 s still gives the plain ball, 1.0 s
    // the advanced one if the energy is there.
    g.buttons.web.held_time = r.charge;
    g.choose_action(0.05f);
    EXPECT_EQ(started(g), r.expect);
    // Ends the action while its ball and victim still exist; the next row's clear drops them.
    g.release_all_actions();
  }
}

TEST_F(ZelvanAiGoalWebChoice, the_laser_at_an_enemy_keeps_the_lock_ons_laser_lock_and_shoots_from_the_swing_hand) {
  const struct {
    bool laser_locked;
    M mode;
    // Decides the arm in the swing rows, where 0 gives the left and 1 the right.
    uint8_t right_side;
    const char* expect;
    bool right_arm;
  } cases[] = {{true, M::FALL, 1, "locked shot", true}, {false, M::FALL, 1, "shot", true},
               {false, M::SWING, 0, "shot", false}, {false, M::SWING, 1, "shot", true}};
  for (const auto& c : cases) {
    entities.clear();
    startup_options options{startup_options::defaults_only{}};
    options.flags[startup_flag::COMBOS_ENABLED] = true;
    zelvan_ai_goal& g = dome_hero();
    hero_ai().frame_advance(0.05f);
    loco().previous_mode = loco().current_mode = c.mode;
    loco().right_side = c.right_side;
    // No goal blocks: the laser, unlike the tie and the yank, is tested on a victim without web
    // goals.
    victim("GRUNT", {0, 0, 5}, "", "EVIL_1");
    g.laser_locked = c.laser_locked;
    pressed(g.buttons.web);
    g.choose_action(0.05f);
    EXPECT_EQ(started(g), c.expect);
    auto* shot = g.actions.empty() ? nullptr : dynamic_cast<web_shot_action*>(g.actions.front());
    // Must stop the test on null, since the next checks read through the pointer.
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(shot->right_arm, c.right_arm);
    EXPECT_EQ(shot->damage, 20);
    g.release_all_actions();
  }
}

}  // namespace
}  // namespace zv
