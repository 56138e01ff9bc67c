// The web trap goal: fed web it takes the victim over, fills, holds and breaks free alone or under
// hits; the damaging and the fatal traps; bad trap times; the attach point.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "hero/abilities/tests/web_fixture.h"

namespace zv {
namespace {

// The helpers build the victim from script keys and step its brain by hand, so each test decides
// frame by frame whether web arrives.
class WebTrapGoal : public testing_support::web_test {
protected:
  // The hero is made first, because the tests pass it to add_web as the source of the web.
  entity* trapped(const std::string& keys = "") {
    make_goal_hero();
    return victim("GRUNT", {0, 0, 5}, "web_trap: " + keys + " chunkend");
  }
  // Starts at -1, outside the share's range of 0 to 1, so a lookup that writes nothing cannot pass
  // for an empty trap.
  static float percent(entity* e) {
    float v = -1.0f;
    EXPECT_TRUE(web_trap_goal::of(e)->get_num(packed_name("TRAP_PERCENT"), v));
    return v;
  }
  // Frames of web fed by the hero (or none) for that long.
  void feed(entity* e, float seconds, bool with_web, float dt = 0.1f) {
    // The small margin keeps rounding in the summed time from adding a frame: 1.9 s at 0.1 is
    // meant to be 19 frames.
    for (float t = 0.0f; t < seconds - 1e-4f; t += dt) {
      // The web goes in before the brain runs, so the goal finds it in the same frame.
      if (with_web) web_trap_goal::of(e)->add_web(dt, hero);
      brain_frame(e, dt);
    }
  }
};

TEST_F(WebTrapGoal, fed_web_takes_over_at_one_percent_fills_at_trap_time_and_breaks_after_8_s_alone) {
  entity* e = trapped("web_script victim_webbed breakout_script victim_free");
  web_trap_goal* g = web_trap_goal::of(e);
  ASSERT_NE(g, nullptr);
  brain_frame(e, 0.1f);
  EXPECT_NE(running(e), g) << "no web, no trap";
  // Without the reset at the start, 0.1 s of web in a trap of 2 s would read as 5 percent, not 1.
  EXPECT_TRUE(g->add_web(0.1f, hero));
  brain_frame(e, 0.1f);
  ASSERT_EQ(running(e), g);
  EXPECT_FLOAT_EQ(g->priority, 1.95f);
  EXPECT_NEAR(percent(e), 0.01f, 1e-6f) << "the start forgets what came before it";
  EXPECT_EQ(slot_of(e, 9), "grunt_web_trap");
  EXPECT_NE(ai_of(e).flags2 & 0x5u, 0u) << "webbed by someone";
  EXPECT_FLOAT_EQ(g->web_source.z, hero->get_abs_position().z);
  EXPECT_EQ(testing_support::hook_log, std::vector<std::string>{"GRUNT"}) << "the web script at the start";
  testing_support::hook_log.clear();
  // From 0.02 units, 1.9 s of web gives 1.92 of the 2 needed. The next 0.1 s passes 2, and the
  // share is capped at 1.
  feed(e, 1.9f, true);
  EXPECT_LT(percent(e), 1.0f);
  EXPECT_FALSE(g->add_web(0.1f, hero)) << "full";
  EXPECT_FLOAT_EQ(percent(e), 1.0f);
  EXPECT_EQ(slot_of(e, 9), "grunt_web_trap_full");
  brain_frame(e, 0.1f);
  // With the frame before it this makes 7.9 s of decay: 2 units less 7.9 * 0.25 leaves about
  // 0.025, which the next 0.2 s uses up.
  feed(e, 7.8f, false);
  EXPECT_EQ(running(e), g);
  EXPECT_FALSE(g->broken) << "0.25 a second takes 8 s";
  EXPECT_TRUE(testing_support::hook_log.empty());
  feed(e, 0.2f, false);
  EXPECT_TRUE(g->broken);
  EXPECT_EQ(slot_of(e, 9), "grunt_web_trap_break");
  EXPECT_EQ(testing_support::hook_log, std::vector<std::string>{"GRUNT"}) << "the breakout script once";
  EXPECT_FALSE(g->add_web(0.1f, hero)) << "a broken trap takes no web";
  EXPECT_FLOAT_EQ(g->web_amount, 0.0f);
  feed(e, 0.6f, false);
  EXPECT_NE(running(e), g) << "the break animation played out";
  EXPECT_EQ(testing_support::hook_log.size(), 1u) << "a broken trap's end runs no second script";
}

TEST_F(WebTrapGoal, the_hero_tie_breakout_speed_mod_scales_the_decay) {
  entity* e = trapped();
  zelvan_ai_goal* hero_goal = zelvan_ai_goal::of(hero);
  // The factor is read from the hero's goal, not from the victim's: 2 units at 0.5 a second last
  // about 4 s.
  hero_goal->tie_breakout_speed_mod = 2.0f;
  web_trap_goal* g = web_trap_goal::of(e);
  feed(e, 2.2f, true);
  ASSERT_TRUE(g->full);
  feed(e, 3.9f, false);
  EXPECT_FALSE(g->broken);
  feed(e, 0.3f, false);
  EXPECT_TRUE(g->broken) << "twice as fast: 4 s";
}

TEST_F(WebTrapGoal, each_pending_hit_of_50_tears_off_one_unit_of_web) {
  entity* e = trapped();
  web_trap_goal* g = web_trap_goal::of(e);
  feed(e, 2.2f, true);
  ASSERT_TRUE(g->full);
  // A full trap sheds a little each frame (its feed no longer counts); the hit's share comes on top.
  const float full = g->web_amount;
  // A full trap holds about 2 units. The first hit leaves about 1, and the second would go just
  // below zero, so the amount stops at 0 and the trap breaks.
  const struct {
    float left;
    bool broken;
  } after[] = {{full - 1.0f, false}, {0.0f, true}};
  for (const auto& expect : after) {
    // The hit comes with web still being fed: the hit wins over the feed.
    damage_info hit;
    hit.damage = 50;
    hit.kind = DAMAGE_MELEE;
    hit.reacts = hit.valid = 1;
    ai_of(e).receive_hit(hit);
    g->add_web(0.0f, hero);
    // A frame of no length sheds nothing over time, so the change in web comes from the hit alone.
    brain_frame(e, 0.0f);
    EXPECT_NEAR(g->web_amount, expect.left, 1e-5f);
    EXPECT_EQ(g->broken, expect.broken);
  }
}

TEST_F(WebTrapGoal, a_damaging_trap_hurts_half_the_hit_points_per_unit_and_breaks_the_first_frame_without_web) {
  entity* e = trapped("does_damage");
  // A maximum of 100 makes the rate 50 points per unit of web. Ten feeds of 0.1 deal 5 points
  // each; the rate does not shrink as the victim weakens, or the total would stay below 50.
  e->damage->hit_points.set_max(100);
  e->damage->hit_points.set(100);
  web_trap_goal* g = web_trap_goal::of(e);
  feed(e, 1.0f, true);
  EXPECT_EQ(e->damage->hit_points.value, 50);
  EXPECT_EQ(e->damage->last_hit.kind, DAMAGE_PLAIN);
  EXPECT_EQ(e->damage->last_hit.source.get(), hero);
  EXPECT_FALSE(g->broken);
  // Here the trap is about half full and would have seconds of web left at the normal decay, yet
  // one frame without web breaks it.
  feed(e, 0.1f, false);
  EXPECT_TRUE(g->broken);
  EXPECT_EQ(e->damage->hit_points.value, 50);
}

TEST_F(WebTrapGoal, a_damaging_trap_that_ends_deals_the_fraction_it_still_owes_as_one_point_from_the_victim) {
  entity* e = trapped("does_damage");
  e->damage->hit_points.set_max(100);
  e->damage->hit_points.set(100);
  web_trap_goal* g = web_trap_goal::of(e);
  g->add_web(0.1f, hero);
  brain_frame(e, 0.1f);
  ASSERT_EQ(running(e), g);
  // 0.015 units at 50 points each is 0.75 of a point. Hit points are whole numbers, so the
  // fraction waits in damage_carry instead of being lost.
  g->add_web(0.015f, hero);
  EXPECT_NEAR(g->damage_carry, 0.75f, 1e-4f);
  const int before = e->damage->hit_points.value;
  // Ending the goal settles the 0.75 as a full point and clears the carry. The source is now the
  // victim, whereas damage during feeding comes from the hero.
  g->deactivate();
  EXPECT_EQ(e->damage->hit_points.value, before - 1);
  EXPECT_EQ(e->damage->last_hit.source.get(), e);
  EXPECT_FLOAT_EQ(g->damage_carry, 0.0f);
}

// The two cases differ in decay_factor alone, which decides whether the web stays on the body.
TEST_F(WebTrapGoal, a_fatal_trap_kills_when_full_and_keeps_its_web_only_without_decay) {
  const struct {
    const char* keys;
    float web_left;
  } cases[] = {{"fatal", 0.0f}, {"fatal decay_factor 0", 2.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    entity* e = trapped(c.keys);
    web_trap_goal* g = web_trap_goal::of(e);
    feed(e, 2.0f, true);
    // 0.5 s is far more than the trap still needs, so the 2.0 left in the second case also shows
    // that the surplus is cut off. The kill happens inside add_web, with no brain frame after it.
    EXPECT_FALSE(g->add_web(0.5f, hero));
    EXPECT_EQ(e->damage->hit_points.value, 0);
    EXPECT_TRUE(e->test_raised(entity::DESTROYED));
    EXPECT_FLOAT_EQ(g->web_amount, c.web_left);
    remove(e);
    // trapped() makes a new hero for each case, so the old one has to go as well.
    remove(hero);
  }
}

TEST_F(WebTrapGoal, a_trap_time_of_zero_or_less_warns_and_keeps_the_last_good_one) {
  entity* e = trapped("trap_time 3");
  web_trap_goal* g = web_trap_goal::of(e);
  // Both texts are read into the goal that already holds 3, so a rejected value must leave that 3
  // in place.
  for (const char* keys : {"goals: web_trap: trap_time 0 chunkend chunkend", "goals: web_trap: trap_time -1 chunkend chunkend"}) {
    // Emptied for each text, so that a warning from an earlier one cannot satisfy the check.
    test_support::report_capture::debug_output.clear();
    read(ai_of(e), keys);
    EXPECT_FLOAT_EQ(g->trap_time, 3.0f) << keys;
    EXPECT_NE(test_support::report_capture::debug_output.find("Bad trap_time"), std::string::npos) << keys;
  }
  test_support::report_capture::debug_output.clear();
  // The set still reports true for a bad value: the result says that the name was found, not that
  // the value was taken.
  EXPECT_TRUE(g->set_num(packed_name("trap_time"), 0.0f)) << "found without regard to case";
  EXPECT_FLOAT_EQ(g->trap_time, 3.0f);
  EXPECT_NE(test_support::report_capture::debug_output.find("Bad trap_time"), std::string::npos);
  // The share must stay a finite number after the zero was offered.
  EXPECT_TRUE(std::isfinite(percent(e)));
  EXPECT_TRUE(g->set_num(packed_name("PRIORITY_MOD"), 0.5f));
  EXPECT_FLOAT_EQ(g->priority_mod, 0.5f);
}

TEST_F(WebTrapGoal, the_attach_point_is_the_named_member_and_an_unknown_name_is_forgotten) {
  make_goal_hero();
  conglomerate* big = make_conglomerate("BIG", {"BIP01 HEAD"});
  read(ai_of(big), "goals: web_trap: attach_node \"BIP01 HEAD\" chunkend chunkend");
  web_trap_goal* g = web_trap_goal::of(big);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->get_attach_point(), big->get_member(pooled_string("BIP01 HEAD")));
  // The name is looked up when the attach point is asked for. A failed lookup falls back to the
  // conglomerate itself and empties the name, so it is not searched for again.
  g->attach_node = pooled_string("NO SUCH BONE");
  EXPECT_EQ(g->get_attach_point(), big);
  EXPECT_TRUE(g->attach_node.empty());
  // The clone is made after the failed lookup and so copies the emptied name. The test owns the
  // clone and deletes it.
  auto* copy = static_cast<web_trap_goal*>(g->clone(&ai_of(big)));
  EXPECT_TRUE(copy->attach_node.empty());
  delete copy;
}

}  // namespace
}  // namespace zv
