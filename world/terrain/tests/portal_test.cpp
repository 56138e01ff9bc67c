/*
 * Checks how a portal is built from a polygon and then queried by spheres and segments, along with
 * the clipping of a quad by a plane. Mesh text goes through a chunk file into read_mesh, after
 * which the portal has a centre, normal, radius and margin, and its polygon has been replaced by a
 * slightly enlarged rectangle. Shape faults are tested by filling the vertices and faces directly
 * and calling compute_bounds. Warnings are read back as report text, while a bad vertex index ends
 * the read with a trap.
 */
#include "world/terrain/portal.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/files/chunk_file.h"
#include "core/testing/math_expect.h"
#include "tools/terx/terx_writer.h"
#include "world/terrain/tests/terrain_fixture.h"

namespace zv {
namespace {

using test::vec_near;

// Portals joining the regions FIRST and SECOND, read from mesh text written by the test.
class Portal : public test::terrain_test {
protected:
  // The portals made here keep the addresses of first and second, so they must not outlive the
  // fixture.
  Portal() : first_region(pooled_string("FIRST")), second_region(pooled_string("SECOND")) {
    first.reg = &first_region;
    second.reg = &second_region;
  }
  std::unique_ptr<portal> read(const tools::polygon_mesh& mesh) { return read_text(tools::polygon_mesh_text(mesh)); }
  // The file is handed to read_mesh with no keyword read beforehand; the text runs straight from
  // the vertices and faces to chunkend.
  std::unique_ptr<portal> read_text(const std::string& text) {
    const std::string name = write_case(text, ".txtmesh");
    chunk_file f;
    f.open(pooled_string(name.c_str()), chunk_file::open_read);
    auto p = std::make_unique<portal>(&first, &second);
    p->read_mesh(f);
    return p;
  }

  region first_region, second_region;
  region_entry first, second;
};

// Each shape is a fan of two triangles around vertex 0, and the order of the vertices sets the
// normal: -x for this square, +y for the hatch.
const tools::polygon_mesh square_at_x10{{{10, -2, -2}, {10, -2, 2}, {10, 2, 2}, {10, 2, -2}}, {{0, 1, 2}, {0, 2, 3}}};
const tools::polygon_mesh hatch{{{-1, 3, -1}, {-1, 3, 1}, {1, 3, 1}, {1, 3, -1}}, {{0, 1, 2}, {0, 2, 3}}};
// A square turned 45 degrees in the plane x = 10: every vertex exactly 2 from the centre.
const tools::polygon_mesh diamond{{{10, 2, 0}, {10, 0, 2}, {10, -2, 0}, {10, 0, -2}}, {{0, 1, 2}, {0, 2, 3}}};

TEST_F(Portal, a_flat_square_becomes_its_own_rectangle) {
  auto p = read(square_at_x10);
  EXPECT_TRUE(vec_near(p->centre, {10, 0, 0}));
  EXPECT_TRUE(vec_near(p->normal, {-1, 0, 0})) << "from the faces' winding";
  EXPECT_EQ(p->thickness, 0.0f);
  // A corner is 2 away from the centre along both y and z, which gives sqrt(4 + 4).
  EXPECT_FLOAT_EQ(p->radius, std::sqrt(8.0f));
  EXPECT_FLOAT_EQ(p->margin_factor, -0.0001f);
  // d is dot(normal, centre): -1 * 10.
  EXPECT_FLOAT_EQ(p->face_plane.d, -10.0f);
  EXPECT_EQ(p->first, &first);
  EXPECT_EQ(p->second, &second);
  // The rectangle is the square enlarged by 0.00005 of its size, wound as the quad template.
  const float q = 2.0f * (1.0f + 0.00005f);
  ASSERT_EQ(p->vertices.size(), 4u);
  EXPECT_TRUE(vec_near(p->vertices[0], {10, -q, -q}, 1e-6f));
  EXPECT_TRUE(vec_near(p->vertices[1], {10, q, -q}, 1e-6f));
  EXPECT_TRUE(vec_near(p->vertices[2], {10, q, q}, 1e-6f));
  EXPECT_TRUE(vec_near(p->vertices[3], {10, -q, q}, 1e-6f));
  ASSERT_EQ(p->get_face_count(), 2);
  // The rectangle is also a fan, 0 1 2 and 0 2 3, so the last corner of the second face is vertex
  // 3.
  EXPECT_EQ(p->get_face_vert(1, 2), 3);
  EXPECT_TRUE(vec_near(p->bound_centre, {10, 0, 0}));
  // radius was measured on the polygon as read, while bound_radius follows the enlarged rectangle
  // and is a little larger.
  EXPECT_FLOAT_EQ(p->bound_radius, q * std::sqrt(2.0f)) << "the rectangle's own bounding sphere";
  EXPECT_EQ(reports(), "");
}

TEST_F(Portal, a_floor_hatch_takes_z_as_the_frame_up) {
  // The normal is parallel to y here, so y cannot serve as the frame's up direction as it does for
  // a wall; the cross product with the normal would be zero.
  auto p = read(hatch);
  EXPECT_TRUE(vec_near(p->normal, {0, 1, 0}));
  const float q = 1.0f + 0.00005f;
  // x = up x normal = -x of the world, y = +z of the world: (min x, min y) lands at (+q, -q).
  EXPECT_TRUE(vec_near(p->vertices[0], {q, 3, -q}, 1e-6f));
  // The second vertex is one step up the frame's y axis, which is +z of the world, so only z
  // changes sign.
  EXPECT_TRUE(vec_near(p->vertices[1], {q, 3, q}, 1e-6f));
}

TEST_F(Portal, complex_and_uneven_polygons_are_warned_about_and_kept) {
  tools::polygon_mesh circle;
  // 33 points make a fan of 31 triangles: faces start at i = 2, once there are two earlier points
  // to join.
  for (int i = 0; i < 33; ++i) {
    const float a = 6.2831853f * static_cast<float>(i) / 33.0f;
    circle.vertices.push_back({std::cos(a), std::sin(a), 0});
    if (i >= 2) circle.faces.push_back({0, static_cast<int16_t>(i - 1), static_cast<int16_t>(i)});
  }
  auto round = read(circle);
  EXPECT_EQ(reports(), "portal is too complex\n");
  // The 33 vertices have given way to the four of the rectangle, in spite of the warning.
  EXPECT_EQ(round->vertices.size(), 4u);
  EXPECT_TRUE(vec_near(round->normal, {0, 0, 1}));

  // Up to 0.2 off its plane: the warning names the second region first.
  test_support::report_capture::debug_output.clear();
  // The z values alternate between 0.2 and -0.2 around a centre at the origin, so the polygon is
  // 0.2 off its plane and each vertex is sqrt(1 + 0.04) from the centre.
  auto bent = read({{{1, 0, 0.2f}, {0, 1, -0.2f}, {-1, 0, 0.2f}, {0, -1, -0.2f}}, {{0, 1, 2}, {0, 2, 3}}});
  EXPECT_EQ(reports(), "portal [SECOND->FIRST] is not sufficiently planar\n");
  // Flatness is the offset divided by the radius: 0.2 / 1.0198 = 0.196. That makes the margin
  // factor about -0.981 and the half width q about 1.490.
  const float flatness = 0.2f / std::sqrt(1.04f);
  EXPECT_FLOAT_EQ(bent->margin_factor, -5.0f * flatness - 0.0001f);
  const float q = 1.0f + 2.5f * flatness + 0.00005f;
  float widest = 0;
  for (const vector3d& v : bent->vertices) widest = std::max(widest, std::fabs(v.x));
  EXPECT_NEAR(widest, q, 1e-5f) << "enlarged by 2.5 * flatness + 0.00005";
}

TEST_F(Portal, a_polygon_without_extent_takes_the_fixed_radius) {
  // Three equal points have no extent, and flatness would be 0 / 0. The fixed radius of 1 keeps
  // the margin factor a number.
  auto point = read({{{4, 4, 4}, {4, 4, 4}, {4, 4, 4}}, {{0, 1, 2}}});
  EXPECT_EQ(reports(), "") << "the shape fault tells the terrain, which refuses it";
  EXPECT_STREQ(point->shape_fault(), "has faces without an area");
  EXPECT_EQ(point->radius, 1.0f);
  EXPECT_FALSE(std::isnan(point->margin_factor));
  EXPECT_TRUE(vec_near(point->centre, {4, 4, 4}));
  for (const vector3d& v : point->vertices) EXPECT_TRUE(vec_near(v, {4, 4, 4}));

  // With no vertices at all there is nothing to fit a rectangle to, so the list stays empty and
  // the bounding radius is 0.
  auto empty = read_text("chunkend");
  EXPECT_TRUE(vec_near(empty->centre, {0, 0, 0}));
  EXPECT_EQ(empty->radius, 1.0f);
  EXPECT_TRUE(empty->vertices.empty());
  EXPECT_EQ(empty->bound_radius, 0.0f);
}

TEST_F(Portal, polygons_without_an_area_have_a_shape_fault) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct row {
    const char* name;
    node_vector<vector3d> vertices;
    node_vector<std::array<int16_t, 3>> faces;
    const char* fault;
  };
  // The small triangle has an area of only 0.00005 and must still pass. The cancelling faces each
  // have an area, but their opposite windings add up to a zero normal. In the last row 3e30
  // squared is 9e60, far beyond the largest float of about 3.4e38.
  const row rows[] = {
      {"a square", {{0, 0, 0}, {0, 1, 0}, {0, 1, 1}, {0, 0, 1}}, {{0, 1, 2}, {0, 2, 3}}, nullptr},
      {"a small triangle", {{0, 0, 0}, {0, 0.01f, 0}, {0, 0, 0.01f}}, {{0, 1, 2}}, nullptr},
      {"no vertices", {}, {}, "has no vertices"},
      {"no faces", {{0, 0, 0}, {0, 1, 0}, {0, 1, 1}}, {}, "has no faces"},
      {"collinear", {{0, 0, 0}, {0, 1, 0}, {0, 2, 0}}, {{0, 1, 2}}, "has faces without an area"},
      {"two faces that cancel", {{0, 0, 0}, {0, 1, 0}, {0, 1, 1}}, {{0, 1, 2}, {0, 2, 1}}, "has faces without an area"},
      {"a vertex not a number", {{0, 0, 0}, {0, nan, 0}, {0, 1, 1}}, {{0, 1, 2}}, "has a vertex that is not finite"},
      {"an infinite vertex", {{0, 0, 0}, {0, 1, 0}, {inf, 1, 1}}, {{0, 1, 2}}, "has a vertex that is not finite"},
      {"too large to measure", {{0, 0, 0}, {0, 3e30f, 0}, {0, 0, 3e30f}}, {{0, 1, 2}}, "has faces too large to measure"},
  };
  for (const row& r : rows) {
    // Setting the fields directly leaves the text reader out, so values that are not finite reach
    // compute_bounds unchanged.
    portal p(&first, &second);
    p.vertices = r.vertices;
    p.faces = r.faces;
    p.compute_bounds();
    if (r.fault) {
      EXPECT_STREQ(p.shape_fault(), r.fault) << r.name;
    } else {
      EXPECT_EQ(p.shape_fault(), nullptr) << r.name;
    }
  }
  // The fault is the last polygon's: a good one read afterwards clears it.
  auto p = read_text("chunkend");
  EXPECT_STREQ(p->shape_fault(), "has no vertices");
  p->vertices = {{0, 0, 0}, {0, 1, 0}, {0, 1, 1}};
  p->faces = {{0, 1, 2}};
  p->compute_bounds();
  EXPECT_EQ(p->shape_fault(), nullptr);
}

TEST_F(Portal, a_face_naming_no_vertex_is_fatal) {
  // Three vertices allow the indices 0 to 2. The report gives the face's index, the bad index and
  // the vertex count.
  const std::string name = write_case("vert 0 0 0 vert 1 0 0 vert 0 1 0 face 0 1 7 0 chunkend", ".txtmesh");
  chunk_file f;
  f.open(pooled_string(name.c_str()), chunk_file::open_read);
  // The portal is made here and not by read_text because the expected report needs the name of the
  // open file.
  portal p(&first, &second);
  EXPECT_THROW(p.read_mesh(f), fatal_trap);
  EXPECT_EQ(reports(), std::string(f.get_name().c_str()) + ": portal face 0 names vertex 7 of 3\n");
}

TEST_F(Portal, spheres_touch_within_both_radii_and_the_plane_band) {
  auto p = read(diamond);
  // The boundary rows below rely on a radius of exactly 2, which the diamond gives and the square,
  // with sqrt(8), would not.
  ASSERT_EQ(p->radius, 2.0f);
  struct row {
    const char* name;
    sphere s;
    bool touches;
  };
  // The two limits treat equality differently. Within the plane 2 + 1 = 3 still touches, but a
  // sphere of radius 1 whose centre is exactly 1 from the plane does not.
  const row rows[] = {
      {"exactly both radii away, in the plane", {{10, 3, 0}, 1}, true},
      {"slightly farther", {{10, 3.001f, 0}, 1}, false},
      {"in front, within its radius of the plane", {{10.5f, 0, 0}, 1}, true},
      {"in front, its radius from the plane", {{11, 0, 0}, 1}, false},
  };
  for (const row& r : rows) EXPECT_EQ(p->touches_sphere(r.s), r.touches) << r.name;
}

TEST_F(Portal, segments_pass_through_the_bounding_disc) {
  auto p = read(diamond);
  struct row {
    const char* name;
    vector3d from, to;
    bool passes;
  };
  // Ending on the plane counts as passing, but a segment lying wholly in it does not, even inside
  // the disc.
  const row rows[] = {
      {"straight through the middle", {9, 0, 0}, {11, 0, 0}, true},
      {"through the plane outside the disc", {9, 2.5f, 0}, {11, 2.5f, 0}, false},
      {"lying in the plane", {10, -1, 0}, {10, 1, 0}, false},
      {"ending on the plane inside the disc", {9, 1, 0}, {10, 1, 0}, true},
      {"both ends on one side", {8, 0, 0}, {9, 0, 0}, false},
  };
  for (const row& r : rows) EXPECT_EQ(p->segment_passes(r.from, r.to), r.passes) << r.name;
}

TEST(ClipQuadByPlane, keeps_the_part_in_front_of_the_plane) {
  const vector3d corners[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  struct row {
    const char* name;
    vector3d normal;
    float d;
    std::vector<vector3d> kept;
  };
  // Points with dot(normal, p) of at least d are kept. For the pentagon the plane x + y = 0.5 cuts
  // off only the corner at the origin, which is replaced by the two crossing points (0, 0.5) and
  // (0.5, 0).
  const row rows[] = {
      {"nothing outside", {1, 0, 0}, -1, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}},
      {"one corner cut off: a pentagon", {1, 1, 0}, 0.5f, {{0, 0.5f, 0}, {0.5f, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}},
      {"two corners: a quad in the same winding", {1, 0, 0}, 0.5f,
       {{0.5f, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0.5f, 1, 0}}},
      {"three corners: a triangle", {1, 1, 0}, 1.5f, {{1, 0.5f, 0}, {1, 1, 0}, {0.5f, 1, 0}}},
      {"all four outside", {1, 0, 0}, 5, {}},
  };
  for (const row& r : rows) {
    // The fifth pointer repeats the first corner to close the loop, and it gives the clipped
    // polygon room for a fifth corner.
    const vector3d* v[5] = {&corners[0], &corners[1], &corners[2], &corners[3], &corners[0]};
    // The crossing points are stored here and v then points at them, so spare has to live as long
    // as v is read.
    vector3d spare[2];
    plane p;
    p.normal = r.normal;
    p.d = r.d;
    clip_quad_by_plane(v, p, spare);
    // A null pointer ends the result, except for a pentagon, which fills all five places; hence
    // the bound of 5 in the loop.
    size_t used = 0;
    while (used < 5 && v[used]) ++used;
    // This has to stop the test on a mismatch, because the loops below index r.kept up to used.
    ASSERT_EQ(used, r.kept.size()) << r.name;
    for (size_t i = used; i < 5; ++i) EXPECT_EQ(v[i], nullptr) << r.name;
    for (size_t i = 0; i < used; ++i) EXPECT_TRUE(vec_near(*v[i], r.kept[i])) << r.name << " corner " << i;
  }
}

}  // namespace
}  // namespace zv
