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
#include "visual/visual_services.h"
#include "world/collision/capsule_colgeom.h"
#include "world/collision/colgeom.h"
#include "world/dynamics/world_dynamics_system.h"

namespace zv {
namespace {

// What the debug line renderer is handed, one entry per triangle or quad.
struct handed {
  std::vector<debug_vertex> vertices;
  int index_count;
};
std::vector<handed> handed_over;
// Copies the vertices, because the span points at an array local to the draw call and is gone once
// that returns.
void record_handed(std::span<const debug_vertex> v, int index_count) {
  handed_over.push_back({{v.begin(), v.end()}, index_count});
}

// A shape of a kind the trail knows only by its centre and enclosing radius.
class ball_shape : public colgeom {
public:
  ball_shape(const vector3d& c, float r) : colgeom(nullptr), centre(c), radius(r) {}
  colgeom* clone(entity*) const override { return nullptr; }
  // The trail does not ask for support points; this only satisfies the interface.
  void support_point(vector3d& out, const vector3d&) override { out = centre; }
  // Must match neither CAPSULE nor MESH, so that debug_trail_add takes its radius branch.
  int get_type() const override { return 7; }
  float get_radius() const override { return radius; }
  vector3d get_center() const override { return centre; }
  vector3d centre;
  float radius;
};

// The tool marker as the world holds it, telling how it was drawn.
class marker_probe : public entity {
public:
  // The id has to equal tool_marker_name, the name by which debug_draw_tool_marker looks the
  // entity up.
  marker_probe() : entity(entity_id("TOOL_MARKER"), entity_flavor::ENTITY, 0u) {}
  void render(render_context*, int, float) override {
    ++draws;
    // Taken during the draw, because the marker is hidden again before debug_draw_tool_marker
    // returns.
    visible_when_drawn = is_visible();
    placed = *get_abs_po();
  }
  int draws = 0;
  bool visible_when_drawn = false;
  po placed;
};

// Gives each test a world with one hero and a camera that both start at the origin looking along
// +z, so a point at (0, 0, 10) is in front of both. The debug state itself is module-wide and
// outlives the fixture, so tests that change it must put it back.
class DebugDraw : public ::testing::Test {
protected:
  DebugDraw() {
    gfx.install();
    world = std::make_unique<world_dynamics_system>();
    // The hero that lines and 3D text are measured against; tests set this slot to null to check
    // the case without one.
    world->heroes[0] = &hero;
    gm.set_viewport(320.0f, 240.0f, 0.0f, 1.0f);
    gm.update_projection_at_start();
    gm.set_view(vector3d(0.0f, 0.0f, 0.0f), vector3d(0.0f, 0.0f, 1.0f), vector3d(0.0f, 1.0f, 0.0f));
  }
  ~DebugDraw() override {
    // The hero member is declared after the world and so destroyed before it; clearing the slot
    // keeps the world from holding a pointer to a dead entity.
    world->heroes[0] = nullptr;
    // The renderer and the recorded list are globals, so without this the next test would start
    // with this one's recorder and entries.
    set_debug_line_renderer(nullptr);
    handed_over.clear();
  }
  std::vector<std::string> strings() const { return gfx.strings; }

  // Declared first so that it is built before the hero entity and destroyed after it.
  testing_support::scoped_instance<entity_registry> registry;
  testing_support::scoped_instance<startup_options> options{startup_options::defaults_only{}};
  gfx_recorder gfx;
  std::unique_ptr<world_dynamics_system> world;
  geometry_manager gm;
  entity hero{entity_id("HERO"), entity_flavor::ENTITY, 0u};
};

TEST_F(DebugDraw, triangles_and_quads_are_assembled_with_their_index_counts_and_reset_the_world_matrix) {
  matrix4x4 moved;
  // A translation that is not 0, so that reading 0 after the draw proves the matrix was reset.
  moved.m[12] = 5.0f;
  gm.set_xform(geometry_manager::WORLD, moved);
  const vector3d a(0, 0, 0), b(1, 0, 0), c(0, 1, 0), d(1, 1, 0);
  EXPECT_EQ(debug_draw_triangle(a, b, c, 0xff00ff00u, false), 3);
  EXPECT_EQ(gm.get_xform(geometry_manager::WORLD).m[12], 0.0f);
  EXPECT_EQ(debug_draw_triangle(a, b, c, 0xff00ff00u, true), 6);
  // Still three vertices after the two-sided draw: only the index count doubles.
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
  // Vertices 0 and 1 are the two sides of the line's start, so their difference is the full width
  // and not half of it.
  const vector3d side = debug_last_vertices()[1].position - debug_last_vertices()[0].position;
  EXPECT_NEAR(side.length(), 0.2f, 1e-6f);
  EXPECT_NEAR(std::fabs(side.y), 0.2f, 1e-6f) << "across the view from the hero";
  struct row {
    const char* what;
    // In the second row the line runs along z and the hero sits on that same axis at z = -10, so
    // the cross product is zero.
    vector3d from, to;
  } nothing[] = {{"a zero segment", {2, 2, 2}, {2, 2, 2}}, {"pointing at the hero", {0, 0, -5}, {0, 0, 5}}};
  for (const row& r : nothing) {
    // Leaves color 7 as the last shape. If the line that follows draws anything, its color 1
    // replaces it.
    debug_draw_triangle(vector3d(0, 0, 0), vector3d(1, 0, 0), vector3d(0, 1, 0), 7u, false);
    debug_draw_line(r.from, r.to, 1u, 0.1f);
    EXPECT_EQ(debug_last_vertices()[0].color, 7u) << r.what << " draws nothing";
  }
  // The last shape still has color 7 from the loop, so a line drawn without a hero would show up
  // as 9.
  world->heroes[0] = nullptr;
  debug_draw_line(vector3d(-1.0f, 3.0f, 0.0f), vector3d(1.0f, 3.0f, 0.0f), 9u, 0.1f);
  EXPECT_EQ(debug_last_vertices()[0].color, 7u) << "no hero: nothing";
}

TEST_F(DebugDraw, a_cube_of_radius_root_3_is_the_box_from_minus_one_to_one) {
  // High up and behind the box, so that no edge points at the hero; such an edge would be skipped
  // and the last shape would be a different one.
  hero.set_rel_position(vector3d(0.0f, 50.0f, -30.0f));
  debug_draw_cube(vector3d(0.0f, 0.0f, 0.0f), std::sqrt(3.0f), 1u, 0.01f);
  // The last of the 12 edges is the vertical one at (-1, *, 1).
  const auto v = debug_last_vertices();
  ASSERT_EQ(v.size(), 4u);
  // Vertices 0 and 1 straddle the edge's start, so their midpoint is the corner itself, whatever
  // the line width.
  const vector3d mid = (v[0].position + v[1].position) * 0.5f;
  EXPECT_NEAR(mid.x, -1.0f, 1e-4f);
  EXPECT_NEAR(mid.y, -1.0f, 1e-4f);
  EXPECT_NEAR(mid.z, 1.0f, 1e-4f);
}

TEST_F(DebugDraw, text_draws_only_with_show_debug_text_one_line_height_apart) {
  // With the flag off, both ways of drawing text are tried and neither may reach the renderer.
  options->flags[startup_flag::SHOW_DEBUG_TEXT] = false;
  debug_print_3d(vector3d(0.0f, 0.0f, 10.0f), 0xffffffffu, "%s", "hidden");
  const int32_t at[2] = {10, 20};
  debug_draw_text(pooled_string("hidden"), at, color32(255, 255, 255, 255), 0, 1.0f);
  EXPECT_TRUE(strings().empty());
  options->flags[startup_flag::SHOW_DEBUG_TEXT] = true;
  // Drops earlier calls so that the count below covers only the two lines of the next text.
  gfx.calls.clear();
  debug_print_3d(vector3d(0.0f, 0.0f, 10.0f), 0xff0000ffu, "first %d\nsecond", 1);
  EXPECT_EQ(strings(), (std::vector<std::string>{"first 1", "second"}));
  std::vector<std::string> placed;
  // rfind from position 0 is a starts-with test: it picks the string calls out of the font and
  // color calls around them.
  for (const std::string& c : gfx.calls)
    if (c.rfind("gfxListAddString(", 0) == 0) placed.push_back(c);
  ASSERT_EQ(placed.size(), 2u);
  EXPECT_NE(std::find(gfx.calls.begin(), gfx.calls.end(), "gfxSetFont(0)"), gfx.calls.end());
  // Behind the hero, at the hero, or behind the camera: nothing.
  gfx.strings.clear();
  // The first point has a negative dot product with the hero's facing; the second is at zero
  // distance and has no direction at all.
  for (const vector3d& p : {vector3d(0.0f, 0.0f, -10.0f), vector3d(0.0f, 0.0f, 0.0f)}) {
    debug_print_3d(p, 1u, "x");
  }
  EXPECT_TRUE(strings().empty());
  // A text over the limit is cut at 2047 characters: 20 lines of 99 and a line feed, then 47.
  std::string longer;
  // 30 lines of 100 characters make 3000, well over the limit.
  for (int i = 0; i < 30; ++i) longer += std::string(99, 'a') + "\n";
  debug_print_3d(vector3d(0.0f, 0.0f, 10.0f), 1u, "%s", longer.c_str());
  ASSERT_EQ(strings().size(), 21u);
  EXPECT_EQ(strings()[19].size(), 99u);
  EXPECT_EQ(strings()[20], std::string(47, 'a'));
}

TEST_F(DebugDraw, the_installed_services_reach_the_text_and_two_sided_triangles) {
  // The services are shared by the whole process, so the previous set is kept and put back at the
  // end.
  const visual_services saved = get_visual_services();
  install_debug_draw();
  const visual_services& s = get_visual_services();
  ASSERT_NE(s.draw_debug_text, nullptr);
  ASSERT_NE(s.draw_debug_triangle, nullptr);
  options->flags[startup_flag::SHOW_DEBUG_TEXT] = true;
  // "% s" is itself a valid printf conversion, so this text comes out whole only if it is never
  // used as a format.
  s.draw_debug_text(vector3d(0.0f, 0.0f, 10.0f), 0xff0000ffu, "100% sure");
  EXPECT_EQ(strings(), (std::vector<std::string>{"100% sure"}));
  s.draw_debug_triangle(vector3d(0, 0, 0), vector3d(1, 0, 0), vector3d(0, 1, 0), 1u);
  EXPECT_EQ(debug_last_vertices().size(), 3u);
  set_visual_services(saved);
}

TEST_F(DebugDraw, screen_rectangles_become_quads_at_one_minus_their_depth) {
  // The 640 x 480 screen with the viewport centred at (320, 240): clip (0.5, 0.5) is the pixel
  // (480, 360) and a clip half size of 0.25 is 80 by 60 pixels.
  const float centre[2] = {0.5f, 0.5f}, half[2] = {0.25f, 0.25f};
  struct row {
    const char* what;
    // The rows are in the order of the two draws below, and z is one minus the depth passed: 0.4
    // gives 0.6 and 0.25 gives 0.75.
    float left, top, right, bottom, z;
  } rows[] = {{"pixels", 10, 20, 30, 40, 0.6f}, {"clip space", 400, 300, 560, 420, 0.75f}};
  debug_draw_rect(10, 20, 30, 40, 0.4f, 0x80ff0000u);
  debug_draw_rect_3d(centre, half, 0.25f, 0x80ff0000u);
  ASSERT_EQ(gfx.quads.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    const gfxQuad& q = gfx.quads[i];
    const row& r = rows[i];
    // Corner 0 is the left top and corner 3 the right bottom, so these two fix the whole
    // rectangle.
    EXPECT_FLOAT_EQ(q.corner[0].x, r.left) << r.what;
    EXPECT_FLOAT_EQ(q.corner[0].y, r.top) << r.what;
    EXPECT_FLOAT_EQ(q.corner[3].x, r.right) << r.what;
    EXPECT_FLOAT_EQ(q.corner[3].y, r.bottom) << r.what;
    EXPECT_FLOAT_EQ(q.depth, r.z) << r.what;
    EXPECT_EQ(q.corner[2].color, 0x80ff0000u) << r.what;
    // The rectangles are plain color; no texture is set on the quad.
    EXPECT_EQ(q.texture, nullptr) << r.what;
  }
}

TEST_F(DebugDraw, the_collision_trail_draws_its_last_20_shapes_newest_first_fading_by_a_tenth) {
  hero.set_rel_position(vector3d(0.0f, 50.0f, -30.0f));
  set_debug_line_renderer(record_handed);
  debug_trail_clear();
  std::vector<std::unique_ptr<ball_shape>> shapes;
  // Five more than the ring holds: the shapes at x = 0 to 40 are overwritten and those at 50 to
  // 240 remain.
  for (int i = 0; i < 25; ++i) {
    shapes.push_back(std::make_unique<ball_shape>(vector3d(10.0f * static_cast<float>(i), 0.0f, 0.0f), 1.0f));
    debug_trail_add(*shapes.back());
  }
  EXPECT_EQ(debug_trail_count(), debug_trail_size);
  shapes.clear();  // the trail keeps its own records
  debug_trail_draw();
  // The count is exact only because the hero stands clear of all the edges, so that no line is
  // skipped.
  ASSERT_EQ(handed_over.size(), 20u * 12u) << "12 edges a shape";
  struct row {
    int box;
    float x;
    uint32_t alpha;
  } rows[] = {{0, 240.0f, 127}, {1, 230.0f, 114}, {19, 50.0f, 17}};
  for (const row& r : rows) {
    // Each box takes 12 entries in a row, and the first is the edge leaving its low corner.
    const handed& first_edge = handed_over[static_cast<size_t>(r.box) * 12u];
    EXPECT_EQ(first_edge.vertices[0].color >> 24, r.alpha) << "box " << r.box;
    EXPECT_EQ(first_edge.vertices[0].color & 0xffffffu, 0xffffffu) << "box " << r.box;
    // The low corner is one radius below the centre. The tolerance covers the line's half width of
    // 0.025.
    EXPECT_NEAR(first_edge.vertices[0].position.x, r.x - 1.0f, 0.1f) << "box " << r.box;
  }
  // A second draw starts at full strength again.
  handed_over.clear();
  debug_trail_draw();
  EXPECT_EQ(handed_over[0].vertices[0].color >> 24, 127u);
  // A capsule is kept as its world box.
  debug_trail_clear();
  entity owner{entity_id("OWNER"), entity_flavor::ENTITY, 0u};
  capsule_colgeom capsule(&owner);
  // The segment runs from y = 0 to 2 with a radius of 0.5, so the box should span -0.5 to 2.5; the
  // placement below moves it only in x and z.
  capsule.set_definition({vector3d(0.0f, 0.0f, 0.0f), vector3d(0.0f, 2.0f, 0.0f), 0.5f});
  po at;
  at.set_position(vector3d(3.0f, 0.0f, 4.0f));
  capsule.transform(at);
  debug_trail_add(capsule);
  handed_over.clear();
  debug_trail_draw();
  ASSERT_EQ(handed_over.size(), 12u);
  // Seeded beyond any real value so that the first vertex replaces both.
  float lowest = 1e9f, highest = -1e9f;
  for (const handed& h : handed_over)
    for (const debug_vertex& v : h.vertices) lowest = std::min(lowest, v.position.y), highest = std::max(highest, v.position.y);
  EXPECT_NEAR(lowest, -0.5f, 0.05f);
  EXPECT_NEAR(highest, 2.5f, 0.05f);
  debug_trail_clear();
  handed_over.clear();
  debug_trail_draw();
  EXPECT_TRUE(handed_over.empty());
  EXPECT_EQ(debug_trail_count(), 0);
}

TEST_F(DebugDraw, the_tool_marker_is_drawn_once_at_its_transform_turned_by_the_spin_and_hidden_again) {
  debug_draw_tool_marker();  // no marker in the world: nothing
  marker_probe marker;
  ASSERT_EQ(world->find_entity(pooled_string(tool_marker_name)), &marker);
  po where;
  where.set_position(vector3d(1.0f, 2.0f, 3.0f));
  debug_set_marker_transform(where);
  // The turn is dt x 180, so minus the angle over 180 cancels it: an angle of 90 gives dt = -0.5.
  // The test then does not depend on what earlier ones left.
  debug_marker_spin(-debug_marker_angle() / 180.0f);  // back to 0
  debug_marker_spin(0.5f);                             // 90 degrees
  debug_draw_tool_marker();
  EXPECT_EQ(marker.draws, 1);
  EXPECT_TRUE(marker.visible_when_drawn);
  EXPECT_FALSE(marker.is_visible());
  const vector3d x = marker.placed.get_x_facing(), p = marker.placed.get_position();
  // Only the size is checked, so the test holds for either direction of rotation.
  EXPECT_NEAR(std::fabs(x.z), 1.0f, 1e-5f) << "turned a quarter about y";
  EXPECT_NEAR(x.x, 0.0f, 1e-5f);
  // The position is unchanged by the quarter turn, which shows that the spin is applied before the
  // transform.
  EXPECT_NEAR(p.x, 1.0f, 1e-5f);
  EXPECT_NEAR(p.y, 2.0f, 1e-5f);
  EXPECT_NEAR(p.z, 3.0f, 1e-5f);
  debug_marker_spin(-debug_marker_angle() / 180.0f);  // the spin is module-wide
  debug_set_marker_transform(po());
}

TEST_F(DebugDraw, the_point_list_holds_32_and_the_marker_spins_at_180_a_second) {
  debug_clear_points();
  // The last 8 of the 40 points are ignored.
  for (int i = 0; i < 40; ++i) debug_add_point(1, 2, 3, 4);
  EXPECT_EQ(debug_point_count(), 32);
  debug_clear_points();
  EXPECT_EQ(debug_point_count(), 0);
  // Counted from a spin of 0: 1.5 x 180 is 270, and another 180 makes 450, which wraps to 90.
  debug_marker_spin(1.5f);
  EXPECT_FLOAT_EQ(debug_marker_angle(), 270.0f);
  debug_marker_spin(1.0f);
  EXPECT_FLOAT_EQ(debug_marker_angle(), 90.0f);
}

}  // namespace
}  // namespace zv
