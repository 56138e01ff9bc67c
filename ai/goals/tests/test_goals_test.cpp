// The test goals: their labels and scores, the path test's waits, the gun test's bursts and volleys, the anim test's sweeping weights,
// the movement test's circling point, the zip test's probe up its own axis, the crawl test's
// following and the drive test's hand-over of the pad.
#include "ai/goals/test_goals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "ai/actions/weapon_actions.h"
#include "ai/actions/zip_action.h"
#include "ai/aimers/aimer.h"
#include "ai/testing/goal_fixture.h"
#include "core/testing/math_expect.h"
#include "hwl/input/testing/scripted_input.h"
#include "items/testing/fake_item.h"
#include "items/testing/weapon_double.h"
#include "world/testing/box_world.h"

namespace zv {
namespace {

using testing_support::goal_test;
using test::vec_near;
using testing_support::fake_item;
using testing_support::weapon_double;

// Goes through set_flags() here, to hold a walk open or to report its arrival.
constexpr uint32_t reached = 0x40;

class TestGoals : public goal_test {
protected:
  TestGoals() { clips({"IDLE"}); }
  // world->heroes[0] is a bare pointer to one of the entities, so it is cleared before they are
  // destroyed.
  ~TestGoals() override {
    if (world != nullptr) world->heroes[0] = nullptr;
    entities.clear();
  }
  // The fixture keeps the entity and the world only points at it. A test that removes its hero
  // early must also clear heroes[0].
  entity* hero_at(const vector3d& at) {
    entity* h = make_entity("HERO");
    h->set_abs_position(at);
    world->heroes[0] = h;
    return h;
  }
};

// The score ignores the key that was read: priority_mod 3 still gives 10 and not 30. The clone
// shows 1 because it copies no settings.
TEST_F(TestGoals, each_label_makes_its_goal_with_its_constant_score) {
  struct row {
    const char* label;
    const char* type;
    float score;
  };
  const row rows[] = {
      {"cover_test:", "COVER_TEST", 10.0f}, {"movement_test:", "MOVEMENT_TEST", 10.0f},
      {"path_test:", "PATH_TEST", 10.0f},   {"anim_test:", "ANIM_TEST", 10.0f},
      {"drive_test:", "DRIVE_TEST", 10.0f}, {"zip_test:", "ZIP_TEST", 1.0f},
      {"crawl_test:", "CRAWL_TEST", 1.01f}, {"gun_test:", "GUN_TEST", 0.0f},  // no target
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.label);
    read(ai(), std::string("goals: ") + r.label + " priority_mod 3 chunkend chunkend");
    // Goals gather on the one AI from row to row, so the one just read is the last.
    ai_goal* g = ai().goals.back();
    EXPECT_EQ(g->type_name, packed_name(r.type));
    EXPECT_EQ(g->compute_priority(0.1f), r.score);
    // The clone is not added to the AI's list, so the test deletes it.
    std::unique_ptr<ai_goal> copy(g->clone(&ai()));
    EXPECT_EQ(copy->type_name, g->type_name);
    EXPECT_EQ(copy->priority_mod, 1.0f) << "a clone is made afresh";
  }
}

TEST_F(TestGoals, the_path_test_walks_to_the_hero_after_each_wait_of_fifteen_seconds) {
  hero_at({10, 0, 0});
  auto& g = goal<path_test_goal>("path_test:");
  g.activate();
  EXPECT_EQ(slot(0), "idle.anml");
  // 149 steps make 14.9 seconds. Two more follow instead of one because sums of 0.1 are not exact
  // and may fall just short of 15; the second must not give another order.
  for (int i = 0; i < 149; ++i) g.think(0.1f);
  EXPECT_TRUE(moves().empty());
  g.think(0.1f);
  g.think(0.1f);
  ASSERT_EQ(moves().size(), 1u);
  EXPECT_TRUE(vec_near(moves()[0].point, vector3d(10, 0, 0)));
  EXPECT_EQ(moves()[0].radius, 2.0f);
  EXPECT_TRUE(moves()[0].run);
  EXPECT_TRUE(moves()[0].use_path);
  // Not arrived: no new wait begins.
  ai().set_flags(reached, false);
  // Twenty seconds, longer than a whole wait, so a timer running during the walk would show as a
  // second order.
  for (int i = 0; i < 200; ++i) g.think(0.1f);
  EXPECT_EQ(moves().size(), 1u);
  ai().set_flags(reached, true);
  g.think(0.1f);
  EXPECT_FALSE(g.moving);
  // Exactly 15: the step that notices the arrival takes nothing off the new wait.
  EXPECT_EQ(g.wait_timer, 15.0f);
}

TEST_F(TestGoals, the_anim_test_sweeps_its_weights_in_opposite_phase) {
  auto& g = goal<anim_test_goal>("anim_test:");
  // Steps of 0.01 reach the ends in ten seconds (a step either side, with the sums' rounding).
  for (int i = 0; i < 100; ++i) g.think(0.1f);
  EXPECT_NEAR(g.blend_a, 0.0f, 0.0101f);
  EXPECT_NEAR(g.blend_b, 1.0f, 0.0101f);
  // Twenty steps past the ends the weights have turned back by 0.2. The tolerance is two steps
  // now, since an error at the turn adds to the one before it.
  for (int i = 0; i < 20; ++i) g.think(0.1f);
  EXPECT_NEAR(g.blend_a, 0.2f, 0.0201f);
  EXPECT_NEAR(g.blend_b, 0.8f, 0.0201f);
}

TEST_F(TestGoals, the_anim_test_blends_both_flight_clips_in_slot_nine) {
  // Both clips have to be there before activation; the slot's name then shows the pair joined in a
  // single animation.
  clips({"FLY_ASCEND", "FLY_FORWARD"});
  auto& g = goal<anim_test_goal>("anim_test:");
  g.activate();
  ASSERT_NE(body->get_anim(9), nullptr);
  EXPECT_EQ(slot(9), "(fly_ascend.anml+fly_forward.anml)");
}

TEST_F(TestGoals, the_movement_test_sidesteps_toward_a_point_circling_every_eight_seconds) {
  auto& g = goal<movement_test_goal>("movement_test:");
  // direction is static, shared by all goals of this type, so the test sets its own start instead
  // of relying on what another left.
  movement_test_goal::direction = vector3d(0, 0, 1);
  // Two of eight seconds turn (0, 0, 1) by 90 degrees onto the x axis; fabs accepts either sense
  // of rotation.
  g.think(2.0f);  // a quarter of the circle
  EXPECT_NEAR(std::fabs(movement_test_goal::direction.x), 1.0f, 1e-4f);
  EXPECT_NEAR(movement_test_goal::direction.z, 0.0f, 1e-4f);
  EXPECT_TRUE(vec_near(ai().loco->jockey_target, body->get_abs_position() + movement_test_goal::direction * 10.0f,
                       1e-3f) ||
              !ai().loco->is_jockeying());
}

class GunTestGoal : public TestGoals {
protected:
  GunTestGoal() {
    clips({"GUN_AIM_R", "GUN_AIM_L"});
    for (const char* name : {"R_ARM", "L_ARM"}) ai().aimers.push_back(new aimer(&ai(), packed_name(name)));
  }
  // The body's items are bare pointers to guns owned here, so the list is emptied first. The
  // entities go here too, because guns and weapons are destroyed before the base destructor runs.
  ~GunTestGoal() override {
    body->get_extension().items.clear();
    entities.clear();
  }
  // Makes a gun that the fixture owns and the body only points at. The tests use the ids r_gun and
  // l_gun, and the id decides which hand the goal gives it to.
  fake_item* carry(const char* id) {
    guns.push_back(std::make_unique<fake_item>(entity_id(id), 0u, true, true));
    fake_item* g = guns.back().get();
    g->item_id = pooled_string(id);
    body->get_extension().items.push_back(g);
    return g;
  }
  entity* target_at(const vector3d& at) {
    entity* t = make_entity("TARGET");
    t->set_abs_position(at);
    ai().threat.target = t;
    return t;
  }
  // Thinks until the goal's actions are done (the guns refire at once).
  void run_out(gun_test_goal& g) {
    for (int i = 0; i < 100 && !g.actions.empty(); ++i) g.think(0.1f);
    ASSERT_TRUE(g.actions.empty());
  }
  // Counts the gun's entries in the double's log of trigger pulls. The log runs on until a test
  // clears it.
  int pulls(const entity* gun) const {
    return static_cast<int>(std::count(weapons.triggers.begin(), weapons.triggers.end(), gun));
  }

  weapon_double weapons;
  std::vector<std::unique_ptr<fake_item>> guns;
};

TEST_F(GunTestGoal, the_gun_test_aims_both_guns_then_alternates_three_round_bursts_and_two_second_volleys) {
  fake_item* right = carry("r_gun");
  fake_item* left = carry("l_gun");
  target_at({0, 1, 8});
  auto& g = goal<gun_test_goal>("gun_test:");
  EXPECT_EQ(g.compute_priority(0.1f), 1.0f);
  g.activate();
  EXPECT_EQ(slot(0), "idle.anml");
  EXPECT_EQ(slot(4), "gun_aim_r.anml");
  EXPECT_EQ(slot(5), "gun_aim_l.anml");
  for (const char* a : {"R_ARM", "L_ARM"}) {
    EXPECT_TRUE(ai().is_aimer_enabled(packed_name(a))) << a;
    EXPECT_TRUE(vec_near(ai().get_aimer_point(packed_name(a)), vector3d(0, 1, 8))) << a;
  }
  EXPECT_TRUE(weapons[*right].target_beam);
  EXPECT_TRUE(weapons[*left].target_beam);

  // The first firing comes three seconds after activation: a burst of three from each hand.
  for (int i = 0; i < 23; ++i) g.think(0.125f);
  EXPECT_TRUE(weapons.triggers.empty());
  g.think(0.125f);
  ASSERT_EQ(g.actions.size(), 2u);
  auto* first = static_cast<gun_fire_action*>(g.actions.front());
  EXPECT_EQ(first->gun.get(), right) << "right, then left";
  EXPECT_EQ(first->rounds, 3);
  // The first shot falls in the same step that creates the actions, and the right gun's comes
  // first.
  EXPECT_EQ(weapons.triggers.front(), right);
  run_out(g);
  EXPECT_EQ(pulls(right), 3);
  EXPECT_EQ(pulls(left), 3);

  // The target moves: both aimers follow it.
  ai().threat.target.get()->set_abs_position({4, 1, 0});
  g.think(0.125f);
  EXPECT_TRUE(vec_near(ai().get_aimer_point(packed_name("L_ARM")), vector3d(4, 1, 0)));

  // Three seconds after the burst ended (that frame included): a two-second volley from each hand.
  weapons.triggers.clear();
  // The step after the target moved is the first of the wait, then 22 here and one more: 24 x
  // 0.125 is 3 seconds.
  for (int i = 0; i < 22; ++i) g.think(0.125f);
  EXPECT_TRUE(weapons.triggers.empty());
  g.think(0.125f);
  ASSERT_EQ(g.actions.size(), 2u);
  for (ai_action* a : g.actions) {
    // With rounds at -1 no count ends the volley; time_left does, and it has already lost one step
    // of its 2 seconds.
    EXPECT_EQ(static_cast<gun_fire_action*>(a)->rounds, -1);
    EXPECT_EQ(static_cast<gun_fire_action*>(a)->time_left, 2.0f - 0.125f) << "one frame of the volley run";
  }
  EXPECT_TRUE(g.burst_mode) << "the next firing is a burst again";

  // Deactivated in the middle of a volley, the goal must drop the unfinished actions as well as
  // the aimers, beams and clips.
  g.deactivate();
  EXPECT_TRUE(g.actions.empty());
  for (const char* a : {"R_ARM", "L_ARM"}) EXPECT_FALSE(ai().is_aimer_enabled(packed_name(a))) << a;
  EXPECT_FALSE(weapons[*right].target_beam);
  EXPECT_FALSE(weapons[*left].target_beam);
  for (int s : {0, 4, 5}) EXPECT_EQ(slot(s), "") << s;
}

// The test activates the goal by hand in spite of its score of 0. It still fires after 3 seconds,
// with one action for the one gun and the aim left at the origin.
TEST_F(GunTestGoal, a_missing_gun_is_skipped_and_without_a_target_the_test_scores_0_and_aims_nowhere) {
  fake_item* left = carry("l_gun");
  weapons[*left].target_beam = true;  // already on: left as it is
  auto& g = goal<gun_test_goal>("gun_test:");
  EXPECT_EQ(g.compute_priority(0.1f), 0.0f);
  g.activate();
  EXPECT_EQ(slot(4), "") << "no right gun";
  EXPECT_EQ(slot(5), "gun_aim_l.anml");
  EXPECT_FALSE(ai().is_aimer_enabled(packed_name("R_ARM")));
  EXPECT_TRUE(vec_near(ai().get_aimer_point(packed_name("L_ARM")), vector3d(0, 0, 0)));
  for (int i = 0; i < 24; ++i) g.think(0.125f);
  ASSERT_EQ(g.actions.size(), 1u);
  run_out(g);
  EXPECT_EQ(pulls(left), 3);
  g.deactivate();
  // The beam was on before the goal began, yet deactivate() turns it off all the same.
  EXPECT_FALSE(weapons[*left].target_beam);
}

// The zip's line is filed in the level's region: the level outlives the AIs.
class ZipTestGoal : public TestGoals {
protected:
  // level is a member of this class and is destroyed right after this body, before the base
  // destructor runs, so clearing the entities there would be too late.
  ~ZipTestGoal() override { entities.clear(); }
  testing_support::box_world level;
  // Declared after level because it is built on it; in reverse order of destruction it is taken
  // down first.
  testing_support::box_level::installed running{level};
};

TEST_F(ZipTestGoal, the_zip_test_zips_up_its_own_axis_and_waits_while_the_zip_runs) {
  level.add_box({-10, 8, -10}, {10, 9, 10});  // a ceiling 8 up
  // Switched on beforehand so that activation can be seen to switch it off.
  physics->set_flag(physical_interface::GRAVITY, true);
  auto& g = goal<zip_test_goal>("zip_test:");
  g.activate();
  EXPECT_EQ(physics->flags & physical_interface::GRAVITY, 0u);
  // 4.9 seconds bring nothing. The two steps that follow pass 5 despite rounding, and the probe
  // from the origin meets the ceiling's underside at y 8.
  for (int i = 0; i < 49; ++i) g.think(0.1f);
  EXPECT_TRUE(g.actions.empty());
  g.think(0.1f);
  g.think(0.1f);
  ASSERT_EQ(g.actions.size(), 1u);
  auto* z = static_cast<zip_action*>(g.actions.front());
  EXPECT_TRUE(vec_near(z->target.hit_point, vector3d(0, 8, 0)));
  // The timer already holds the next wait, 3 seconds, and stays there until the zip is over.
  EXPECT_EQ(g.zip_timer, 3.0f);
  g.think(0.1f);
  EXPECT_EQ(g.zip_timer, 3.0f) << "no count while the zip runs";
  g.deactivate();
}

// The goal is never activated: one think() does both the following and the facing. At 3 units it
// gives no move but still turns to the hero.
TEST_F(TestGoals, the_crawl_test_follows_the_hero_until_four_units_and_keeps_facing_it) {
  struct row {
    vector3d hero;
    bool walks;
  };
  const row rows[] = {{{10, 0, 0}, true}, {{3, 0, 0}, false}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.hero.x);
    entity* h = hero_at(r.hero);
    read(ai(), "goals: crawl_test: chunkend chunkend");
    auto& g = *static_cast<crawl_test_goal*>(ai().goals.back());
    loco->orders.clear();
    loco->faced.clear();
    g.think(0.1f);
    EXPECT_EQ(!moves().empty(), r.walks);
    if (r.walks) {
      EXPECT_EQ(moves()[0].radius, 2.0f);
      EXPECT_FALSE(moves()[0].run);
      EXPECT_EQ(ai().loco->speed_modifier, 2.0f);
    }
    ASSERT_EQ(loco->faced.size(), 1u);
    EXPECT_TRUE(vec_near(loco->faced[0], r.hero));
    // The hero is taken away after each row, and the world's pointer with it, so that the next row
    // puts up its own.
    remove(h);
    world->heroes[0] = nullptr;
  }
}

TEST_F(TestGoals, the_drive_test_takes_the_pad_from_the_hero_while_it_runs) {
  entity* h = hero_at({5, 0, 0});
  auto& g = goal<drive_test_goal>("drive_test:");
  // Compared with the count from before, since what matters is that activation adds one and
  // deactivation takes back exactly that one.
  const int before = ai_of(h).get_disable_count();
  g.activate();
  EXPECT_EQ(ai_of(h).get_disable_count(), before + 1);
  g.think(0.1f);  // no input manager: the sticks read 0 and it holds its heading
  g.deactivate();
  EXPECT_EQ(ai_of(h).get_disable_count(), before);
}

// No hero exists here, so the goal also has to start and stop with nobody to take the pad from.
TEST_F(TestGoals, the_drive_test_halts_and_resumes_on_the_change_of_a_button) {
  zv::testing::scripted_input_manager pad;
  zv::testing::scoped_input_manager installed(&pad);
  auto& g = goal<drive_test_goal>("drive_test:");
  g.activate();
  struct row {
    int32_t control;
    float value, change;
    bool cruising;
  };
  // 191 halts; held down it does nothing more; 184 resumes; 0.2 on a stick does nothing.
  const row rows[] = {{191, 1.0f, 1.0f, true}, {191, 1.0f, 0.0f, true}, {184, 1.0f, 1.0f, false}, {195, 0.2f, 0.2f, false}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.control);
    // Clears the last row's button, so only one control is set in each step.
    pad.states.clear();
    pad.deltas.clear();
    pad.set_state(r.control, r.value);
    pad.set_delta(r.control, r.change);
    g.think(0.1f);
    EXPECT_EQ(ai().is_cruising(), r.cruising);
  }
  g.deactivate();
}

}  // namespace
}  // namespace zv
