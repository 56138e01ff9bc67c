// Web energy: spending, the slow recharge up to the charge level, the unlimited-webbing bonus and
// god mode; and the melee damage factor of the spikes, strength and combo modifier.
#include <gtest/gtest.h>

#include "core/config/startup_options.h"
#include "frontend/testing/frontend_double.h"
#include "hero/goal/tests/goal_fixture.h"

namespace zv {
namespace {

// Works on the goal's energy store directly: a test sets a level, spends, adds or lets time pass,
// and reads the level back. The cost factor web_cost_mod is multiplied in before spending, by the
// caller in the bonus test and by web_zip_cost() for a zip. The damage test stands apart and
// checks a multiplier together with the spike charges that it uses up.
class ZelvanAiGoalEnergy : public testing_support::goal_test {};

// The rows fit 2 units per second up to a level of 10: from 9.5, two steps add 0.2 and give 9.7,
// and 10 s from empty would give 20 but stop at 10. A start of 50 is above the level and must not
// be pulled down to it.
TEST_F(ZelvanAiGoalEnergy, the_energy_recharges_by_itself_only_up_to_the_charge_level) {
  const struct {
    float start;
    float seconds;  // in steps of 0.05 s
    float expect;
  } rows[] = {
      {9.0f, 0.5f, 10.0f},  {9.0f, 2.0f, 10.0f},  {50.0f, 1.0f, 50.0f}, {0.0f, 1.0f, 2.0f},
      {9.5f, 0.1f, 9.7f},   {10.0f, 1.0f, 10.0f}, {0.0f, 10.0f, 10.0f},
  };
  zelvan_ai_goal& g = make_goal_hero();
  for (const auto& r : rows) {
    g.set_webbing(r.start);
    // Adding 0.5 before the truncating cast rounds to the nearest count, so a quotient just under
    // 10 still gives 10 steps.
    const int steps = static_cast<int>(r.seconds / 0.05f + 0.5f);
    for (int i = 0; i < steps; ++i) g.update_web_energy(0.05f);
    EXPECT_NEAR(g.webbing(), r.expect, 1e-4f) << r.start << " for " << r.seconds << " s";
  }
}

TEST_F(ZelvanAiGoalEnergy, spending_never_goes_below_empty_and_adding_never_above_full) {
  zelvan_ai_goal& g = make_goal_hero("web_charge_level 0");
  g.set_webbing(20.0f);
  g.spend_webbing(25.0f);
  EXPECT_EQ(g.webbing(), 0.0f);
  g.add_webbing(30.0f);
  EXPECT_EQ(g.webbing(), 30.0f);
  g.add_webbing(500.0f);
  EXPECT_EQ(g.webbing(), 100.0f);
  g.spend_webbing(-5.0f);
  EXPECT_EQ(g.webbing(), 100.0f) << "a negative cost cannot overfill";
}

TEST_F(ZelvanAiGoalEnergy, the_unlimited_webbing_bonus_makes_every_cost_free_each_frame) {
  testing_support::frontend_double front;
  zelvan_ai_goal& g = make_goal_hero("web_cost_mod 1.5");
  front.bonus[15] = 1;
  g.update(0.05f);
  EXPECT_EQ(g.web_cost_mod, 0.0f);
  g.spend_webbing(g.web_dome_cost * g.web_cost_mod);
  EXPECT_EQ(g.webbing(), 100.0f);
  // Writes a new factor over the zero, so the next check fails if the bonus is applied only once.
  g.set_num(packed_name("WEB_COST_MOD"), 2.0f);
  g.update(0.05f);
  EXPECT_EQ(g.web_cost_mod, 0.0f) << "set again every frame";
  front.bonus[15] = 0;
  g.set_num(packed_name("WEB_COST_MOD"), 2.0f);
  g.update(0.05f);
  EXPECT_EQ(g.web_cost_mod, 2.0f);
}

TEST_F(ZelvanAiGoalEnergy, a_zip_shot_costs_the_tuned_zip_cost_under_the_cost_factor) {
  zelvan_ai_goal& g = make_goal_hero("web_zip_cost 4 web_cost_mod 0.5");
  const hero_goal_link& link = g;
  EXPECT_EQ(link.web_zip_cost(), 2.0f);
  g.set_num(packed_name("WEB_ZIP_COST"), 6.0f);
  EXPECT_EQ(link.web_zip_cost(), 3.0f);
}

TEST_F(ZelvanAiGoalEnergy, under_god_mode_spending_refills_the_energy) {
  startup_options options{startup_options::defaults_only{}};
  zelvan_ai_goal& g = make_goal_hero();
  g.set_webbing(40.0f);
  options.flags[startup_flag::GOD_MODE] = true;
  g.spend_webbing(25.0f);
  EXPECT_EQ(g.webbing(), 100.0f);
  options.flags[startup_flag::GOD_MODE] = false;
  g.spend_webbing(25.0f);
  // 100 - 25 = 75: the refill under god mode stays, and the next cost is an ordinary one again.
  EXPECT_EQ(g.webbing(), 75.0f);
}

// A spike charge gives a factor of 2, or 3 when advanced, and nuked doubles that to 4 or 6.
// Strength doubles as well, so spikes with strength give 2 * 2 = 4. In these rows kinds 0, 5, 6,
// 7, 12 and 14 use the spikes and spend one charge if there is one; 1, 3 and 13 leave both factor
// and charge alone.
TEST_F(ZelvanAiGoalEnergy, the_damage_factor_spends_a_spike_charge_on_the_kinds_that_use_one) {
  zelvan_ai_goal& g = make_goal_hero();
  const struct {
    const char* name;
    int32_t spikes;
    bool advanced, nuked;
    float strength_time, combo;
    int32_t kind;
    float factor;
    int32_t spikes_after;
  } rows[] = {
      {"spiked punch", 1, false, false, 0.0f, 1.0f, 0, 2.0f, 0},
      {"no charge left", 0, false, false, 0.0f, 1.0f, 0, 1.0f, 0},
      {"advanced spikes", 3, true, false, 0.0f, 1.0f, 6, 3.0f, 2},
      {"nuked spikes", 2, false, true, 0.0f, 1.0f, 5, 4.0f, 1},
      {"nuked advanced spikes", 2, true, true, 0.0f, 1.0f, 14, 6.0f, 1},
      {"plain damage keeps the charge", 1, false, false, 0.0f, 1.0f, 1, 1.0f, 1},
      {"melee kind 3 keeps the charge", 1, false, false, 0.0f, 1.0f, 3, 1.0f, 1},
      {"kind 12 spends", 1, false, false, 0.0f, 1.0f, 12, 2.0f, 0},
      {"kind 13 keeps", 1, false, false, 0.0f, 1.0f, 13, 1.0f, 1},
      {"strength", 0, false, false, 3.0f, 1.0f, 0, 2.0f, 0},
      {"spikes and strength", 1, false, false, 3.0f, 1.0f, 7, 4.0f, 0},
      {"combo modifier", 0, false, false, 0.0f, 1.5f, 3, 1.5f, 0},
  };
  for (const auto& r : rows) {
    g.spike_hits = r.spikes;
    g.spikes_advanced = r.advanced;
    g.spikes_nuked = r.nuked;
    g.strength_time = r.strength_time;
    g.combo_damage_mod = r.combo;
    EXPECT_FLOAT_EQ(g.melee_damage_factor(r.kind, nullptr, nullptr), r.factor) << r.name;
    EXPECT_EQ(g.spike_hits, r.spikes_after) << r.name;
  }
}

}  // namespace
}  // namespace zv
