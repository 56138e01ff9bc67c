// The web dome: the hero wrapped, invulnerable and out of object collision, for the dome's time;
// then the burst, which hurts the enemies strictly within range, the nearer the more, and calls
// the level's hooks; the upgrade; an early stop.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/config/startup_options.h"
#include "hero/abilities/tests/ability_fixture.h"
#include "hero/abilities/web_dome_action.h"

namespace zv {
namespace {

// The tests start the dome through the goal, step the frames with run() and compare energy, hit
// points and the hook log at chosen moments. A dome runs through a fixed course: the start takes
// the energy and wraps the hero, time_left counts down, the burst deals its damage, and the action
// ends after the destroy animation. Upgrade, punch and release each change that course at a
// different point. Script hooks are only queued by the action, so a log can be checked only after
// a script pass.
class WebDomeAction : public testing_support::ability_test {};

TEST_F(WebDomeAction, from_full_energy_the_dome_costs_25_and_bursts_after_4_s_on_the_enemies_within_range) {
  zelvan_ai_goal& g = dome_hero();
  // Damage is (1 - (distance / range)^2) times 90 with range 6, cut to a whole number. At 3 that
  // is 0.75 x 90 = 67.5, so 67; at 2 it is 8/9 x 90 = 80; at 6 nothing is left.
  entity* near = someone("NEAR", {3, 0, 0}, "EVIL_1");
  entity* edge = someone("EDGE", {0, 0, 6}, "EVIL_1");
  entity* mate = someone("MATE", {0, 0, 2}, "HERO");
  entity* crate = someone("CRATE", {-2, 0, 0}, nullptr);
  entity* webbable = someone("WEBBABLE", {0, 0, -2}, nullptr);
  // This flag is what sets it apart from the crate, which has no team either and stands equally
  // far away.
  webbable->flag_word2 |= 0x80000000u;
  // Taken before the start, because the end has to bring back the earlier state and not simply
  // switch collision on.
  const bool collided = hero->collides_with_objects();
  ASSERT_NE(g.start_web_dome(), nullptr);
  EXPECT_EQ(g.webbing(), 75.0f);
  EXPECT_NE(hero->flag_word2 & F2_INVULNERABLE, 0u);
  EXPECT_FALSE(hero->collides_with_objects());
  EXPECT_EQ(loco().controls_suspended, 1);
  EXPECT_EQ(on(10), "web_dome_create");
  EXPECT_TRUE(testing_support::hook_log.empty()) << "queued for the script pass";
  exe->run(0.05f, false);
  EXPECT_EQ(testing_support::hook_log, std::vector<std::string>{"0"}) << "the init hook, not nuked";
  testing_support::hook_log.clear();

  // Stops 0.1 s short of the 4 s; the next run of 0.2 s crosses them.
  run(g, 3.9f);
  EXPECT_EQ(hit_points(near), 1000) << "not yet";
  EXPECT_EQ(on(10), "web_dome_loop");
  run(g, 0.2f);
  EXPECT_EQ(hit_points(near), 1000 - 67) << "trunc(0.75 x 90)";
  EXPECT_EQ(hit_points(edge), 1000) << "exactly at the range is outside";
  EXPECT_EQ(hit_points(mate), 1000) << "never a team mate";
  EXPECT_EQ(hit_points(crate), 1000) << "an object that takes no web";
  EXPECT_EQ(hit_points(webbable), 1000 - 80);
  EXPECT_EQ(near->damage->last_hit.kind, DAMAGE_HEAVY);
  EXPECT_EQ(testing_support::hook_log, (std::vector<std::string>{"0", "0"})) << "destroy: advanced, then nuked, from the top";
  // The bonus gets the sum of the damage dealt: 67 for NEAR and 80 for WEBBABLE make 147.
  EXPECT_NE(std::find(testing_support::call_log().begin(), testing_support::call_log().end(), "award_style_bonus(44,147)"),
            testing_support::call_log().end());
  // The burst does not end the action, so the hero's state is checked only after the destroy
  // animation has had time to play.
  run(g, 1.0f);
  EXPECT_TRUE(g.actions.empty()) << "done when the destroy animation ends";
  EXPECT_EQ(hero->flag_word2 & F2_INVULNERABLE, 0u);
  EXPECT_EQ(hero->collides_with_objects(), collided);
  EXPECT_EQ(loco().controls_suspended, 0);
}

TEST_F(WebDomeAction, a_victim_at_the_hero_position_takes_the_full_damage_along_his_facing) {
  zelvan_ai_goal& g = dome_hero();
  entity* inside = someone("INSIDE", {0, 0, 0}, "EVIL_1");
  g.start_web_dome();
  run(g, 4.1f);
  EXPECT_EQ(hit_points(inside), 1000 - 90);
  const vector3d d = inside->damage->last_hit.hit_dir;
  // With no distance there is no direction from hero to victim, and normalizing a zero vector
  // could give NaN; the facing takes its place.
  EXPECT_TRUE(std::isfinite(d.x) && std::isfinite(d.y) && std::isfinite(d.z));
  EXPECT_NEAR(d.z, 1.0f, 1e-5f) << "the hero's facing";
}

TEST_F(WebDomeAction, the_upgrade_costs_15_keeps_the_longer_time_and_bursts_wider_and_harder) {
  startup_options options{startup_options::defaults_only{}};
  // The upgrade depends on this option; the next test leaves it out. The object is declared before
  // the hero and lives to the end of the test.
  options.flags[startup_flag::COMBOS_ENABLED] = true;
  zelvan_ai_goal& g = dome_hero();
  // Beyond the plain range of 6 but inside the advanced 9, so any damage proves the wider burst.
  // It comes to about 36.7, cut to 36.
  entity* far = someone("FAR", {0, 0, 8}, "EVIL_1");
  auto* dome = static_cast<web_dome_action*>(g.start_web_dome());
  run(g, 0.5f);
  dome->upgrade(g.adv_web_dome_damage, g.adv_web_dome_range, g.nuke_web_damage_mod, g.adv_web_dome_duration);
  EXPECT_TRUE(dome->advanced);
  EXPECT_NEAR(dome->time_left, 3.5f, 1e-4f) << "3.5 s left beats the advanced 3 s";
  // 100 - 25 for the start - 15 for the upgrade.
  EXPECT_EQ(g.webbing(), 60.0f);
  // The 10 s would win over the time left if a second upgrade were accepted.
  dome->upgrade(g.adv_web_dome_damage, g.adv_web_dome_range, g.nuke_web_damage_mod, 10.0f);
  EXPECT_NEAR(dome->time_left, 3.5f, 1e-4f) << "once only";
  run(g, 3.6f);
  // 1 - (8/9)^2 of 175.
  EXPECT_EQ(hit_points(far), 1000 - static_cast<int>((1.0f - (8.0f / 9.0f) * (8.0f / 9.0f)) * 175.0f));
}

TEST_F(WebDomeAction, without_the_unlock_the_upgrade_does_nothing) {
  zelvan_ai_goal& g = dome_hero();
  auto* dome = static_cast<web_dome_action*>(g.start_web_dome());
  // A refused upgrade must take no energy either, hence the check that 75 is still there.
  dome->upgrade(175.0f, 9.0f, 2.0f, 3.0f);
  EXPECT_FALSE(dome->advanced);
  EXPECT_EQ(g.webbing(), 75.0f);
}

TEST_F(WebDomeAction, a_dome_released_early_destroys_its_shells_without_damage_and_gives_the_hero_back) {
  zelvan_ai_goal& g = dome_hero();
  entity* near = someone("NEAR", {2, 0, 0}, "EVIL_1");
  const bool collided = hero->collides_with_objects();
  g.start_web_dome();
  run(g, 1.0f);
  // Drops the init hook's entry, so the two zeros below can come only from the destroy hook.
  testing_support::hook_log.clear();
  g.release_all_actions();
  exe->run(0.05f, false);
  EXPECT_EQ(testing_support::hook_log, (std::vector<std::string>{"0", "0"}));
  // At distance 2 a burst would have taken 80.
  EXPECT_EQ(hit_points(near), 1000);
  EXPECT_EQ(hero->flag_word2 & F2_INVULNERABLE, 0u);
  EXPECT_EQ(hero->collides_with_objects(), collided);
  EXPECT_EQ(g.dome_entity->link->parent, nullptr) << "the shell left the hero";
}

TEST_F(WebDomeAction, a_punch_cancels_the_dome_at_once_but_not_within_a_second_of_its_upgrade) {
  startup_options options{startup_options::defaults_only{}};
  options.flags[startup_flag::COMBOS_ENABLED] = true;
  zelvan_ai_goal& g = dome_hero();
  auto* dome = static_cast<web_dome_action*>(g.start_web_dome());
  run(g, 0.5f);
  // The modifier held and kick pressed: the upgrade.
  hold(g.buttons.modifier.control_id);
  press(g.buttons.kick.control_id);
  g.think(0.05f);
  EXPECT_TRUE(dome->advanced);
  // A frame with the buttons up separates the upgrade from the punch that follows.
  release(g.buttons.modifier.control_id);
  release(g.buttons.kick.control_id);
  g.think(0.05f);
  press(g.buttons.punch.control_id);
  g.think(0.05f);
  EXPECT_GT(dome->time_left, 0.0f) << "within 1 s of the upgrade";
  // Let go before the wait, so that the second punch is a new press.
  release(g.buttons.punch.control_id);
  run(g, 1.0f);
  press(g.buttons.punch.control_id);
  g.think(0.05f);
  // About 2.3 s would still be left by the clock, so zero can come only from the cancel.
  EXPECT_EQ(dome->time_left, 0.0f);
}

}  // namespace
}  // namespace zv
