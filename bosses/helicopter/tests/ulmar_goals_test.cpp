/*
 * Runs the helicopter goals one think at a time and reads back what they decided: the move orders
 * given to the locomotion, the stage, timer and priority fields, and the actions they list.
 * Position and arrival are set by the test: aim_body places the helicopter, reach says whether the
 * last order has arrived, and both must come before the think they are meant for. The rows of a
 * table share one body, target and AI, so those that need a new goal call drop_goals and set again
 * what an earlier row changed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "bosses/helicopter/tests/helicopter_fixture.h"
#include "core/testing/math_expect.h"

namespace zv {
namespace {

using test::vec_near;

constexpr float degree = 0.017453292f;

class UlmarGoals : public testing_support::helicopter_test {
protected:
  UlmarGoals() {
    level.add_box({-200, -1, -200}, {200, 0, 200});  // the roof, its top at 0
    arm();
  }
  // Every goal of the AI deleted (before a table's next row makes its own).
  void drop_goals() {
    // The AI holds raw pointers, so the list is cleared and current_goal nulled to leave none at a
    // deleted goal.
    for (ai_goal* g : ai().goals) delete g;
    ai().goals.clear();
    ai().current_goal = nullptr;
  }
  // The orders other than the stops, each with its radius.
  std::vector<float> radii() const {
    std::vector<float> out;
    for (const auto& o : moves()) out.push_back(o.radius);
    return out;
  }
};

TEST_F(UlmarGoals, priorities_follow_the_target_and_the_ground_under_it) {
  struct row {
    const char* label;
    float target_height;  // above the roof; below 0: no target
    bool dead;
    float expected;
  };
  // The roof's top is at 0, so the target's y is its height above ground. The strafe's limit lies
  // between 2 and 3 m, the hover's between 2.4 and 2.6 m; the hunterkiller needs a living target
  // but no low one, the rocket test needs neither.
  const row rows[] = {
      {"ulmar_strafe:", 2.0f, false, 0.75f},     {"ulmar_strafe:", 3.0f, false, 0.0f},
      {"ulmar_strafe:", 2.0f, true, 0.0f},       {"ulmar_strafe:", -1.0f, false, 0.0f},
      {"ulmar_hover_fire:", 2.4f, false, 0.7f},  {"ulmar_hover_fire:", 2.6f, false, 0.0f},
      {"ulmar_hunterkiller:", 50.0f, false, 0.65f}, {"ulmar_hunterkiller:", 2.0f, true, 0.0f},
      {"ulmar_rocket_test:", -1.0f, false, 1.0f}, {"ulmar_rocket_test:", 50.0f, true, 1.0f},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(std::string(r.label) + " " + std::to_string(r.target_height));
    drop_goals();
    ai_goal& g = goal<ai_goal>(r.label);
    put(target, {5, r.target_height, 5});
    target->damage.base()->hit_points.set(r.dead ? 0 : 100);
    ai().threat.target = r.target_height < 0.0f ? entity_handle() : entity_handle(target);
    EXPECT_FLOAT_EQ(g.compute_priority(0.1f), r.expected);
    EXPECT_FLOAT_EQ(g.priority, r.expected);
  }
}

TEST_F(UlmarGoals, a_pass_under_way_keeps_the_strafe_at_full_priority) {
  auto& g = goal<ulmar_strafe_goal>("ulmar_strafe:");
  // At 10 m the height rule alone would give 0; the STRAFING stage overrides it, and the missing
  // target below as well.
  put(target, {0, 10, 0});
  g.strafe_stage = ulmar_strafe_goal::STRAFING;
  EXPECT_FLOAT_EQ(g.compute_priority(0.1f), 1.0f);
  ai().threat.target = entity_handle();
  EXPECT_FLOAT_EQ(g.compute_priority(0.1f), 1.0f);
}

TEST_F(UlmarGoals, a_start_point_near_geometry_is_pulled_short_of_the_obstacle_in_between) {
  level.add_box({10, 5, -50}, {12, 50, 50});  // a wall across +x
  struct row {
    const char* name;
    vector3d p, expected;
  };
  // The wall's near face is at x = 10. The first point is 8 m behind the wall, clear of geometry,
  // and stays; the second is 1 m behind it, so it moves to 10 - 5 = 5; the third is 2 m before the
  // face with a free line from (0, 10, 0).
  const row rows[] = {
      {"open air behind the wall stays", {20, 10, 0}, {20, 10, 0}},
      {"within 3 m beyond the wall: 5 m in front of it", {13, 10, 0}, {5, 10, 0}},
      {"within 3 m on the near side, nothing in between", {8, 10, 0}, {8, 10, 0}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_TRUE(vec_near(ulmar_strafe_goal::position_check(r.p, {0, 10, 0}, nullptr), r.expected));
  }
}

TEST_F(UlmarGoals, a_pass_climbs_out_runs_in_beyond_the_target_and_guns_it_with_one_salvo) {
  auto& g = goal<ulmar_strafe_goal>("ulmar_strafe:");
  put(target, {0, 1, 0});
  aim_body({0, 20, -80}, {0, 1, 0});
  g.activate();
  g.think(0.1f);
  EXPECT_EQ(g.strafe_stage, ulmar_strafe_goal::POSITION);
  g.think(0.1f);
  ASSERT_EQ(moves().size(), 1u);
  const vector3d start = moves()[0].point;
  // The target is at x = z = 0, so the hypot is the horizontal distance from it; the height is the
  // target's 1 plus 15.
  EXPECT_NEAR(std::hypot(start.x, start.z), 60.0f, 1e-3f);
  EXPECT_FLOAT_EQ(start.y, 16.0f);
  EXPECT_EQ(moves()[0].radius, 5.0f);
  EXPECT_TRUE(moves()[0].run);
  EXPECT_EQ(g.strafe_stage, ulmar_strafe_goal::RUN_IN);

  reach(false);
  g.think(0.1f);
  EXPECT_EQ(moves().size(), 1u) << "waits for the start point";
  aim_body({0, 16, -60}, {0, 1, 0});
  reach(true);
  g.think(0.1f);
  ASSERT_EQ(moves().size(), 2u);
  // The line from the start point goes on through the target to 30 m beyond it, 2 m above its
  // height of 1.
  EXPECT_TRUE(vec_near(moves()[1].point, {0, 3, 30}));
  EXPECT_EQ(moves()[1].radius, 5.0f);
  EXPECT_EQ(g.strafe_stage, ulmar_strafe_goal::STRAFING);

  // Facing away and 60 m out: no gun yet.
  aim_body({0, 16, -60}, {0, 16, -100});
  reach(false);
  g.think(0.1f);
  EXPECT_EQ(listed_count<ulmar_machine_gun_action>(g), 0);
  // Nose on: the gun and the one salvo.
  aim_body({0, 16, -60}, {0, 1, 0});
  g.think(0.1f);
  EXPECT_EQ(listed_count<ulmar_machine_gun_action>(g), 1);
  EXPECT_EQ(listed_count<ulmar_strafe_rocket_action>(g), 1);
  // 2 s of thinks, well over the 0.75 s that a salvo of four takes, so a second salvo would show
  // in the pulls.
  for (int i = 0; i < 20; ++i) g.think(0.1f);
  EXPECT_EQ(pulls(pod), 4) << "one salvo per pass";
  // Past the target, within 30 m: the gun keeps running.
  aim_body({0, 5, 20}, {0, 5, 60});
  g.think(0.1f);
  EXPECT_EQ(listed_count<ulmar_machine_gun_action>(g), 1);
  EXPECT_EQ(listed_count<ulmar_strafe_rocket_action>(g), 0);
  // The pass ends at the run-in point: the gun stops.
  reach(true);
  g.think(0.1f);
  EXPECT_EQ(g.strafe_stage, ulmar_strafe_goal::WAIT);
  EXPECT_EQ(listed_count<ulmar_machine_gun_action>(g), 0);
  EXPECT_EQ(g.machine_gun, 0);
}

TEST_F(UlmarGoals, the_hover_fire_regains_sight_and_range_before_it_aims) {
  struct row {
    const char* name;
    bool wall;
    float distance;
    std::vector<float> radii;
    vector3d point;
  };
  // The wall's face toward the target is at z = -10, so 25 m off it is z = 15, past the target.
  // Beyond 30 m the order names the target itself with a radius of 25.
  const row rows[] = {
      {"blocked: 25 m off the wall", true, 20.0f, {5.0f}, {0, 1, 15}},
      {"clear beyond 30 m: closes in to 25", false, 31.0f, {25.0f}, {0, 1, 0}},
      {"exactly 30 m: stays", false, 30.0f, {}, {}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    // Each row runs in a level of its own, so the first row's wall doesn't block the sight in the
    // others.
    testing_support::box_world walled;
    testing_support::box_level::installed here{walled};
    if (r.wall) walled.add_box({-50, -50, -12}, {50, 50, -10});
    drop_goals();
    auto& g = goal<ulmar_hover_fire_goal>("ulmar_hover_fire:");
    g.activate();
    put(target, {0, 1, 0});
    aim_body({0, 1, -r.distance}, {0, 1, -100});  // nose away: no attack this frame
    reach(false);
    loco->orders.clear();
    g.think(0.1f);
    EXPECT_EQ(radii(), r.radii);
    if (!r.radii.empty()) {
      EXPECT_TRUE(vec_near(moves()[0].point, r.point));
      EXPECT_TRUE(g.repositioning);
    }
  }
}

TEST_F(UlmarGoals, the_helicopters_turn_at_most_their_turn_rate) {
  struct row {
    const char* label;
    bool locomotion;
    float limit;
  };
  // Radians turned in one think of 0.1 s: by the locomotion's turn_rate, or at 5 rad/s without
  // one. The row without comes last because it deletes the locomotion the others need.
  const row rows[] = {
      {"ulmar_hover_fire:", true, 2.0f * 0.1f},
      {"ulmar_hunterkiller:", true, 2.0f * 0.1f},
      {"ulmar_hover_fire:", false, 5.0f * 0.1f},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(std::string(r.label) + (r.locomotion ? " locomotion" : " none"));
    if (!r.locomotion) {
      delete ai().loco;
      ai().loco = nullptr;
      loco = nullptr;
    } else {
      loco->turn_rate = 2.0f;
    }
    drop_goals();
    ai_goal& g = goal<ai_goal>(r.label);
    g.activate();
    put(target, {0, 1, 0});
    // 1.5 rad off the target is more than any row's limit, so the rate cuts the turn short.
    aim_body({0, 16, -20}, {0, 1, 0}, 1.5f);
    reach(true);
    const float before = heading();
    g.think(0.1f);
    float turned = std::fabs(heading() - before);
    // The heading jumps by a full turn at plus or minus pi: a turn of 0.2 across it reads as 6.08
    // and is folded back.
    if (turned > 3.1415927f) turned = 6.2831855f - turned;
    EXPECT_NEAR(turned, r.limit, 1e-4f);
  }
}

TEST_F(UlmarGoals, the_hover_attack_needs_the_nose_within_five_degrees) {
  struct row {
    float offset_degrees;
    bool attacks;
  };
  const row rows[] = {{4.0f, true}, {-4.0f, true}, {6.0f, false}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.offset_degrees);
    drop_goals();
    auto& g = goal<ulmar_hover_fire_goal>("ulmar_hover_fire:");
    g.activate();
    loco->turn_rate = 0.0f;  // no turning onto the target in the same frame
    put(target, {0, 1, 0});
    aim_body({0, 1, -20}, {0, 1, 0}, r.offset_degrees * degree);
    reach(false);
    g.think(0.1f);
    EXPECT_EQ(g.attack_state, r.attacks ? 1 : 0);
    EXPECT_EQ(!g.actions.empty(), r.attacks);
  }
}

TEST_F(UlmarGoals, the_hover_attack_hovers_at_the_targets_height_bursts_salvos_and_cools_down) {
  struct row {
    const char* name;
    bool reached;
    float heli_height;
    float expected_height;
  };
  // The hover order keeps the helicopter's x and z. Its height is the target's 4 on the way, then
  // 4 - 3 = 1 for an arrival above the target and 4 + 3 = 7 for one below.
  const row rows[] = {
      {"on the way: the target's height", false, 9.0f, 4.0f},
      {"arrived above: 3 below the target", true, 9.0f, 1.0f},
      {"arrived below: 3 above the target", true, 0.5f, 7.0f},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    drop_goals();
    auto& g = goal<ulmar_hover_fire_goal>("ulmar_hover_fire:");
    g.activate();
    put(target, {0, 4, 0});
    aim_body({0, r.heli_height, -20}, {0, r.heli_height, 0});
    reach(r.reached);
    loco->orders.clear();
    weapons.triggers.clear();
    g.think(0.1f);
    ASSERT_EQ(g.attack_state, 1);
    ASSERT_FALSE(moves().empty());
    EXPECT_TRUE(vec_near(moves().back().point, {0, r.expected_height, -20}));
    EXPECT_EQ(moves().back().radius, 1.0f);
    auto* gun_action = first_listed<ulmar_machine_gun_action>(g);
    auto* salvo = first_listed<ulmar_rocket_action>(g);
    ASSERT_NE(gun_action, nullptr);
    ASSERT_NE(salvo, nullptr);
    EXPECT_EQ(gun_action->duration, 3.0f);
    EXPECT_TRUE(salvo->homing);
    EXPECT_GE(salvo->count, 2);
    EXPECT_LE(salvo->count, 4);
    // Copied now, because the salvo ends inside the loop below and its pointer mustn't be read
    // after that.
    const int rockets = salvo->count;
    int frames = 0;
    while (g.attack_state == 1) {
      reach(true);
      g.think(0.1f);
      ASSERT_LT(++frames, 60);
    }
    // 3 s is 30 thinks of 0.1 s, and the one that opened the attack came before the loop.
    EXPECT_GE(frames, 29) << "the burst lasts 3 s";
    EXPECT_EQ(pulls(pod), rockets);
    EXPECT_GE(g.cooldown, 2.0f);
    EXPECT_LE(g.cooldown, 4.0f);
    const float cool = g.cooldown;
    int waited = 0;
    while (g.attack_state == 0) {
      g.think(0.1f);
      ASSERT_LT(++waited, 60);
    }
    EXPECT_NEAR(static_cast<float>(waited) * 0.1f, cool, 0.11f);
  }
}

TEST_F(UlmarGoals, the_hunter_killer_reads_its_three_keys) {
  auto& g = goal<ulmar_hunterkiller_goal>("ulmar_hunterkiller:", "rocket_delay 2.5 rocket_delay_var 0.25 num_rockets 6");
  EXPECT_EQ(g.rocket_delay, 2.5f);
  EXPECT_EQ(g.rocket_delay_var, 0.25f);
  EXPECT_EQ(g.num_rockets, 6);
  auto* copy = static_cast<ulmar_hunterkiller_goal*>(g.clone(&ai()));
  EXPECT_EQ(copy->num_rockets, 4) << "the clone keeps its constructor values";
  delete copy;
}

TEST_F(UlmarGoals, the_hunter_killer_climbs_only_beyond_seven_and_a_half_metres_of_height_error) {
  struct row {
    float heli_height;  // the target stands at 0: the wanted height is 15
    bool climbs;
  };
  // Errors of exactly 7.5 (heights 7.5 and 22.5) are tolerated, while 7.4 and 23 are off by 7.6
  // and 8. The last row shows that the correction also works downward.
  const row rows[] = {{7.5f, false}, {7.4f, true}, {22.5f, false}, {23.0f, true}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.heli_height);
    drop_goals();
    auto& g = goal<ulmar_hunterkiller_goal>("ulmar_hunterkiller:");
    g.rocket_timer = 5.0f;
    put(target, {0, 0, 0});
    aim_body({10, r.heli_height, 10}, {0, r.heli_height, 0});
    loco->orders.clear();
    loco->jockey_target = {0, 0, 0};
    g.think(0.01f);
    const bool held = !moves().empty() && moves()[0].radius == 20.0f;
    EXPECT_EQ(held, r.climbs);
    if (r.climbs) {
      EXPECT_TRUE(vec_near(loco->jockey_target, {10, 15, 10}, 1e-3f));
    }
  }
}

TEST_F(UlmarGoals, the_hunter_killer_runs_its_gun_from_25_m_in_until_40_m) {
  auto& g = goal<ulmar_hunterkiller_goal>("ulmar_hunterkiller:");
  put(target, {0, 0, 0});
  struct step {
    float z;  // the helicopter 24 above the target at this horizontal distance
    bool gun;
  };
  // With 24 m of height, z = 7 is 25 m away, 18 is 30 and 32 is 40. The gun starts at 25 and stops
  // at 40, so 30 m gives off, on and off again depending on what came before; one goal therefore
  // runs through all the steps.
  const step steps[] = {{18, false}, {7, true}, {18, true}, {31.9f, true}, {32, false}, {18, false}, {7, true}};
  for (const step& s : steps) {
    SCOPED_TRACE(s.z);
    g.rocket_timer = 5.0f;
    aim_body({0, 24, s.z}, {0, 0, 0});
    g.think(0.01f);
    EXPECT_EQ(listed_count<ulmar_machine_gun_action>(g) == 1, s.gun);
  }
}

TEST_F(UlmarGoals, the_hunter_killer_fires_its_salvo_every_four_and_a_half_seconds_give_or_take_one) {
  auto& g = goal<ulmar_hunterkiller_goal>("ulmar_hunterkiller:");
  put(target, {0, 0, 0});
  aim_body({0, 15, -100}, {0, 0, 0});
  g.activate();
  EXPECT_LE(g.rocket_timer, 0.5f);
  std::vector<float> starts;
  for (int frame = 1; frame <= 300; ++frame) {
    const float before = g.rocket_timer;
    g.think(0.1f);
    // The timer counts down, so a rise means that a salvo started and a new delay was drawn.
    if (g.rocket_timer > before) {
      starts.push_back(static_cast<float>(frame) * 0.1f);
      EXPECT_GE(g.rocket_timer, 3.5f);
      EXPECT_LE(g.rocket_timer, 5.5f);
    }
  }
  // At the latest the first start is at 0.6 s and later ones follow 5.6 s apart (5.5 plus a
  // frame): 0.6 + 5 * 5.6 = 28.6, so six fit in the 30 s.
  ASSERT_GE(starts.size(), 6u);
  EXPECT_LE(starts[0], 0.6f);
  for (size_t i = 1; i < starts.size(); ++i) {
    EXPECT_GE(starts[i] - starts[i - 1], 3.5f);
    EXPECT_LE(starts[i] - starts[i - 1], 5.6f + 1e-3f);
  }
  // The last salvo may still be firing when the frames run out, so its four rockets are left out.
  EXPECT_GE(pulls(pod), 4 * static_cast<int>(starts.size()) - 4);
}

TEST_F(UlmarGoals, the_rocket_test_fires_a_second_after_activation_then_every_six_even_at_a_dead_target) {
  auto& g = goal<ulmar_rocket_test_goal>("ulmar_rocket_test:");
  target->damage.base()->hit_points.set(0);
  g.activate();
  std::vector<int> volleys;
  for (int frame = 1; frame <= 110; ++frame) {
    const float before = g.rocket_timer;
    // 0.125 is exact in binary, so the timer runs without rounding: 1 s is 8 frames and 6 s is 48,
    // which gives 8, 56 and 104.
    g.think(0.125f);
    if (g.rocket_timer > before) volleys.push_back(frame);
  }
  EXPECT_EQ(volleys, (std::vector<int>{8, 56, 104}));
  EXPECT_GT(pulls(gun), 0);
  EXPECT_GT(pulls(pod), 0);
}

TEST_F(UlmarGoals, a_removed_target_reads_as_gone_and_a_destroyed_goal_gives_its_weapons_back) {
  auto& g = goal<ulmar_strafe_goal>("ulmar_strafe:");
  g.activate();
  aim_body({0, 16, -40}, {0, 1, 0});
  put(target, {0, 1, 0});
  // Set by hand after activate, to skip the climb-out and the run-in.
  g.strafe_stage = ulmar_strafe_goal::STRAFING;
  reach(false);
  g.think(0.1f);
  ASSERT_EQ(listed_count<ulmar_machine_gun_action>(g), 1);
  ASSERT_EQ(listed_count<ulmar_strafe_rocket_action>(g), 1);
  remove(target);
  target = nullptr;
  EXPECT_EQ(ai().get_target(), nullptr);
  const int pulled = pulls(pod);
  g.think(0.1f);  // nothing happens without a target, not even the actions' updates
  EXPECT_EQ(pulls(pod), pulled);
  EXPECT_FLOAT_EQ(g.compute_priority(0.1f), 1.0f) << "the pass under way keeps its priority";
  auto* salvo = first_listed<ulmar_strafe_rocket_action>(g);
  ASSERT_NE(salvo, nullptr);
  EXPECT_TRUE(salvo->update(0.1f)) << "the salvo ends with its target gone";
  EXPECT_GT(ulmar_machine_gun_action::cache::used_count(), 0);
  // Deleting the goal gives its listed actions back to their caches, which brings the used counts
  // to 0.
  drop_goals();
  EXPECT_EQ(ulmar_machine_gun_action::cache::used_count(), 0);
  EXPECT_EQ(ulmar_strafe_rocket_action::cache::used_count(), 0);
}

}  // namespace
}  // namespace zv
