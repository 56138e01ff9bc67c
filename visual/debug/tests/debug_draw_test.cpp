// Debug drawing: the geometry assembled and dropped, the text drawn only with SHOW_DEBUG_TEXT, line
// by line in front of the hero and the camera.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/config/startup_options.h"
#include "core/testing/scoped_install.h"
#include "entity/base/entity.h"
#include "entity/base/entity_id.h"
#include "hwl/graphics/testing/gfx_recorder.h"
#include "visual/debug/debug_draw.h"
#include "visual/view/geometry_manager.h"
#include "world/dynamics/world_dynamics_system.h"

namespace zv {
namespace {

class DebugDraw : public ::testing::Test {
protected:
  DebugDraw() {
    gfx.install();
    world = std::make_unique<world_dynamics_system>();
    world->heroes[0] = &hero;
    gm.set_viewport(320.0f, 240.0f, 0.0f, 1.0f);
    gm.update_projection_at_start();
    gm.set_view(vector3d(0.0f, 0.0f, 0.0f), vector3d(0.0f, 0.0f, 1.0f), vector3d(0.0f, 1.0f, 0.0f));
  }
  ~DebugDraw() override { world->heroes[0] = nullptr; }
  std::vector<std::string> strings() const { return gfx.strings; }

  testing_support::scoped_instance<entity_registry> registry;
  testing_support::scoped_instance<startup_options> options{startup_options::defaults_only{}};
  gfx_recorder gfx;
  std::unique_ptr<world_dynamics_system> world;
  geometry_manager gm;
  entity hero{entity_id("HERO"), entity_flavor::ENTITY, 0u};
};

TEST_F(DebugDraw, triangles_and_quads_are_assembled_with_their_index_counts_and_reset_the_world_matrix) {
  matrix4x4 moved;
  moved.m[12] = 5.0f;
  gm.set_xform(geometry_manager::WORLD, moved);
  const vector3d a(0, 0, 0), b(1, 0, 0), c(0, 1, 0), d(1, 1, 0);
  EXPECT_EQ(debug_draw_triangle(a, b, c, 0xff00ff00u, false), 3);
  EXPECT_EQ(gm.get_xform(geometry_manager::WORLD).m[12], 0.0f);
  EXPECT_EQ(debug_draw_triangle(a, b, c, 0xff00ff00u, true), 6);
  ASSERT_EQ(debug_last_vertices().size(), 3u);
  EXPECT_FLOAT_EQ(debug_last_vertices()[1].v, 0.86f);
  EXPECT_EQ(debug_draw_quad(a, b, c, d, 1u, false), 6);
  EXPECT_EQ(debug_draw_quad(a, b, c, d, 1u, true), 12);
  ASSERT_EQ(debug_last_vertices().size(), 4u);
  EXPECT_EQ(debug_last_vertices()[3].u, 1.0f);
}

TEST_F(DebugDraw, a_line_is_a_quad_turned_toward_the_hero_of_its_width) {
  hero.set_rel_position(vector3d(0.0f, 0.0f, -10.0f));
  debug_draw_line(vector3d(-1.0f, 0.0f, 0.0f), vector3d(1.0f, 0.0f, 0.0f), 0xffffffffu, 0.2f);
  ASSERT_EQ(debug_last_vertices().size(), 4u);
  const vector3d side = debug_last_vertices()[1].position - debug_last_vertices()[0].position;
  EXPECT_NEAR(side.length(), 0.2f, 1e-6f);
  EXPECT_NEAR(std::fabs(side.y), 0.2f, 1e-6f) << "across the view from the hero";
  struct row {
    const char* what;
    vector3d from, to;
  } nothing[] = {{"a zero segment", {2, 2, 2}, {2, 2, 2}}, {"pointing at the hero", {0, 0, -5}, {0, 0, 5}}};
  for (const row& r : nothing) {
    debug_draw_triangle(vector3d(0, 0, 0), vector3d(1, 0, 0), vector3d(0, 1, 0), 7u, false);
    debug_draw_line(r.from, r.to, 1u, 0.1f);
    EXPECT_EQ(debug_last_vertices()[0].color, 7u) << r.what << " draws nothing";
  }
  world->heroes[0] = nullptr;
  debug_draw_line(vector3d(-1.0f, 3.0f, 0.0f), vector3d(1.0f, 3.0f, 0.0f), 9u, 0.1f);
  EXPECT_EQ(debug_last_vertices()[0].color, 7u) << "no hero: nothing";
}

TEST_F(DebugDraw, a_cube_of_radius_root_3_is_the_box_from_minus_one_to_one) {
  hero.set_rel_position(vector3d(0.0f, 50.0f, -30.0f));
  debug_draw_cube(vector3d(0.0f, 0.0f, 0.0f), std::sqrt(3.0f), 1u, 0.01f);
  // The last of the 12 edges is the vertical one at (-1, *, 1).
  const auto v = debug_last_vertices();
  ASSERT_EQ(v.size(), 4u);
  const vector3d mid = (v[0].position + v[1].position) * 0.5f;
  EXPECT_NEAR(mid.x, -1.0f, 1e-4f);
  EXPECT_NEAR(mid.y, -1.0f, 1e-4f);
  EXPECT_NEAR(mid.z, 1.0f, 1e-4f);
}

TEST_F(DebugDraw, text_draws_only_with_show_debug_text_one_line_height_apart) {
  options->flags[startup_flag::SHOW_DEBUG_TEXT] = false;
  debug_print_3d(vector3d(0.0f, 0.0f, 10.0f), 0xffffffffu, "%s", "hidden");
  const int32_t at[2] = {10, 20};
  debug_draw_text(pooled_string("hidden"), at, color32(255, 255, 255, 255), 0, 1.0f);
  EXPECT_TRUE(strings().empty());
  options->flags[startup_flag::SHOW_DEBUG_TEXT] = true;
  gfx.calls.clear();
  debug_print_3d(vector3d(0.0f, 0.0f, 10.0f), 0xff0000ffu, "first %d\nsecond", 1);
  EXPECT_EQ(strings(), (std::vector<std::string>{"first 1", "second"}));
  std::vector<std::string> placed;
  for (const std::string& c : gfx.calls)
    if (c.rfind("gfxListAddString(", 0) == 0) placed.push_back(c);
  ASSERT_EQ(placed.size(), 2u);
  EXPECT_NE(std::find(gfx.calls.begin(), gfx.calls.end(), "gfxSetFont(0)"), gfx.calls.end());
  // Behind the hero, at the hero, or behind the camera: nothing.
  gfx.strings.clear();
  for (const vector3d& p : {vector3d(0.0f, 0.0f, -10.0f), vector3d(0.0f, 0.0f, 0.0f)}) {
    debug_print_3d(p, 1u, "x");
  }
  EXPECT_TRUE(strings().empty());
  // A text over the limit is cut at 2047 characters: 20 lines of 99 and a line feed, then 47.
  std::string longer;
  for (int i = 0; i < 30; ++i) longer += std::string(99, 'a') + "\n";
  debug_print_3d(vector3d(0.0f, 0.0f, 10.0f), 1u, "%s", longer.c_str());
  ASSERT_EQ(strings().size(), 21u);
  EXPECT_EQ(strings()[19].size(), 99u);
  EXPECT_EQ(strings()[20], std::string(47, 'a'));
}

TEST_F(DebugDraw, the_point_list_holds_32_and_the_marker_spins_at_180_a_second) {
  debug_clear_points();
  for (int i = 0; i < 40; ++i) debug_add_point(1, 2, 3, 4);
  EXPECT_EQ(debug_point_count(), 32);
  debug_clear_points();
  EXPECT_EQ(debug_point_count(), 0);
  debug_marker_spin(1.5f);
  EXPECT_FLOAT_EQ(debug_marker_angle(), 270.0f);
  debug_marker_spin(1.0f);
  EXPECT_FLOAT_EQ(debug_marker_angle(), 90.0f);
}

}  // namespace
}  // namespace zv
