// The sample level's hit reactions on the real renderer, run headless at the locked frame rate: the
// frames of three checkpoints are kept as golden pictures. IDLER_HALL, blasted by area damage, in
// the air at the top of its throw towards the hall's south wall; the same guard lying where it came
// down, before it gets up; IDLER_EAST, shoved off the east room's platform, falling past its edge.
#include <gtest/gtest.h>

#include <string>

#include "ai/component/ai_component.h"
#include "ai/goals/ai_goal.h"
#include "entity/damage/damage_interface.h"
#include "entity/physics/physical_interface.h"
#include "hwl/tests/gl_sample_level_fixture.h"
#include "hwl/tests/sample_level_ai.h"
#include "world/dynamics/world_dynamics_system.h"

namespace zv {
namespace {

class SampleLevelGoalsFrames : public testing_support::gl_sample_level_camera_test {
protected:
  SampleLevelGoalsFrames() : gl_sample_level_camera_test(false, "GOALS_CAM") {}

  ai_component& ai_of(const char* name) { return testing_support::ai_of(named(name), name); }
  // Reads an "ai:" section's text into the AI through a file of this process's own beside the
  // level's AI files, removed once read.
  void read(ai_component& ai, const std::string& text) {
    testing_support::read_ai_text(*files, ai, "goals_frames_", text);
  }
  static std::string current(const ai_component& ai) { return testing_support::current_goal_of(ai); }
};

TEST_F(SampleLevelGoalsFrames, the_blasted_guard_at_the_top_of_its_throw_lying_down_and_the_shoved_guard_falling) {
  ai_component& hall = ai_of("IDLER_HALL");
  ai_component& east = ai_of("IDLER_EAST");
  read(hall, "goals: exploded: chunkend prone: chunkend chunkend chunkend");
  read(east, "goals: falling: chunkend death: chunkend chunkend chunkend");
  entity& thrown = *hall.owner;
  entity& shoved = *east.owner;
  create_damage_interface(thrown);
  create_damage_interface(shoved);
  shoved.damage.base()->hit_points.set(100);

  look({3.5f, 1.6f, -1.0f}, {2.0f, 1.0f, -5.5f});
  for (int n = 0; n < 20; ++n) step();
  ASSERT_EQ(current(hall), "IDLE");
  world->apply_radius_damage(thrown.get_abs_position() + vector3d(0.0f, 0.5f, 1.0f), 3.0f, 10.0f, false);
  physical_interface* p = get_physical_interface(thrown);
  ASSERT_NE(p, nullptr);
  // Up to the top of its throw.
  int n = 0;
  for (step(); p->velocity.y > 0.0f && n < 120; ++n) step();
  ASSERT_EQ(current(hall), "EXPLODED");
  EXPECT_GT(thrown.get_abs_position().y, 1.0f);
  EXPECT_TRUE(frame_matches_golden("goals_guard_thrown.png", camera.get()));

  for (n = 0; n < 240 && current(hall) != "PRONE"; ++n) step();
  for (int i = 0; i < 30; ++i) step();
  ASSERT_EQ(current(hall), "PRONE");
  EXPECT_NE(hall.flags & (0x4000 | 0x8000), 0u) << "lying";
  EXPECT_TRUE(frame_matches_golden("goals_guard_lying.png", camera.get()));

  look({5.0f, 3.0f, -4.5f}, {10.0f, 2.5f, 1.5f});
  shoved.set_rel_position(vector3d(10.0f, 4.5f, 0.0f));
  shoved.compute_sector(world->get_terrain(), false);
  for (int i = 0; i < 60; ++i) step();
  ASSERT_EQ(current(east), "IDLE");
  physical_interface* q = get_physical_interface(shoved);
  ASSERT_NE(q, nullptr);
  q->apply_force(vector3d(0.0f, 3.0f, 5.0f), true);
  // Past the platform's edge and halfway down.
  for (n = 0; n < 240 && !(shoved.get_abs_position().y < 2.5f && q->velocity.y < 0.0f); ++n) step();
  ASSERT_EQ(current(east), "FALLING");
  EXPECT_GT(shoved.get_abs_position().z, 1.0f) << "off the platform";
  EXPECT_TRUE(frame_matches_golden("goals_guard_falling.png", camera.get()));
}

}  // namespace
}  // namespace zv
