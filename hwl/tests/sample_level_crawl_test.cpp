// The crawlers of the sample level's loft, placed by the level and run headless at FRAME_LOCK 60
// the way the program runs the level. The loft lies beyond the east room: 5 units high, with a gap
// across its floor (x 16 to 18, down to -4.5) and the floor beyond it half a unit lower. The first
// crawler stands on the gap's floor and is sent to the ceiling over a point beside the loft's post:
// its way there is blocked by the gap's far face, so it goes over the surfaces, up that face
// (inner corner), over its edge (outer corner), across the lower floor, up the far wall (inner
// corner) and onto the ceiling (inner corner) to its point; sent to the floor beside the post, it
// zips down on a web line. The second crawler, before the gap, crosses it by the hop of the level's
// crawl graph. Each plan is the command list the planner makes; each body ends upright on its
// surface, held its standing height off it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "ai/actions/zip_action.h"
#include "ai/component/ai_component.h"
#include "ai/locomotion/crawl_locomotion.h"
#include "core/math/po.h"
#include "core/testing/math_expect.h"
#include "entity/kinds/polytube.h"
#include "entity/physics/physical_interface.h"
#include "hwl/platform/testing/platform_double.h"
#include "hwl/tests/sample_level_fixture.h"
#include "tools/anmx/walker.h"
#include "visual/entity_anim.h"
#include "world/dynamics/world_dynamics_system.h"
#include "world/paths/path_graph.h"

namespace zv {
namespace {

using test::vec_near;
using strings = std::vector<std::string>;

constexpr float standing = tools::walker::crawl_floor_offset;
const vector3d floor_up(0, 1, 0), ceiling_down(0, -1, 0), end_wall_out(-1, 0, 0);

class SampleLevelCrawl : public testing_support::sample_level_test {
protected:
  SampleLevelCrawl() {
    crawler = ai_component::ai_of_entity(named("CRAWLER"));
    gap_crawler = ai_component::ai_of_entity(named("GAP_CRAWLER"));
    post = named("LOFT_POST");
  }
  ~SampleLevelCrawl() override {
    // The game minutes the scenario ran and the plans its crawlers made meanwhile.
    if (seconds > 0.0f) {
      const double per_minute = static_cast<double>(replans) * 60.0 / static_cast<double>(seconds);
      std::printf("crawl scenario: %lld replans in %.1f s of game time, %.2f replans per minute\n",
                  static_cast<long long>(replans), static_cast<double>(seconds), per_minute);
      RecordProperty("replans_per_minute", std::to_string(per_minute));
    }
  }

  static crawl_locomotion& crawl(ai_component* ai) { return *static_cast<crawl_locomotion*>(ai->loco); }
  static strings names(const crawl_locomotion& c) {
    strings out;
    for (locomotion_command* cmd : c.commands) out.emplace_back(cmd->name.c_str());
    return out;
  }
  static vector3d up_of(ai_component* ai) { return ai->owner->get_abs_po()->get_y_facing(); }
  void frame() {
    world->frame_advance(frame_step());
    platform_advance_game_clock(frame_step());
    seconds += frame_step();
  }
  // A move order as the AI gives it, and the plan the next step would make for it (made here, so
  // that the list is seen before its first command runs).
  strings send(ai_component* ai, const vector3d& target, float radius) {
    crawl_locomotion& c = crawl(ai);
    const int64_t before = crawl_locomotion::replan_count;
    if (!ai->goto_point(target, radius, false, false, false) || !c.replan_pending) return {"not sent"};
    c.replan_commands();
    replans += crawl_locomotion::replan_count - before;
    return names(c);
  }
  // Frames until the body stops moving (at most a minute); the replans the steps make are counted.
  template <class Watch>
  int run_until_still(ai_component* ai, Watch&& watch) {
    int n = 0;
    const int64_t before = crawl_locomotion::replan_count;
    for (; n < 60 * 60 && ai->loco->moving; ++n) {
      frame();
      watch();
    }
    replans += crawl_locomotion::replan_count - before;
    return n;
  }
  // Upright on the surface of that outward normal: the body's up is the normal and the physics
  // holds it on the surface.
  static ::testing::AssertionResult upright_on(ai_component* ai, const vector3d& normal) {
    if (!vec_near(up_of(ai), normal, 1e-3f)) {
      const vector3d u = up_of(ai);
      return ::testing::AssertionFailure() << "up is " << u.x << " " << u.y << " " << u.z;
    }
    if (!ai->owner->physical.get()->on_floor) return ::testing::AssertionFailure() << "not on its surface";
    return ::testing::AssertionSuccess();
  }

  testing_support::platform_double platform;
  ai_component* crawler = nullptr;
  ai_component* gap_crawler = nullptr;
  entity* post = nullptr;
  int64_t replans = 0;
  float seconds = 0.0f;
};

TEST_F(SampleLevelCrawl, the_crawler_climbs_out_of_the_gap_and_over_the_wall_to_the_ceiling_then_zips_down) {
  ASSERT_NE(crawler, nullptr);
  ASSERT_NE(post, nullptr);
  entity& body = *crawler->owner;
  for (int n = 0; n < 30; ++n) frame();
  EXPECT_TRUE(upright_on(crawler, floor_up)) << "on the gap's floor";
  EXPECT_NEAR(body.get_abs_position().y, -4.5f + standing, 1e-3f);

  // The ceiling over a point beside the post; the way there is blocked by the gap's far face.
  const vector3d beside = post->get_abs_position() + vector3d(0.8f, 0, -0.8f);
  const vector3d on_ceiling(beside.x, 5.0f - standing, beside.z);
  ASSERT_EQ(send(crawler, on_ceiling, 0.5f), (strings{"GOTO", "GOTO", "GOTO", "GOTO", "GOTO"}));
  // A leg point on each surface: the face (int_finish_dist up it), a unit past the edge, the far
  // wall (int_finish_dist up it), the ceiling (int_finish_dist on from the wall), the point itself.
  const vector3d legs[] = {{18.0f - standing, -3.24f + 1.0f, beside.z},
                           {19.0f + 0.1f, -0.5f + standing, beside.z},
                           {22.0f - standing, -0.5f + standing + 1.0f, beside.z},
                           {22.0f - standing - 1.0f, 5.0f - standing, beside.z},
                           on_ceiling};
  size_t leg = 0;
  for (locomotion_command* cmd : crawl(crawler).commands) {
    EXPECT_TRUE(vec_near(static_cast<goto_command*>(cmd)->target, legs[leg], 0.02f)) << "leg " << leg;
    ++leg;
  }

  // The corners taken on the way and the surfaces crossed, in order.
  strings corners;
  std::vector<vector3d> surfaces{up_of(crawler)};
  bool was_turning = false;
  const int frames = run_until_still(crawler, [&] {
    crawl_locomotion& c = crawl(crawler);
    if (c.in_transition && !was_turning) {
      const entity_anim* clip = body.get_anim(9);
      corners.emplace_back(clip != nullptr ? clip->name.c_str() : "");
    }
    was_turning = c.in_transition;
    if (!c.in_transition && !vec_near(up_of(crawler), surfaces.back(), 1e-3f)) surfaces.push_back(up_of(crawler));
  });
  ASSERT_FALSE(crawler->loco->moving) << "still on its way after " << frames << " frames";
  EXPECT_EQ(corners, (strings{"crawl_int_trans.anml", "crawl_ext_trans.anml", "crawl_int_trans.anml",
                              "crawl_int_trans.anml"}));
  ASSERT_EQ(surfaces.size(), 5u);
  const vector3d crossed[] = {floor_up, end_wall_out, floor_up, end_wall_out, ceiling_down};
  for (size_t i = 0; i < surfaces.size(); ++i) EXPECT_TRUE(vec_near(surfaces[i], crossed[i], 1e-3f)) << i;
  EXPECT_TRUE(upright_on(crawler, ceiling_down));
  EXPECT_LT((body.get_abs_position() - on_ceiling).length(), 0.5f);
  EXPECT_NEAR(body.get_abs_position().y, 5.0f - standing, 1e-3f) << "its standing height under the ceiling";

  // Down to the floor beside the post: a zip with no chance test, its line drawn, and the walk.
  const vector3d on_floor(beside.x - 0.4f, -0.5f + standing, beside.z - 0.8f);
  ASSERT_EQ(send(crawler, on_floor, 0.5f), (strings{"ZIP", "GOTO"}));
  bool line_drawn = false;
  run_until_still(crawler, [&] {
    crawl_locomotion& c = crawl(crawler);
    if (c.current_command_is_zip()) {
      const zip_action* zip = static_cast<zip_command*>(c.commands.front())->action;
      if (zip != nullptr && zip->phase == zip_action::FLYING && zip->line != nullptr && zip->line->is_visible()) {
        line_drawn = true;
      }
    }
  });
  ASSERT_FALSE(crawler->loco->moving);
  EXPECT_TRUE(line_drawn) << "the web line shows while it flies";
  EXPECT_TRUE(upright_on(crawler, floor_up));
  const vector3d at = body.get_abs_position();
  EXPECT_LT((at - on_floor).length(), 0.5f);
  EXPECT_NEAR(at.y, -0.5f + standing, 1e-3f);
  const vector3d from_post = at - post->get_abs_position();
  EXPECT_LT(std::sqrt(from_post.x * from_post.x + from_post.z * from_post.z), 2.0f) << "beside the post";
  EXPECT_EQ(replans, 2) << "one plan for each order, none on the way";
}

TEST_F(SampleLevelCrawl, the_second_crawler_crosses_the_gap_by_the_hop_of_the_crawl_graph) {
  ASSERT_NE(gap_crawler, nullptr);
  ASSERT_NE(world->aux_crawl_path, nullptr);
  entity& body = *gap_crawler->owner;
  for (int n = 0; n < 30; ++n) frame();
  EXPECT_TRUE(upright_on(gap_crawler, floor_up));

  // Beyond the gap on the lower floor: turn to the graph's first node, walk there, hop to the
  // second, turn to the point and walk the rest.
  const vector3d beyond(20.5f, -0.5f + standing, -1.0f);
  ASSERT_EQ(send(gap_crawler, beyond, 0.5f), (strings{"FACE", "GOTO", "ZIP", "FACE", "GOTO"}));
  const vector3d first_node = world->aux_crawl_path->node_at(0)->position;
  EXPECT_TRUE(vec_near(static_cast<goto_command*>(*std::next(crawl(gap_crawler).commands.begin()))->target,
                       first_node));

  // Over the gap it stays above the edges' height: it flies across, it does not fall in.
  float lowest_over_gap = 10.0f;
  bool zipped = false;
  run_until_still(gap_crawler, [&] {
    const vector3d p = body.get_abs_position();
    if (p.x > 16.0f && p.x < 18.0f) lowest_over_gap = std::fmin(lowest_over_gap, p.y);
    zipped = zipped || crawl(gap_crawler).current_command_is_zip();
  });
  ASSERT_FALSE(gap_crawler->loco->moving);
  EXPECT_TRUE(zipped);
  EXPECT_GT(lowest_over_gap, -0.5f);
  EXPECT_TRUE(upright_on(gap_crawler, floor_up));
  EXPECT_LT((body.get_abs_position() - beyond).length(), 0.5f);
  EXPECT_NEAR(body.get_abs_position().y, -0.5f + standing, 1e-3f);
  EXPECT_EQ(replans, 1);
}

}  // namespace
}  // namespace zv
