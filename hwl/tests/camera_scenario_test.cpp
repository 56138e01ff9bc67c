// The sample level's cameras, run headless at the locked frame rate on the real renderer: test code
// claims the scripted camera, slides it to the hall's west doorway and orbits the hero, then starts
// the hall's cut-scene (M1sample\anims\cut1.snml, written by snmx_maker), which moves the hero and
// the scene camera; when it ends, the hero and the camera are handed back. The sound listener
// follows the scripted camera's microphone, a sky follows the hero, and three frames are kept as
// golden pictures.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ai/ai_interface.h"
#include "core/base/context_stack.h"
#include "core/config/startup_options.h"
#include "core/files/file_manager.h"
#include "core/testing/scoped_install.h"
#include "entity/base/body_part_table.h"
#include "entity/base/collision_bank.h"
#include "entity/base/entity.h"
#include "entity/base/entity_id.h"
#include "entity/base/frame_services.h"
#include "entity/entity_services.h"
#include "entity/kinds/conglomerate.h"
#include "core/signal/signal_manager.h"
#include "hwl/graphics/gfx_hooks.h"
#include "hwl/graphics/tests/gl_fixture.h"
#include "hwl/graphics/tests/golden_image.h"
#include "hwl/platform/platform_api.h"
#include "hwl/platform/testing/platform_double.h"
#include "hwl/sound/testing/aud_double.h"
#include "hwl/tests/gl_sample_level_fixture.h"
#include "hwl/tests/sample_level_services.h"
#include "items/items_services.h"
#include "script/script_library.h"
#include "script/script_object.h"
#include "script/vm_thread.h"
#include "visual/camera/cameras.h"
#include "visual/camera/mic_sky.h"
#include "visual/reps/visual_reps.h"
#include "visual/visual_services.h"
#include "world/dynamics/world_dynamics_system.h"

namespace zv {
namespace {

class CameraScenario : public testing_support::gl_sample_level_test {
protected:
  CameraScenario() : gl_sample_level_test(true) {
    hero = world->heroes[0];
    quillo = dynamic_cast<quillo_camera*>(world->quillo_cam);
    for (int n = 0; n < 600 && check_stage() < 4; ++n) frame();
  }
  // The world's frame, the scripted camera's step while it is on, the listener at its microphone.
  void frame() {
    world->frame_advance(dt);
    if (world->scripted_camera && quillo != nullptr) {
      quillo->valid = false;
      quillo->frame_advance(dt);
      get_items_services().update_listener(quillo->microphone.get());
    }
    platform_advance_game_clock(dt);
  }

  entity* hero = nullptr;
  quillo_camera* quillo = nullptr;
};

TEST_F(CameraScenario, the_scripted_camera_slides_orbits_and_hands_over_to_a_cut_scene) {
  ASSERT_NE(hero, nullptr);
  ASSERT_NE(quillo, nullptr) << "QUILLO_CAM is the scripted camera class";
  ASSERT_EQ(check_stage(), 4);
  // The claim: at 5; a release at 4 is ignored.
  world->set_quillo_camera(true, 5.0f);
  world->set_quillo_camera(false, 4.0f);
  ASSERT_TRUE(world->scripted_camera);
  quillo->sync_to(world->hero_cameras[0]);
  const vector3d hero_at = hero->get_abs_position();

  // Slide to the west doorway at speed 4, looking at the hero.
  const vector3d doorway(-3.5f, 1.6f, 0.0f);
  int calls = 0;
  bool arrived = false;
  while (!arrived && calls < 120) {
    arrived = quillo->camera_slide_to(doorway, hero_at + vector3d(0.0f, 0.5f, 0.0f), 0.0f, 4.0f);
    frame();
    ++calls;
  }
  EXPECT_TRUE(arrived);
  EXPECT_LE(calls, 40);
  EXPECT_LE((quillo->get_abs_position() - doorway).length(), 0.011f);
  EXPECT_LE((sound->listener - quillo->get_abs_position()).length(), 1e-4f) << "the listener is at the camera's mic";
  EXPECT_TRUE(frame_matches_golden("camera_doorway.png", quillo));

  // Orbit the hero a quarter turn, 3 out and a little up, keeping out of the walls.
  quillo->camera_set_collide_with_world(true);
  for (int i = 0; i <= 30; ++i) {
    quillo->camera_orbit(hero_at, 3.0f, 3.1415927f + 1.5707963f * static_cast<float>(i) / 30.0f, 0.3f);
    frame();
  }
  const vector3d orbit = quillo->get_abs_position() - hero_at;
  EXPECT_NEAR(std::sqrt(orbit.x * orbit.x + orbit.z * orbit.z), 3.0f, 0.05f);
  EXPECT_TRUE(frame_matches_golden("camera_orbit.png", quillo));

  // A sky follows the hero, keeping its height.
  sky dome(entity_id("SCENARIO_SKY"));
  dome.set_rel_position(vector3d(0.0f, 40.0f, 0.0f));
  dome.place_over(first_hero());
  EXPECT_NEAR(dome.get_abs_position().x, hero_at.x, 1e-4f);
  EXPECT_NEAR(dome.get_abs_position().z, hero_at.z, 1e-4f);
  EXPECT_EQ(dome.get_abs_position().y, 40.0f);

  // The cut-scene takes the hero and the scene camera, then hands them back.
  world->set_quillo_camera(false, 5.0f);
  world->load_scene_anim(pooled_string("M1sample\\anims\\cut1"));
  world->play_scene_anim(pooled_string("M1sample\\anims\\cut1"), scene_anim_mode::forward);
  ASSERT_NE(hero->get_anim(ANIM_SCENE), nullptr);
  ASSERT_NE(quillo->get_anim(ANIM_SCENE), nullptr);
  // The idlers of the rooms stand switched off through the AI core while the scene plays.
  int idlers = 0;
  for (entity* e : world->get_entities()) {
    if (e == nullptr || e->ai == nullptr || world->is_hero(e)) continue;
    ++idlers;
    EXPECT_GT(e->ai->get_disable_count(), 0) << e->id.get_name().c_str();
  }
  EXPECT_GT(idlers, 0);
  EXPECT_TRUE(quillo->get_flag20());
  EXPECT_NE(hero->flag_word2 & F2_IN_SCENE_ANIM, 0u);
  for (int n = 0; n < 60; ++n) frame();
  EXPECT_NEAR(quillo->get_abs_position().x, 0.0f, 0.1f) << "halfway across";
  EXPECT_NEAR(quillo->get_abs_position().y, 2.0f, 1e-3f);
  EXPECT_TRUE(frame_matches_golden("camera_cut_scene.png", quillo));
  for (int n = 0; n < 120 && !world->playing_scene_anims.empty(); ++n) frame();
  EXPECT_TRUE(world->playing_scene_anims.empty()) << "every participant handed back";
  EXPECT_EQ(hero->get_anim(ANIM_SCENE), nullptr);
  EXPECT_FALSE(quillo->get_flag20());
  for (entity* e : world->get_entities()) {
    if (e != nullptr && e->ai != nullptr && !world->is_hero(e)) {
      EXPECT_EQ(e->ai->get_disable_count(), 0) << "back on: " << e->id.get_name().c_str();
    }
  }
  EXPECT_EQ(hero->flag_word2 & F2_IN_SCENE_ANIM, 0u);
  EXPECT_GT((hero->get_abs_position() - hero_at).length(), 1.0f) << "the scene moved the hero";
}

}  // namespace
}  // namespace zv
