// The test goals: their labels and scores, the path test's waits, the anim test's sweeping weights,
// the movement test's circling point, the zip test's probe up its own axis, the crawl test's
// following and the drive test's hand-over of the pad.
#include "ai/goals/test_goals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "ai/actions/zip_action.h"
#include "ai/testing/goal_fixture.h"
#include "core/testing/math_expect.h"
#include "hwl/input/testing/scripted_input.h"
#include "world/testing/box_world.h"

namespace zv {
namespace {

using testing_support::goal_test;
using test::vec_near;

constexpr uint32_t reached = 0x40;

class TestGoals : public goal_test {
protected:
  TestGoals() { clips({"IDLE"}); }
  ~TestGoals() override {
    if (world != nullptr) world->heroes[0] = nullptr;
    entities.clear();
  }
  entity* hero_at(const vector3d& at) {
    entity* h = make_entity("HERO");
    h->set_abs_position(at);
    world->heroes[0] = h;
    return h;
  }
};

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
      {"crawl_test:", "CRAWL_TEST", 1.01f},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.label);
    read(ai(), std::string("goals: ") + r.label + " priority_mod 3 chunkend chunkend");
    ai_goal* g = ai().goals.back();
    EXPECT_EQ(g->type_name, packed_name(r.type));
    EXPECT_EQ(g->compute_priority(0.1f), r.score);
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
  for (int i = 0; i < 200; ++i) g.think(0.1f);
  EXPECT_EQ(moves().size(), 1u);
  ai().set_flags(reached, true);
  g.think(0.1f);
  EXPECT_FALSE(g.moving);
  EXPECT_EQ(g.wait_timer, 15.0f);
}

TEST_F(TestGoals, the_anim_test_sweeps_its_weights_in_opposite_phase) {
  auto& g = goal<anim_test_goal>("anim_test:");
  // Steps of 0.01 reach the ends in ten seconds (a step either side, with the sums' rounding).
  for (int i = 0; i < 100; ++i) g.think(0.1f);
  EXPECT_NEAR(g.blend_a, 0.0f, 0.0101f);
  EXPECT_NEAR(g.blend_b, 1.0f, 0.0101f);
  for (int i = 0; i < 20; ++i) g.think(0.1f);
  EXPECT_NEAR(g.blend_a, 0.2f, 0.0201f);
  EXPECT_NEAR(g.blend_b, 0.8f, 0.0201f);
}

TEST_F(TestGoals, the_anim_test_blends_both_flight_clips_in_slot_nine) {
  clips({"FLY_ASCEND", "FLY_FORWARD"});
  auto& g = goal<anim_test_goal>("anim_test:");
  g.activate();
  ASSERT_NE(body->get_anim(9), nullptr);
  EXPECT_EQ(slot(9), "(fly_ascend.anml+fly_forward.anml)");
}

TEST_F(TestGoals, the_movement_test_sidesteps_toward_a_point_circling_every_eight_seconds) {
  auto& g = goal<movement_test_goal>("movement_test:");
  movement_test_goal::direction = vector3d(0, 0, 1);
  g.think(2.0f);  // a quarter of the circle
  EXPECT_NEAR(std::fabs(movement_test_goal::direction.x), 1.0f, 1e-4f);
  EXPECT_NEAR(movement_test_goal::direction.z, 0.0f, 1e-4f);
  EXPECT_TRUE(vec_near(ai().loco->jockey_target, body->get_abs_position() + movement_test_goal::direction * 10.0f,
                       1e-3f) ||
              !ai().loco->is_jockeying());
}

// The zip's line is filed in the level's region: the level outlives the AIs.
class ZipTestGoal : public TestGoals {
protected:
  ~ZipTestGoal() override { entities.clear(); }
  testing_support::box_world level;
  testing_support::box_level::installed running{level};
};

TEST_F(ZipTestGoal, the_zip_test_zips_up_its_own_axis_and_waits_while_the_zip_runs) {
  level.add_box({-10, 8, -10}, {10, 9, 10});  // a ceiling 8 up
  physics->set_flag(physical_interface::GRAVITY, true);
  auto& g = goal<zip_test_goal>("zip_test:");
  g.activate();
  EXPECT_EQ(physics->flags & physical_interface::GRAVITY, 0u);
  for (int i = 0; i < 49; ++i) g.think(0.1f);
  EXPECT_TRUE(g.actions.empty());
  g.think(0.1f);
  g.think(0.1f);
  ASSERT_EQ(g.actions.size(), 1u);
  auto* z = static_cast<zip_action*>(g.actions.front());
  EXPECT_TRUE(vec_near(z->target.hit_point, vector3d(0, 8, 0)));
  EXPECT_EQ(g.zip_timer, 3.0f);
  g.think(0.1f);
  EXPECT_EQ(g.zip_timer, 3.0f) << "no count while the zip runs";
  g.deactivate();
}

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
    remove(h);
    world->heroes[0] = nullptr;
  }
}

TEST_F(TestGoals, the_drive_test_takes_the_pad_from_the_hero_while_it_runs) {
  entity* h = hero_at({5, 0, 0});
  auto& g = goal<drive_test_goal>("drive_test:");
  const int before = ai_of(h).get_disable_count();
  g.activate();
  EXPECT_EQ(ai_of(h).get_disable_count(), before + 1);
  g.think(0.1f);  // no input manager: the sticks read 0 and it holds its heading
  g.deactivate();
  EXPECT_EQ(ai_of(h).get_disable_count(), before);
}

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
