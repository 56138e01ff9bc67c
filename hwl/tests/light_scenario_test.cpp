// The sample level's lights, run headless at the locked frame rate on the real renderer: the hall's
// lamp (a light node of an entity file), the west room's light (a "light" block of the scene file)
// and the east room's neolight, which test code fades in by walking the placeholder hero into the
// east room and out again by walking him back; the hall's lens flare shines through the screen
// centre. The frames of the neolight and the flare are kept as golden pictures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "entity/kinds/conglomerate.h"
#include "hwl/graphics/gfx_api.h"
#include "hwl/tests/gl_sample_level_fixture.h"
#include "visual/light/lensflare.h"
#include "visual/light/light.h"
#include "visual/light/light_set.h"
#include "visual/light/neolight.h"
#include "visual/material.h"
#include "tools/anmx/hero.h"
#include "world/dynamics/world_dynamics_system.h"
#include "world/terrain/region.h"
#include "world/terrain/terrain.h"

namespace zv {
namespace {

class LightScenario : public testing_support::gl_sample_level_test {
protected:
  LightScenario() : gl_sample_level_test(false) {
    hero = world->heroes[0];
    camera = std::make_unique<entity>(entity_id("LIGHT_CAM"), entity_flavor::ENTITY, 0u);
    for (int n = 0; n < 600 && check_stage() < 4; ++n) step();
  }
  ~LightScenario() override { camera.reset(); }

  // One world frame, drawn from the test's camera so the rooms it sees stay active.
  void step() {
    world->frame_advance(dt);
    platform_advance_game_clock(dt);
    draw();
  }
  void draw() {
    const visual_services& vs = get_visual_services();
    vs.camera_view(camera.get(), 0);
    gfxListInit();
    gfxListBeginScene();
    vs.set_viewport(0.5f, 0.5f, 0.05f, 1.0f);
    world->render(camera.get(), 0);
    gfxListEndScene();
    gfxListSend(true);
  }
  // The red of each point light a frame drawn now adds at the east neolight's place (the
  // renderer's own entry, counted on the way).
  // The red of the frame drawn now, over all its pixels.
  double red_in_frame() {
    draw();
    uint32_t w = 0, h = 0;
    node_vector<uint8_t> px;
    if (!device.read_back_buffer(px, w, h)) return -1.0;
    double red = 0.0;
    for (size_t i = 0; i < px.size(); i += 4) red += px[i];
    return red;
  }
  std::vector<float> neon_lights() {
    static const gfx_api* real = nullptr;
    static std::vector<float>* reds = nullptr;
    std::vector<float> seen;
    real = gfx_installed_api();
    reds = &seen;
    gfx_api counting = *real;
    counting.list_add_point_light = [](uint32_t type, uint32_t mask, const gfxVec4& p, float n, float f, const float* c) {
      if (p.x == 4.6f && p.y == 0.8f && p.z == 5.9f) reds->push_back(c[0]);
      real->list_add_point_light(type, mask, p, n, f, c);
    };
    gfx_install_api(&counting);
    draw();
    gfx_install_api(real);
    return seen;
  }
  void look(const vector3d& eye, const vector3d& target) { testing_support::look_from(*camera, eye, target); }
  // The hero standing at a point of the floor: his origin, at his pelvis, a floor offset above it.
  void move_hero(const vector3d& to) {
    hero->set_rel_position(to + vector3d(0.0f, tools::hero::floor_offset, 0.0f));
    hero->compute_sector(world->level_space, false);
  }
  region& room(const char* name) { return *world->level_terrain_data->find_region(pooled_string(name))->reg; }

  entity* hero = nullptr;
  std::unique_ptr<entity> camera;
};

TEST_F(LightScenario, the_hall_lamp_and_the_west_light_block_stand_in_their_rooms_lists) {
  ASSERT_EQ(check_stage(), 4);
  auto* lamp = dynamic_cast<light*>(named("HALL_LAMP"));
  ASSERT_NE(lamp, nullptr) << "the hall's lamp is a light node";
  EXPECT_FLOAT_EQ(lamp->get_light_near_range(), 2.0f);
  EXPECT_FLOAT_EQ(lamp->get_light_cutoff_range(), 12.0f);
  EXPECT_EQ(lamp->properties.categories, 0x3u);
  EXPECT_TRUE(room("HALL").lights.contains(lamp));
  auto* west = dynamic_cast<light*>(named("WEST_LAMP"));
  ASSERT_NE(west, nullptr) << "the west room's light is the scene file's light block";
  EXPECT_FLOAT_EQ(west->get_light_cutoff_range(), 12.0f);
  EXPECT_FLOAT_EQ(west->get_light_color().b, 1.0f);
  EXPECT_TRUE(room("WEST").lights.contains(west));
  // The hall's lamp reaches through both doors; the west light stays out of the east room.
  EXPECT_TRUE(room("WEST").lights.contains(lamp));
  EXPECT_TRUE(room("EAST").lights.contains(lamp));
  EXPECT_EQ(room("WEST").counted_lights, 2);
  EXPECT_FALSE(room("EAST").lights.contains(west));
  // Every lit character carries a light set whose ambient follows its room's.
  auto* walker = named("IDLER_WEST");
  ASSERT_NE(walker, nullptr);
  auto* lights = dynamic_cast<light_set*>(walker->get_light_set());
  ASSERT_NE(lights, nullptr);
  look({-6.0f, 1.6f, 0.0f}, {-10.0f, 0.8f, 4.5f});
  for (int n = 0; n < 30; ++n) step();
  EXPECT_NEAR(lights->ambient_color.r, room("WEST").ambient.r, 1e-4f);
}

TEST_F(LightScenario, the_east_neolight_fades_in_with_the_hero_in_its_room_and_out_when_he_leaves) {
  ASSERT_EQ(check_stage(), 4);
  auto* neon = dynamic_cast<neolight*>(named("EAST_NEON"));
  ASSERT_NE(neon, nullptr);
  EXPECT_FLOAT_EQ(neon->far_range, 10.0f);
  look({11.0f, 2.0f, -4.0f}, {8.0f, 0.5f, 2.0f});
  for (int n = 0; n < 10; ++n) step();
  EXPECT_EQ(neon->fade, 0.0f) << "the hero stands in the hall";
  EXPECT_EQ(neon_lights(), (std::vector<float>{0.0f, 0.0f})) << "drawn, but at fade 0";
  move_hero({9.0f, 0.0f, 0.0f});
  step();
  const double unlit = red_in_frame();
  for (int n = 0; n < 29; ++n) step();
  EXPECT_NEAR(neon->fade, 0.5f, 0.02f);
  for (int n = 0; n < 40; ++n) step();
  EXPECT_EQ(neon->fade, 1.0f);
  // Each draw adds a light for the level geometry and one for the objects, at full colour.
  EXPECT_EQ(neon_lights(), (std::vector<float>{1.0f, 1.0f}));
  // It stands behind the east room's idler as the camera sees him: the faces turned from the light
  // are the lit ones, and they face the camera.
  EXPECT_GT(red_in_frame(), unlit + 5000.0);
  EXPECT_TRUE(frame_matches_golden("east_room_neolight.png", camera.get()));
  move_hero({0.0f, 0.0f, 0.0f});
  for (int n = 0; n < 70; ++n) step();
  EXPECT_EQ(neon->fade, 0.0f);
}

TEST_F(LightScenario, the_hall_s_lens_flare_shines_through_the_screen_centre) {
  ASSERT_EQ(check_stage(), 4);
  auto* flare = dynamic_cast<lensflare*>(named("HALL_FLARE"));
  ASSERT_NE(flare, nullptr);
  EXPECT_EQ(flare->flare_count, 4);
  ASSERT_NE(flare->flares[1].mat, nullptr);
  EXPECT_NE(flare->flares[1].mat->get_layer0_texture(), nullptr) << "items\\tga\\flare_ring";
  // The flare stands up and to the left of the view's centre, so its row crosses the screen.
  look({1.5f, 1.4f, 3.0f}, {1.5f, 1.0f, -5.8f});
  for (int n = 0; n < 5; ++n) step();
  EXPECT_TRUE(frame_matches_golden("hall_lens_flare.png", camera.get()));
}

}  // namespace
}  // namespace zv
