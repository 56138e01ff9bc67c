// The web shot and the web laser: the shot 0.2 s after the start, its cost, damage and bonus, the
// death ray, the falling and jumping animations, a grenade defused; the impact web's animation
// prefix by mode and its cost at the release.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/config/startup_options.h"
#include "hero/abilities/tests/web_fixture.h"
#include "hero/abilities/web_shot_action.h"
#include "items/testing/fake_item.h"
#include "items/weapon_queries.h"

namespace zv {
namespace {

std::vector<std::string> item_calls;

using testing_support::grenade;

// Swaps the weapon queries for the length of one test and puts the earlier ones back at its end.
class WebShotAction : public testing_support::web_test {
protected:
  WebShotAction() : saved_(get_weapon_queries()) {
    item_calls.clear();
    weapon_queries q;
    // The cast is unchecked: it holds only for entities made as the fixture's grenade, so no other
    // item in these tests may report itself as one.
    q.grenade_armed = [](const entity& g) { return static_cast<const grenade&>(g).armed; };
    q.grenade_webbed = [](entity& g) { item_calls.push_back(std::string("webbed ") + g.id.get_name().c_str()); };
    q.launch_options = [](const entity&) { return 1u; };
    q.clear_last_launch_flags = [](entity&, uint32_t bits) { item_calls.push_back("clear " + std::to_string(bits)); };
    q.place_in_limb = [](entity&, bool on) { item_calls.push_back(on ? "place 1" : "place 0"); };
    set_weapon_queries(q);
  }
  // The queries are shared beyond this fixture, so without this, later tests would go on writing
  // to item_calls.
  ~WebShotAction() override { set_weapon_queries(saved_); }

  // A target with a box the shot can hit, 5 ahead of the hero.
  entity* box_target() {
    // The box reaches 0.5 to each side in z, so its near face lies 4.5 ahead of the hero. That
    // face is where the shot lands.
    entity* t = solid_entity("TARGET", hero->get_abs_position() + vector3d(0, 0, 5), {-0.5f, -1, -0.5f}, {0.5f, 1, 0.5f});
    t->flag_word1 |= F1_VISIBLE;
    t->flag_word2 |= F2_BEAMABLE;
    create_damage_interface(*t);
    hero->compute_sector(&level, false);
    return t;
  }
  // Init comes before the start, as it sets target, kind and damage. Both kinds take the laser's
  // damage. The action ends in the frame it fires, so the returned pointer is for use before that
  // think.
  web_shot_action* shoot(zelvan_ai_goal& g, entity* at, bool laser) {
    web_shot_action* a = web_shot_action::cache::acquire(&g);
    a->init(at, true, laser, static_cast<int32_t>(g.web_laser_damage));
    g.start_action(a);
    return a;
  }
  weapon_queries saved_;
};

TEST_F(WebShotAction, both_kinds_fire_0_2_s_after_the_start_for_10_web_and_hit_20_directional_along_the_negated_normal) {
  zelvan_ai_goal& g = make_goal_hero();
  loco().current_mode = zelvan_mode::RUN;
  entity* t = box_target();
  // The rows build on each other, with one hero and one target: energy goes 100, 90, 80 and hit
  // points 1000, 980, 960. Changing the order or adding a row shifts the numbers after it.
  const struct {
    bool laser;
    float webbing;
    int hit_points;
  } shots[] = {{false, 90.0f, 980}, {true, 80.0f, 960}};
  for (const auto& c : shots) {
    SCOPED_TRACE(c.laser ? "laser" : "quick shot");
    // Otherwise the second shot's bonus check could be met by the first shot's entry.
    testing_support::call_log().clear();
    shoot(g, t, c.laser);
    // Two steps of 0.1 s: the first must change nothing, the second reaches the 0.2 s.
    g.think(0.1f);
    EXPECT_EQ(g.webbing(), c.webbing + 10.0f) << "not yet";
    EXPECT_FALSE(g.actions.empty());
    g.think(0.1f);
    EXPECT_TRUE(g.actions.empty()) << "done in the frame it fires";
    EXPECT_EQ(g.webbing(), c.webbing);
    EXPECT_EQ(hit_points(t), c.hit_points);
    EXPECT_EQ(t->damage->last_hit.kind, DAMAGE_DIRECTIONAL);
    // The face towards the hero has its normal at -z; negated, the hit direction is +z, away from
    // him.
    EXPECT_NEAR(t->damage->last_hit.hit_dir.z, 1.0f, 1e-5f) << "into the face it hit";
    EXPECT_EQ(t->damage->last_hit.source.get(), hero);
    EXPECT_TRUE(logged("award_style_bonus(45,20)"));
  }
}

TEST_F(WebShotAction, the_level_hears_where_the_shot_went_and_what_it_hit) {
  zelvan_ai_goal& g = make_goal_hero();
  loco().current_mode = zelvan_mode::RUN;
  entity* t = box_target();
  shoot(g, t, true);
  g.think(0.1f);
  g.think(0.1f);
  // The hooks run in the script pass, not in think(). The hit point at z = 4.5 is logged as 5,
  // because lround rounds halves away from zero, so it looks the same as the target's own
  // position.
  exe->run(0.05f, false);
  // fired: hero, forearm (none here), hand point (the hero's without a hand), target; then hit:
  // hero, the box, the hit point on its near face and the face's normal. Each last first.
  EXPECT_EQ(testing_support::hook_log,
            (std::vector<std::string>{"0 1 5", "0 1 0", "0", "HERO", "0 0 -1", "0 1 5", "TARGET", "HERO"}));
}

TEST_F(WebShotAction, the_death_ray_deals_100_times_while_the_bonus_counts_the_plain_damage) {
  startup_options options{startup_options::defaults_only{}};
  options.flags[startup_flag::DEATH_RAY] = true;
  zelvan_ai_goal& g = make_goal_hero();
  loco().current_mode = zelvan_mode::RUN;
  entity* t = box_target();
  // The hit is 20 x 100 = 2000, more than the usual 1000 hit points could show. From 5000 it
  // leaves 3000.
  t->damage->hit_points.set_max(5000);
  t->damage->hit_points.set(5000);
  shoot(g, t, true);
  // Adds up to 0.25 s, a little past the firing time, so rounding in the sum of small steps cannot
  // hold the shot back.
  for (int i = 0; i < 5; ++i) g.think(0.05f);
  EXPECT_EQ(hit_points(t), 3000);
  EXPECT_TRUE(logged("award_style_bonus(45,20)"));
}

TEST_F(WebShotAction, in_the_air_the_mode_laser_animation_plays_without_the_arm_aimer) {
  const struct {
    zelvan_mode mode;
    const char* clip_set;
    const char* plays;
  } cases[] = {{zelvan_mode::FALL, "FALL_WEB_LASER", "fall_web_laser"},
               {zelvan_mode::JUMP, "JUMP_WEB_LASER", "jump_web_laser"},
               {zelvan_mode::RUN, "AIM_ARM_R", "aim_arm_r"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.clip_set);
    zelvan_ai_goal& g = make_goal_hero();
    // Only the clip of this row's mode is added here, under the name the channel must then report.
    clip(hero, c.clip_set, c.plays, 1.0f);
    loco().current_mode = c.mode;
    web_shot_action* a = shoot(g, nullptr, false);
    EXPECT_EQ(on(web_shot_action::channel), c.plays);
    // Read before the next think, which fires the shot and ends the action.
    EXPECT_EQ(a->arm_aimer, nullptr) << "no R_ARM aimer on this hero either way";
    g.think(0.25f);
    EXPECT_EQ(on(web_shot_action::channel), "") << "the stop ends the animation";
    EXPECT_EQ(g.webbing(), 90.0f) << "a shot at nothing still costs";
    // The next row makes its own hero, so this one has to go first.
    remove(hero);
  }
}

TEST_F(WebShotAction, a_grenade_is_defused_by_its_webbed_reaction_and_takes_no_damage) {
  // An unarmed grenade gets the webbed call; one already armed gets none. In both cases the shot
  // deals no damage and earns no bonus.
  const struct {
    bool armed;
    std::vector<std::string> calls;
  } cases[] = {{false, {"webbed NADE"}}, {true, {}}};
  for (const auto& c : cases) {
    zelvan_ai_goal& g = make_goal_hero();
    loco().current_mode = zelvan_mode::RUN;
    auto* nade = new grenade(entity_id("NADE"), 0u, false);
    entities.emplace_back(nade);
    nade->armed = c.armed;
    nade->set_abs_position(hero->get_abs_position() + vector3d(0, 0, 3));
    create_damage_interface(*nade);
    // Both logs carry over from row to row; the armed row expects an empty list and would fail on
    // the first row's entry.
    item_calls.clear();
    testing_support::call_log().clear();
    shoot(g, nade, false);
    g.think(0.25f);
    EXPECT_EQ(item_calls, c.calls) << c.armed;
    EXPECT_EQ(hit_points(nade), 1000);
    EXPECT_FALSE(logged("award_style_bonus(45,20)"));
    remove(nade);
    remove(hero);
  }
}

class ImpactWebAction : public WebShotAction {};

TEST_F(ImpactWebAction, the_launch_animation_prefix_follows_the_mode_and_the_cost_comes_at_the_release) {
  // Swinging lets go of the web line (into a jump); hanging only for the charged ball.
  const struct {
    zelvan_mode mode;
    bool crouched;
    bool advanced;
    const char* plays;
    // What is left of 100: the plain ball costs 10, the charged one 15.
    float webbing_after;
    bool lets_go;
  } cases[] = {{zelvan_mode::RUN, false, false, "launch", 90.0f, false},
               {zelvan_mode::RUN, true, false, "crouch_launch", 90.0f, false},
               {zelvan_mode::SWING, false, false, "swing_launch", 90.0f, true},
               {zelvan_mode::JUMP, false, true, "jump_launch", 85.0f, false},
               {zelvan_mode::FALL, false, false, "fall_launch", 90.0f, false},
               {zelvan_mode::HANG, false, false, "hang_launch", 90.0f, false},
               {zelvan_mode::HANG, false, true, "hang_launch", 85.0f, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.plays);
    zelvan_ai_goal& g = make_goal_hero();
    // All six clips are there in each row, so a wrong prefix shows up as another clip's name and
    // not as a missing animation.
    for (const char* set : {"LAUNCH", "CROUCH_LAUNCH", "SWING_LAUNCH", "JUMP_LAUNCH", "FALL_LAUNCH", "HANG_LAUNCH"}) {
      std::string file(set);
      // tolower is undefined for negative values, which a plain char may hold, hence the cast
      // through unsigned char.
      for (char& ch : file) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      clip(hero, set, file.c_str(), 0.5f);
    }
    loco().current_mode = c.mode;
    hero_ai().set_flags(ai_component::CROUCHED, c.crouched);
    auto* ball = new testing_support::fake_item(entity_id("BALL"), 0u, true);
    entities.emplace_back(ball);
    (c.advanced ? g.adv_impact_web_item : g.impact_web_item) = entity_handle(ball);
    item_calls.clear();
    impact_web_action* a = impact_web_action::cache::acquire(&g);
    a->init_at_point(ball, hero->get_abs_position() + vector3d(0, 0, 10), false);
    g.start_action(a);
    EXPECT_EQ(on(7), c.plays);
    // Compares two truths: the mode has changed exactly in the rows that let go. Hanging with the
    // plain ball stays hanging, with the charged one it does not.
    EXPECT_EQ(loco().current_mode != c.mode, c.lets_go);
    EXPECT_EQ(g.webbing(), 100.0f) << "nothing at the start";
    // Raised by hand in place of the launch animation's own event. The throw and its cost follow
    // in the next think, not here.
    hero->raise_signal(entity::ANIM_ACTION);
    g.think(0.05f);
    EXPECT_EQ(g.webbing(), c.webbing_after);
    EXPECT_EQ(item_calls, (std::vector<std::string>{"place 0", "clear 1"})) << "a throw at a point";
    // A second frame without a new signal must neither throw nor charge again.
    g.think(0.05f);
    EXPECT_EQ(g.webbing(), c.webbing_after) << "once";
    // The action goes before the ball and the hero it works with are removed.
    g.release_all_actions();
    remove(ball);
    remove(hero);
  }
}

}  // namespace
}  // namespace zv
