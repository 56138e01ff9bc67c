// The loft's crawler on the real renderer, run headless at the locked frame rate: the frames of
// two checkpoints are kept as golden pictures. The climb: the crawler, sent from the gap's floor to
// the ceiling over a point beside the loft's post, halfway up the far wall (it came out of the gap,
// over its edge and across the lower floor). The zip: sent down from the ceiling to the floor
// beside the post, it flies on its web line.
#include <gtest/gtest.h>

#include <memory>

#include "ai/actions/zip_action.h"
#include "ai/component/ai_component.h"
#include "ai/locomotion/crawl_locomotion.h"
#include "core/math/po.h"
#include "hwl/tests/gl_sample_level_fixture.h"
#include "world/dynamics/world_dynamics_system.h"

namespace zv {
namespace {

class SampleLevelCrawlFrames : public testing_support::gl_sample_level_camera_test {
protected:
  SampleLevelCrawlFrames() : gl_sample_level_camera_test(true, "CRAWL_CAM") {
    crawler = ai_component::ai_of_entity(named("CRAWLER"));
  }

  crawl_locomotion& crawl() const { return *static_cast<crawl_locomotion*>(crawler->loco); }

  ai_component* crawler = nullptr;
};

TEST_F(SampleLevelCrawlFrames, the_climb_up_the_far_wall_and_the_zip_down_beside_the_post) {
  ASSERT_NE(crawler, nullptr);
  entity* post = named("LOFT_POST");
  ASSERT_NE(post, nullptr);
  entity& body = *crawler->owner;
  look({13.5f, 3.0f, -3.5f}, {21.0f, 1.5f, 2.0f});
  for (int n = 0; n < 30; ++n) step();

  const vector3d beside = post->get_abs_position() + vector3d(0.8f, 0, -0.8f);
  ASSERT_TRUE(crawler->goto_point(vector3d(beside.x, 4.7f, beside.z), 0.5f, false, false, false));
  // On the far wall, a third of the way up.
  int n = 0;
  for (; n < 60 * 30 && !(body.get_abs_po()->get_y_facing().x < -0.99f && body.get_abs_position().y > 1.5f); ++n) {
    step();
  }
  ASSERT_LT(n, 60 * 30) << "never climbed the far wall";
  EXPECT_TRUE(frame_matches_golden("crawl_climb.png", camera.get()));

  for (n = 0; n < 60 * 30 && crawler->loco->moving; ++n) step();
  ASSERT_FALSE(crawler->loco->moving);
  ASSERT_TRUE(crawler->goto_point(vector3d(beside.x - 0.4f, -0.2f, beside.z - 0.8f), 0.5f, false, false, false));
  // Halfway down its line.
  const float from = body.get_abs_position().y;
  for (n = 0; n < 60 * 10 && body.get_abs_position().y > from - 2.5f; ++n) step();
  ASSERT_LT(n, 60 * 10) << "never zipped down";
  ASSERT_TRUE(crawl().current_command_is_zip());
  EXPECT_EQ(static_cast<zip_command*>(crawl().commands.front())->action->phase, zip_action::FLYING);
  EXPECT_TRUE(frame_matches_golden("crawl_zip.png", camera.get()));
}

}  // namespace
}  // namespace zv
