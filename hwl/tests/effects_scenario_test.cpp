// The sample level's effects, run headless at the locked frame rate on the real renderer: the hall's
// spark generator (fx\sparks.ent and its four-frame texture, written by sample_effects) is shown
// and its sparks fall and bounce on the hall floor; the hero, moved by the test's code, walks
// through the beam across the east doorway while a looping width effect runs on it, and a function
// callback counts beam::ENTER and beam::LEAVE; the beam stops at the hero while it is inside. A
// frame of sparks and beam is kept as a golden picture. Then the generator is hidden and its
// particle memory is freed once its sparks have died.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "core/signal/signal.h"
#include "core/signal/signaller.h"
#include "entity/base/entity.h"
#include "entity/base/entity_id.h"
#include "entity/kinds/conglomerate.h"
#include "hwl/graphics/gfx_api.h"
#include "hwl/platform/platform_api.h"
#include "hwl/tests/gl_sample_level_fixture.h"
#include "visual/effects/beam.h"
#include "visual/effects/particles.h"
#include "visual/visual_services.h"
#include "tools/anmx/hero.h"
#include "world/dynamics/world_dynamics_system.h"

namespace zv {
namespace {

struct crossings {
  int enter = 0, leave = 0;
};

class EffectsScenario : public testing_support::gl_sample_level_test {
protected:
  EffectsScenario() : gl_sample_level_test(false) {
    for (int n = 0; n < 600 && check_stage() < 4; ++n) frame();
    hero = world->heroes[0];
    sparks = dynamic_cast<particle_generator*>(named("SPARKS_HALL"));
    door_beam = dynamic_cast<beam*>(named("BEAM_EAST_DOOR"));
    po placed;
    placed.set_position(vector3d(1.0f, 1.5f, 3.0f));
    placed.look_at(vector3d(3.0f, 1.2f, -2.0f));
    camera.set_rel_po(placed);
  }
  // The world's frame and the render that marks what is drawn (a generator advances while drawn).
  void frame() {
    world->frame_advance(dt);
    platform_advance_game_clock(dt);
    const visual_services& vs = get_visual_services();
    vs.camera_view(&camera, 0);
    gfxListInit();
    gfxListBeginScene();
    vs.set_viewport(0.5f, 0.5f, 0.05f, 1.0f);
    vs.set_xform(0, matrix4x4());
    world->render(&camera, 0);
    gfxListEndScene();
    gfxListSend(true);
  }
  // The hero standing at a point of the floor: his origin, at his pelvis, a floor offset above it.
  void place_hero(const vector3d& at) {
    hero->set_rel_position(at + vector3d(0.0f, tools::hero::floor_offset, 0.0f));
    hero->compute_sector(world->level_space, false);
  }
  float lowest_spark() const {
    float low = 1e9f;
    for (int i = sparks->tail; i != sparks->head; i = (i + 1) % sparks->params->max_particles) {
      if (sparks->particles[i].remaining > 0.0f) low = std::min(low, sparks->particles[i].position.y);
    }
    return low;
  }

  entity* hero = nullptr;
  particle_generator* sparks = nullptr;
  beam* door_beam = nullptr;
  entity camera{entity_id("EFFECTS_CAM"), entity_flavor::CAMERA, uint32_t{0}};
};

TEST_F(EffectsScenario, sparks_bounce_the_hero_crosses_the_beam_and_the_sparks_are_freed) {
  ASSERT_NE(hero, nullptr);
  ASSERT_NE(sparks, nullptr) << "SPARKS_HALL is a particle generator";
  ASSERT_NE(door_beam, nullptr) << "BEAM_EAST_DOOR is a beam";
  EXPECT_FALSE(sparks->is_visible());
  EXPECT_EQ(sparks->particles, nullptr) << "hidden since the load: no particle memory";
  EXPECT_FALSE(door_beam->is_visible()) << "status 4 hides it until the test shows it";
  EXPECT_EQ(sparks->params->flags & particle_params::FRAME_TABLE, particle_params::FRAME_TABLE)
      << "the four-frame spark texture";

  // The sparks: shown, they fall under their force and stay above the floor, bouncing off it.
  sparks->set_visible(true);
  float lowest = 1e9f;
  for (int n = 0; n < 90; ++n) {
    frame();
    if (sparks->particles != nullptr && sparks->live_count() > 0) lowest = std::min(lowest, lowest_spark());
  }
  ASSERT_NE(sparks->particles, nullptr);
  EXPECT_TRUE(particle_generators().contains(sparks));
  EXPECT_GT(sparks->live_count(), 20);
  EXPECT_LT(lowest, 0.3f) << "the sparks reach the floor";
  EXPECT_GE(lowest, -0.01f) << "and do not fall through it";

  // The beam: shown, its width looping from 0.02 to 0.075 each second (as a level script starts it).
  door_beam->set_visible(true);
  door_beam->add_width_effect(0.02f, 0.075f, 1.0f, 0.0f, 0.0f, false);
  crossings seen;
  door_beam->get_signal(beam::ENTER)->add_callback([](signaller*, void* p) { ++static_cast<crossings*>(p)->enter; },
                                                    &seen, false);
  door_beam->get_signal(beam::LEAVE)->add_callback([](signaller*, void* p) { ++static_cast<crossings*>(p)->leave; },
                                                    &seen, false);
  // The hero walks from the hall through the east doorway into the east room, 4 units in 2 s.
  float min_width = 1.0f, max_width = 0.0f, shortest = 10.0f;
  for (int n = 0; n <= 120; ++n) {
    place_hero(vector3d(2.0f + 4.0f * static_cast<float>(n) / 120.0f, 0.0f, 0.0f));
    frame();
    min_width = std::min(min_width, door_beam->thickness);
    max_width = std::max(max_width, door_beam->thickness);
    if ((door_beam->beam_flags & beam::HERO_INSIDE) != 0) shortest = std::min(shortest, door_beam->length);
    if (n == 60) {
      ASSERT_NE(door_beam->beam_flags & beam::HERO_INSIDE, 0u) << "the hero stands in the doorway";
      EXPECT_TRUE(frame_matches_golden("effects_sparks_and_beam.png", &camera));
    }
  }
  EXPECT_EQ(seen.enter, 1);
  EXPECT_EQ(seen.leave, 1);
  EXPECT_LT(shortest, 1.4f) << "the beam stops at the hero, short of the doorway's middle";
  EXPECT_NEAR(door_beam->length, 2.8f, 1e-3f) << "the hero gone, the full length again";
  EXPECT_NEAR(min_width, 0.02f, 0.002f);
  EXPECT_NEAR(max_width, 0.075f, 0.002f);

  // Hidden, the generator emits no more; once the last spark has died its memory is freed.
  sparks->set_visible(false);
  for (int n = 0; n < 180 && sparks->particles != nullptr; ++n) frame();
  EXPECT_EQ(sparks->particles, nullptr);
  EXPECT_FALSE(particle_generators().contains(sparks));
}

}  // namespace
}  // namespace zv
