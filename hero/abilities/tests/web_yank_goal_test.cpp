// The web yank goal: a request takes the victim over, pauses, launches along the pull and deals
// the yank's damage once at the impact; relaunches, zero damage, walls and holds.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "hero/abilities/tests/web_fixture.h"

namespace zv {
namespace {

// The tests set on_floor by hand to stand for flight and landing, so the goal's phases can be
// stepped without relying on a real fall.
class WebYankGoal : public testing_support::web_test {
protected:
  // Runs one frame before handing the victim over, so a yank has to take over a brain that is
  // already running.
  entity* yankable(const std::string& keys = "") {
    make_goal_hero();
    entity* e = victim("GRUNT", {0, 0, 5}, "web_yank: " + keys + " chunkend");
    brain_frame(e, 0.05f);
    return e;
  }
  static physical_interface& body(entity* e) { return *e->physical.get(); }
  void frames(entity* e, float seconds, float dt = 0.05f) {
    for (float t = 0.0f; t < seconds - 1e-4f; t += dt) brain_frame(e, dt);
  }
};

TEST_F(WebYankGoal, a_yank_pauses_0_15_s_then_launches_and_the_impact_deals_50_melee_from_the_victim) {
  entity* e = yankable();
  web_yank_goal* g = web_yank_goal::of(e);
  ASSERT_NE(g, nullptr);
  // Taken before the yank, because the hit is expected at the yanker's height at the time of the
  // request.
  const vector3d from = hero->get_abs_position();
  g->yank(vector3d(0, 0, -2), 7.0f, 50, false, hero);
  EXPECT_FLOAT_EQ(g->direction.z, -1.0f);
  // The victim has to be off the floor first; the impact is then shown by setting on_floor back to
  // true.
  body(e).on_floor = false;
  brain_frame(e, 0.05f);
  ASSERT_EQ(running(e), g);
  EXPECT_FLOAT_EQ(g->priority, 1001.1f);
  EXPECT_EQ(slot_of(e, 0), "grunt_idle");
  EXPECT_FALSE(g->launched);
  EXPECT_FALSE(e->collides_with_characters());
  brain_frame(e, 0.05f);
  EXPECT_FALSE(g->launched);
  // Two frames have brought the goal to 0.10 s. Two more reach 0.20 s, past the 0.15 s pause with
  // room for rounding.
  frames(e, 0.1f);
  EXPECT_TRUE(g->launched) << "0.15 s after the request";
  // The bonus is awarded at the launch, while the damage waits for the landing.
  EXPECT_TRUE(logged("award_style_bonus(43,50)"));
  EXPECT_EQ(e->damage->hit_points.value, 1000) << "not before the impact";
  body(e).on_floor = true;
  brain_frame(e, 0.05f);
  EXPECT_TRUE(g->has_touched_down());
  EXPECT_EQ(e->damage->hit_points.value, 950);
  EXPECT_EQ(e->damage->last_hit.kind, DAMAGE_MELEE);
  EXPECT_EQ(e->damage->last_hit.source.get(), e);
  EXPECT_FLOAT_EQ(e->damage->last_hit.hit_pos.y, from.y);
  EXPECT_NE(ai_of(e).flags2 & web_yank_goal::impact_bit, 0u);
  // Ten more frames on the floor would show a hit that was dealt on every grounded frame.
  frames(e, 0.5f);
  EXPECT_EQ(e->damage->hit_points.value, 950) << "once";
}

TEST_F(WebYankGoal, the_request_direction_is_normalised_unless_it_is_about_zero) {
  entity* e = yankable();
  web_yank_goal* g = web_yank_goal::of(e);
  // (3, 0, 4) has length 5 and becomes (0.6, 0, 0.8). A zero or tiny vector is stored as it came,
  // which avoids dividing by a length near zero.
  const struct {
    vector3d along, stored;
  } cases[] = {{{3, 0, 4}, {0.6f, 0, 0.8f}}, {{0, 0, 0}, {0, 0, 0}}, {{0, 1e-6f, 0}, {0, 1e-6f, 0}}};
  for (const auto& c : cases) {
    g->yank(c.along, 7.0f, 50, false, nullptr);
    EXPECT_NEAR(g->direction.x, c.stored.x, 1e-6f);
    // Tighter than the other axes, because a tolerance of 1e-6 would also accept 0 for the stored
    // 1e-6.
    EXPECT_NEAR(g->direction.y, c.stored.y, 1e-9f);
    EXPECT_NEAR(g->direction.z, c.stored.z, 1e-6f);
    // No brain frame has run, so the request is a first launch and not a relaunch.
    EXPECT_FALSE(g->relaunch) << "not running";
    EXPECT_FLOAT_EQ(g->yank_origin.z, e->get_abs_position().z) << "no yanker: the victim";
  }
}

TEST_F(WebYankGoal, a_second_yank_in_flight_relaunches_without_the_pause_and_awards_again) {
  entity* e = yankable();
  web_yank_goal* g = web_yank_goal::of(e);
  body(e).on_floor = false;
  g->yank(vector3d(0, 0, -1), 7.0f, 50, false, hero);
  frames(e, 0.3f);
  ASSERT_TRUE(g->launched);
  // Emptied so that the bonus of the first launch cannot pass for the second.
  testing_support::call_log().clear();
  g->yank(vector3d(1, 0, 0), 9.0f, 50, false, hero);
  EXPECT_TRUE(g->relaunch);
  // One frame of 0.05 s is shorter than the normal pause, so being launched after it shows that
  // the pause was skipped.
  brain_frame(e, 0.05f);
  EXPECT_TRUE(g->launched);
  EXPECT_FLOAT_EQ(g->pause_time, 0.0f);
  EXPECT_FLOAT_EQ(g->direction.x, 1.0f);
  EXPECT_TRUE(logged("award_style_bonus(43,50)"));
}

TEST_F(WebYankGoal, no_damage_means_no_hit_and_no_bonus) {
  entity* e = yankable();
  web_yank_goal* g = web_yank_goal::of(e);
  body(e).on_floor = false;
  // Zero damage does not cancel the yank: the victim still flies and touches down.
  g->yank(vector3d(0, 0, -1), 7.0f, 0, false, hero);
  frames(e, 0.3f);
  body(e).on_floor = true;
  frames(e, 0.1f);
  EXPECT_TRUE(g->has_touched_down());
  EXPECT_EQ(e->damage->hit_points.value, 1000);
  EXPECT_FALSE(logged("award_style_bonus(43,0)"));
  EXPECT_EQ(ai_of(e).flags2 & web_yank_goal::impact_bit, 0u);
}

TEST_F(WebYankGoal, limit_to_walls_never_takes_an_upright_victim_on_the_ground) {
  const struct {
    bool on_floor;
    float priority;
  } cases[] = {{true, 0.0f}, {false, 1001.1f}};
  // With the same request pending, the floor contact alone decides between no priority and the
  // full 1001.1.
  for (const auto& c : cases) {
    entity* e = yankable("limit_to_walls");
    web_yank_goal* g = web_yank_goal::of(e);
    body(e).on_floor = c.on_floor;
    g->yank(vector3d(0, 0, -1), 7.0f, 50, false, hero);
    EXPECT_FLOAT_EQ(g->compute_priority(0.05f), c.priority) << c.on_floor;
    remove(e);
    remove(hero);
  }
}

TEST_F(WebYankGoal, a_held_victim_keeps_the_goal_past_the_flight_cut_off) {
  const struct {
    bool hold;
    bool kept;
  } cases[] = {{true, true}, {false, false}};
  // 40 frames of 0.05 s are 2 s, long enough for the cut-off to end an unheld flight.
  for (const auto& c : cases) {
    entity* e = yankable();
    web_yank_goal* g = web_yank_goal::of(e);
    body(e).on_floor = false;
    g->yank(vector3d(0, 0, -1), 7.0f, 50, c.hold, hero);
    // Kept in the air: the flight neither lands nor ends by falling.
    for (int i = 0; i < 40; ++i) {
      body(e).on_floor = false;
      e->set_abs_position(hero->get_abs_position() + vector3d(0, 3, 5));
      brain_frame(e, 0.05f);
    }
    EXPECT_EQ(running(e) == g, c.kept) << c.hold;
    remove(e);
    remove(hero);
  }
}

}  // namespace
}  // namespace zv
