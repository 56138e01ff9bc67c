#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bosses/thug/tests/thug_fixture.h"
#include "core/testing/math_expect.h"
#include "entity/base/tests/entity_support.h"

namespace zv {
namespace {

using test::vec_near;
using testing_support::fatal_text;

class BossthugTestGoal : public testing_support::thug_test {};

TEST_F(BossthugTestGoal, the_shot_goes_300_straight_ahead_five_seconds_after_activation_and_every_five_after) {
  auto& g = goal<bossthug_test_goal>("bossthug_test:");
  put_target({0, 0, 5});
  EXPECT_FLOAT_EQ(g.compute_priority(0.0f), 1.0f);
  g.activate();
  std::vector<int> shots;
  for (int frame = 1; frame <= 90; ++frame) {
    const int before = pulls(pistol);
    g.compute_priority(0.125f);
    g.think(0.125f);
    body->kill_anim(bossthug_pistol_action::slot);  // the clip has played out
    g.think(0.0f);
    if (pulls(pistol) > before) shots.push_back(frame);
  }
  EXPECT_EQ(shots, (std::vector<int>{40, 80}));
  ASSERT_TRUE(weapons[*pistol].launch_set);
  EXPECT_TRUE(vec_near(weapons[*pistol].launch_point, {0, 0, 300}));
  EXPECT_EQ(weapons[*pistol].launch_target, nullptr);
  ai().threat.target = entity_handle();
  EXPECT_FLOAT_EQ(g.compute_priority(0.0f), 0.0f);
}

TEST_F(BossthugTestGoal, the_side_probe_looks_right_except_between_two_and_five_seconds_before_the_shot) {
  struct row {
    const char* name;
    float shot_timer;
    bool wall_on_right;
    bool okay;
  };
  // The thug faces +z; the box stands on his right-hand axis (+x) within 3 m.
  const row rows[] = {
      {"probing +x, clear", 1.0f, false, true},
      {"probing +x, wall", 1.0f, true, false},
      {"probing -x: the wall on +x is not met", 3.0f, true, true},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    testing_support::box_world walls;
    testing_support::box_level::installed here{walls};
    if (r.wall_on_right) walls.add_box({1, -5, -5}, {2, 5, 5});
    auto& g = goal<bossthug_test_goal>("bossthug_test:");
    g.shot_timer = r.shot_timer;
    testing_support::call_log().clear();
    g.think(0.0f);
    std::vector<std::string> expected = {"post_message(Checking collisions now...,1)"};
    if (r.okay) expected.push_back("post_message(You're okay on the right,2)");
    EXPECT_EQ(board(), expected);
  }
}

TEST_F(BossthugTestGoal, the_pistol_fires_once_at_the_strike_mark_or_at_the_end_and_restores_what_it_changed) {
  struct row {
    const char* name;
    bool strike;
  };
  const row rows[] = {{"at the strike mark", true}, {"at the end without one", false}};
  auto& g = goal<bossthug_test_goal>("bossthug_test:");
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    weapons.triggers.clear();
    weapons[*pistol].flags = 0x4000 | 0x1;
    ai().flags |= ai_component::START_BIT | ai_component::EXPLOSION_REACTS;
    auto* a = bossthug_pistol_action::cache::acquire(&g);
    g.start_action(a);
    EXPECT_EQ(slot(7), "cap_yo_ass.anml");
    EXPECT_EQ(weapons[*pistol].flags, 0x1u) << "self-targeting off while it runs";
    EXPECT_EQ(ai().flags & (ai_component::START_BIT | ai_component::EXPLOSION_REACTS), 0u);
    EXPECT_NE(ai().flags & ai_component::HEAD_OFF, 0u);
    EXPECT_FALSE(a->update(0.1f));
    EXPECT_EQ(pulls(pistol), 0);
    if (r.strike) {
      body->raise_signal(entity::ANIM_ACTION);
      EXPECT_FALSE(a->update(0.1f));
      EXPECT_EQ(pulls(pistol), 1);
    }
    body->kill_anim(7);
    EXPECT_TRUE(a->update(0.1f));
    EXPECT_EQ(pulls(pistol), 1) << "one shot per action";
    g.release_action(a);
    EXPECT_EQ(weapons[*pistol].flags, 0x4001u);
    EXPECT_EQ(ai().flags & ai_component::HEAD_OFF, 0u);
    EXPECT_NE(ai().flags & ai_component::START_BIT, 0u);
    EXPECT_NE(ai().flags & ai_component::EXPLOSION_REACTS, 0u);
  }
}

class UnarmedBossthug : public testing_support::thug_test {
protected:
  UnarmedBossthug() : thug_test(false) {}
};

TEST_F(UnarmedBossthug, either_goal_of_a_thug_without_his_pistol_ends_with_the_equipment_report) {
  for (const char* label : {"bossthug_test", "bossthug_combat"}) {
    SCOPED_TRACE(label);
    ai_goal& g = goal<ai_goal>(std::string(label) + ":");
    const std::string report = fatal_text([&] { g.activate(); });
    EXPECT_NE(report.find(std::string("Goal '") + label + "' of entity 'GRUNT' needs item 'r_m9tactical' (entity file '"),
              std::string::npos)
        << report;
  }
}

}  // namespace
}  // namespace zv
