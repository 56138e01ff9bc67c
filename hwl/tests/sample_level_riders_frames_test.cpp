// The sample level's riders on the real renderer, run headless at the locked frame rate: the
// frames of three checkpoints are kept as golden pictures. The helicopter parked in the east room
// with its pilot on the seat; the brute in the west room lifting the civilian, both playing the
// lift; the helicopter hovering above the capsule hero placeholder in the hall, where the pilot's
// orders flew it along the level's route graph.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ai/actions/grapple_actions.h"
#include "ai/component/ai_component.h"
#include "ai/goals/ai_goal.h"
#include "ai/locomotion/locomotion.h"
#include "entity/kinds/conglomerate.h"
#include "hwl/tests/gl_sample_level_fixture.h"
#include "world/dynamics/world_dynamics_system.h"
#include "world/paths/path_graph.h"
#include "world/paths/path_route.h"

namespace zv {
namespace {

class SampleLevelRidersFrames : public testing_support::gl_sample_level_camera_test {
protected:
  SampleLevelRidersFrames() : gl_sample_level_camera_test(true, "RIDERS_CAM") {
    heli = ai_component::ai_of_entity(named("HELI"));
    pilot = ai_component::ai_of_entity(named("PILOT"));
    brute = ai_component::ai_of_entity(named("BRUTE"));
    civilian = ai_component::ai_of_entity(named("CIVILIAN"));
  }

  ai_component* heli = nullptr;
  ai_component* pilot = nullptr;
  ai_component* brute = nullptr;
  ai_component* civilian = nullptr;
};

TEST_F(SampleLevelRidersFrames, the_parked_helicopter_the_carried_civilian_and_the_hover_above_the_hero) {
  ASSERT_NE(heli, nullptr);
  ASSERT_NE(pilot, nullptr);
  ASSERT_NE(brute, nullptr);
  ASSERT_NE(civilian, nullptr);
  entity* hero = world->heroes[0];
  ASSERT_NE(hero, nullptr);

  look({10.5f, 1.8f, -1.0f}, {7.5f, 0.6f, -4.5f});
  for (int n = 0; n < 60; ++n) step();
  EXPECT_TRUE(frame_matches_golden("riders_heli_parked.png", camera.get()));

  look({-5.5f, 1.7f, -0.5f}, {-8.0f, 1.0f, -2.5f});
  auto* lift = grapple_pickup_action::cache::acquire(brute->current_goal);
  lift->set_partner(civilian);
  brute->current_goal->start_action(lift);
  for (int n = 0; n < 20; ++n) step();
  ASSERT_TRUE(civilian->is_held());
  EXPECT_TRUE(frame_matches_golden("riders_civilian_lifted.png", camera.get()));

  look({2.5f, 1.0f, 4.0f}, {0.0f, 1.8f, 0.0f});
  // Along the level's route graph through the east door, then above the hero.
  const vector3d hover_point = hero->get_abs_position() + vector3d(0, 2.05f, 0);
  path_route route;
  ASSERT_TRUE(world->aux_fly_path->route_between_points(heli->owner->get_abs_position(), hover_point, route));
  std::vector<vector3d> stops;
  for (const path_node* node : route.nodes) stops.push_back(node->position);
  stops.push_back(hover_point);
  for (size_t i = 0; i < stops.size(); ++i) {
    ASSERT_TRUE(pilot->goto_point(stops[i], i + 1 < stops.size() ? 0.5f : 0.2f, false, false, false));
    for (int n = 0; n < 60 * 10 && heli->loco->moving; ++n) step();
    ASSERT_FALSE(heli->loco->moving) << "stop " << i;
  }
  for (int n = 0; n < 60; ++n) step();
  EXPECT_TRUE(frame_matches_golden("riders_heli_hovering.png", camera.get()));
}

}  // namespace
}  // namespace zv
