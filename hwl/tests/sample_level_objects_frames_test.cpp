// The sample level's grenade and searchlight on the real renderer, run at the locked frame rate
// with the item kinds and effects installed. A WALKER thrower in the hall throws the timed grenade
// with the AI's throw action; the frame of its blast (the blast effect at the grenade, beside the
// hall's alarm and the volatile barrel it sets off) is kept as a golden picture, and the blast
// effect goes once its lifetime is over, the thrown item being aged in the hand. The searchlight of
// its entity file, high in the east room, sweeps the room's west wall with the level meshes as its
// scan surfaces: one frame of the sweeping beam and one of the beam locked red on the hero are
// kept as golden pictures.
#include <gtest/gtest.h>

#include "ai/actions/item_actions.h"
#include "core/base/random.h"
#include "core/signal/signal.h"
#include "hwl/tests/gl_sample_level_fixture.h"
#include "hwl/tests/sample_level_items.h"
#include "items/carried_item.h"
#include "items/level_objects/scanner.h"
#include "items/thrown/grenade.h"
#include "items/thrown/thrown_item.h"
#include "tools/entity/sample_items.h"
#include "world/terrain/region.h"
#include "world/terrain/terrain.h"

namespace zv {
namespace {

namespace sample = tools::sample_items;

void count(signaller*, void* raised) { ++*static_cast<int*>(raised); }

class SampleLevelObjectsFrames : private testing_support::installed_items,
                                 public testing_support::gl_sample_level_camera_test {
protected:
  SampleLevelObjectsFrames() : gl_sample_level_camera_test(false, "OBJECTS_CAM") { zv_srand(1); }

  // A world frame and the clocks the level script's delays read, drawn from the test's camera
  // when asked.
  void frame(bool drawn) {
    world->frame_advance(dt);
    platform.advance_seconds(dt);
    platform_advance_game_clock(dt);
    if (drawn) draw_frame(camera.get());
  }
  void put(entity* e, const vector3d& p) {
    e->set_rel_position(p);
    e->compute_sector(world->get_terrain(), false);
  }
};

TEST_F(SampleLevelObjectsFrames, the_grenade_goes_off_by_the_west_door_with_its_blast_showing_for_its_lifetime) {
  entity* hero = named("HERO");
  ASSERT_NE(hero, nullptr);
  put(hero, vector3d(9.0f, hero->get_abs_position().y, 0.0f));
  if (level_region_entry* hall = world->get_terrain()->find_region_entry(vector3d(0.0f, 1.0f, 0.0f))) {
    static_cast<region*>(hall->get_region())->set_active(true);
  }
  // The level settles (the crates come to rest, the level script's slow motion is over).
  for (int n = 0; n < 60 * 4; ++n) frame(false);

  level_terrain* rooms = world->get_terrain();
  ai_component* thrower = testing_support::post_gunner("THROWER", vector3d(-3.4f, 0.0f, 5.5f));
  ASSERT_NE(thrower, nullptr);
  auto* frag = dynamic_cast<thrown_item*>(
      testing_support::place_from_file(sample::grenade, "THROWER_GRENADE", thrower->owner->get_abs_position(), rooms));
  auto* barrel_charge = dynamic_cast<thrown_item*>(
      testing_support::place_from_file(sample::barrel, "BARREL_CHARGE", vector3d(-70.0f, 0.0f, -28.0f), rooms));
  ASSERT_NE(frag, nullptr);
  ASSERT_NE(barrel_charge, nullptr);
  thrower->owner->add_item(frag);
  if (carried_item* c = as_carried_item(frag)) c->set_count(1);
  // The barrel: a charge of its own standing still by the door, its item out of sight in the yard's
  // far corner.
  ASSERT_NE(barrel_charge->launch(vector3d(0.0f, 0.0f, 1.0f), 0.0f, true, vector3d(-3.0f, 0.3f, 2.5f)), nullptr);
  const vector3d aim(-3.4f, 0.0f, 0.6f);
  thrower->goals.push_back(new testing_support::item_drill_goal(thrower, {[frag, aim](ai_component& ai) -> ai_action* {
                                                                  ai.face_point(aim, 10.0f);
                                                                  auto* a = item_throw_action::cache::acquire(ai.goals.back());
                                                                  a->init_at_point(frag, aim);
                                                                  return a;
                                                                }}));
  int detonated = 0, barrel_went = 0;
  frag->get_signal(item::DETONATE)->add_callback(&count, &detonated, false);
  barrel_charge->get_signal(item::DETONATE)->add_callback(&count, &barrel_went, false);

  // From the hall's middle, looking at the floor by the west door.
  look({0.5f, 1.8f, -2.0f}, {-3.2f, 0.4f, 1.2f});
  int since_blast = -1, longest_showing = 0;
  for (int n = 0; n < 60 * 6 && since_blast < 90; ++n) {
    frame(true);
    if (detonated == 0) continue;
    ++since_blast;
    const int showing = testing_support::effects_showing(frag->explode_effect);
    if (showing > 0) longest_showing = since_blast + 1;
    if (since_blast == 0) {
      EXPECT_EQ(showing, 1) << "the blast spawned with the detonation";
      EXPECT_EQ(barrel_went, 1) << "the barrel set off in the same blast";
      EXPECT_TRUE(frame_matches_golden("objects_grenade_blast.png", camera.get()));
    }
  }
  ASSERT_EQ(detonated, 1);
  EXPECT_LT((frag->detonate_position - aim).length(), 2.5f) << "on the floor by the door";
  EXPECT_NEAR(static_cast<float>(longest_showing) * dt, sample::explosion_lifetime, 2.0f * dt)
      << "the blast goes when its lifetime is over";
  EXPECT_EQ(testing_support::effects_showing(frag->explode_effect), 0);
}

TEST_F(SampleLevelObjectsFrames, the_searchlight_sweeps_the_east_rooms_west_wall_and_locks_red_on_the_hero) {
  entity* hero = named("HERO");
  ASSERT_NE(hero, nullptr);
  const float floor_y = hero->get_abs_position().y;
  // In the hall, behind the wall north of the door.
  put(hero, vector3d(2.0f, floor_y, 4.0f));
  scanner* light = testing_support::place_searchlight(
      "SEARCHLIGHT_EAST", vector3d(11.0f, 2.0f, 0.0f), "scanner lookat 4 2 0 sweep 90 speed 90 chunkend", world->get_terrain());
  ASSERT_NE(light, nullptr);
  int entered = 0;
  light->get_signal(scanner::ENTER)->add_callback(&count, &entered, false);

  // From the east room's south-east corner, facing the wall; the beam a third of the way along
  // its swing.
  look({10.5f, 3.0f, -5.5f}, {4.0f, 1.5f, 0.5f});
  for (int n = 0; n < 20; ++n) {
    put(hero, vector3d(2.0f, floor_y, 4.0f));
    frame(true);
  }
  EXPECT_FALSE(light->surfaces.empty()) << "the level meshes gathered";
  EXPECT_FALSE(light->get_segments().empty()) << "the footprint on the room's surfaces";
  EXPECT_EQ(entered, 0) << "nothing while he stands behind the wall";
  EXPECT_TRUE(frame_matches_golden("objects_searchlight_sweeping.png", camera.get()));

  // Into the east room, in front of the wall and within the sweep.
  int locked_at = -1;
  for (int n = 0; n < 3 * 60 && locked_at < 0; ++n) {
    put(hero, vector3d(7.0f, floor_y, 2.0f));
    frame(true);
    if (light->locked) locked_at = n;
  }
  ASSERT_GE(locked_at, 0) << "the beam finds him";
  for (int n = 0; n < 10; ++n) {
    put(hero, vector3d(7.0f, floor_y, 2.0f));
    frame(true);
  }
  EXPECT_EQ(entered, 1);
  EXPECT_TRUE(light->locked);
  EXPECT_TRUE(frame_matches_golden("objects_searchlight_locked.png", camera.get()));
}

}  // namespace
}  // namespace zv
