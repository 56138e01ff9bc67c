#include "world/collision/intersections.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/testing/math_expect.h"
#include "world/collision/testing/every_triangle.h"
#include "world/collision/tests/coll_fixture.h"

namespace zv {
namespace {

using testing_support::every_triangle_segment;
using testing_support::every_triangle_sphere;
using test::make_mesh;
using test::one_triangle;
using test::vec_near;

const vector3d unset(-99, -99, -99);

// A segment a-b, whether it hits, and the point it reports.
struct segment_case {
  const char* name;
  vector3d a, b;
  bool hit;
  vector3d out;
};

TEST(PointSegmentDistanceSq, is_measured_to_the_nearest_point_of_the_segment) {
  struct row {
    const char* name;
    vector3d a, b, p;
    float expected;
  };
  const row rows[] = {
      {"beside the middle", {0, 0, 0}, {4, 0, 0}, {2, 3, 0}, 9},
      {"before the start", {0, 0, 0}, {4, 0, 0}, {-1, 1, 0}, 2},
      {"past the end", {0, 0, 0}, {4, 0, 0}, {6, 0, 0}, 4},
      {"a segment of no length", {1, 1, 1}, {1, 1, 1}, {1, 3, 1}, 4},
  };
  for (const row& r : rows) EXPECT_FLOAT_EQ(point_segment_distance_sq(r.a, r.b, r.p), r.expected) << r.name;
}

TEST(SegmentSphereHit, reports_where_the_segment_enters) {
  // The unit sphere about the origin.
  const segment_case rows[] = {
      {"through the middle", {-3, 0, 0}, {3, 0, 0}, true, {-1, 0, 0}},
      {"a tangent segment misses", {-2, 1, 0}, {2, 1, 0}, false, unset},
      {"a start inside reports the entry behind it", {0, 0, 0}, {2, 0, 0}, true, {-1, 0, 0}},
      {"the sphere behind the segment", {2, 0, 0}, {4, 0, 0}, false, unset},
      {"the sphere past the end", {-4, 0, 0}, {-2, 0, 0}, false, unset},
      {"a very short segment strictly inside", {0.5f, 0, 0}, {0.5f, 0.0005f, 0}, true, {0.5f, 0, 0}},
      {"a very short segment on the surface", {1, 0, 0}, {1, 0.0005f, 0}, false, unset},
      // Never a hit at no place: a start that is no number, or a segment too long to square.
      {"a start that is no number", {NAN, 0, 0}, {3, 0, 0}, false, unset},
      {"an end at infinity", {-3, 0, 0}, {INFINITY, 0, 0}, false, unset},
      {"a segment too long to square", {-1e30f, 0, 0}, {1e30f, 0, 0}, false, unset},
  };
  for (const segment_case& r : rows) {
    vector3d out = unset;
    EXPECT_EQ(segment_sphere_hit(r.a, r.b, vector3d(0, 0, 0), 1.0f, out), r.hit) << r.name;
    EXPECT_TRUE(vec_near(out, r.out)) << r.name;
  }
}

TEST(SegmentCapsuleHit, takes_the_wall_then_the_end_spheres) {
  struct row {
    const char* name;
    vector3d base, end;
    vector3d a, b;
    bool hit;
    vector3d out;
  };
  const vector3d lo(0, 0, 0), hi(0, 2, 0);  // radius 1 below
  const row rows[] = {
      {"the wall", lo, hi, {-3, 1, 0}, {3, 1, 0}, true, {-1, 1, 0}},
      {"the wall at its end line", lo, hi, {-3, 2, 0}, {3, 2, 0}, true, {-1, 2, 0}},
      {"above the end line: the end sphere", lo, hi, {-3, 2.6f, 0}, {3, 2.6f, 0}, true, {-0.8f, 2.6f, 0}},
      {"down the axis: the top sphere", lo, hi, {0, 5, 0}, {0, -5, 0}, true, {0, 3, 0}},
      {"a wall start going out: on to the spheres, which miss", lo, hi, {-1, 1, 0}, {-3, 1, 0}, false, unset},
      {"a wall start going in: the spheres' surface ahead", lo, hi, {-1, 1, 0}, {3, 1, 0}, true, {0, 1, 0}},
      {"ends that coincide: a sphere", lo, lo, {-3, 0, 0}, {3, 0, 0}, true, {-1, 0, 0}},
      {"ends that coincide, off the middle", lo, lo, {-3, 0.6f, 0}, {3, 0.6f, 0}, true, {-0.8f, 0.6f, 0}},
      {"a tilted capsule across its middle", lo, {2, 2, 0}, {1, 1, -3}, {1, 1, 3}, true, {1, 1, -1}},
      {"out of reach", lo, hi, {-3, 1, 2}, {3, 1, 2}, false, unset},
  };
  for (const row& r : rows) {
    vector3d out = unset;
    EXPECT_EQ(segment_capsule_hit(r.a, r.b, r.base, r.end, 1.0f, out), r.hit) << r.name;
    EXPECT_TRUE(vec_near(out, r.out, 1e-5f)) << r.name;
  }
}

TEST(SegmentTriangleHit, needs_the_ends_on_two_sides_and_accepts_the_edges) {
  // Corners wound counter-clockwise seen from above: the normal is (0, 1, 0).
  const auto mesh = make_mesh(one_triangle({0, 0, 0}, {0, 0, 1}, {1, 0, 0}));
  const coll_triangle& t = mesh->triangle(0);
  ASSERT_TRUE(vec_near(t.normal, vector3d(0, 1, 0)));
  const segment_case rows[] = {
      {"through the inside", {0.2f, 1, 0.2f}, {0.2f, -1, 0.2f}, true, {0.2f, 0, 0.2f}},
      {"from below", {0.2f, -1, 0.2f}, {0.2f, 3, 0.2f}, true, {0.2f, 0, 0.2f}},
      {"one end on the plane", {0.2f, 1, 0.2f}, {0.2f, 0, 0.2f}, true, {0.2f, 0, 0.2f}},
      {"lying in the plane", {0.1f, 0, 0.1f}, {0.3f, 0, 0.3f}, false, unset},
      {"both ends above", {0.2f, 1, 0.2f}, {0.2f, 0.5f, 0.2f}, false, unset},
      {"through an edge", {0.5f, 1, 0}, {0.5f, -1, 0}, true, {0.5f, 0, 0}},
      {"through a corner", {0, 1, 0}, {0, -1, 0}, true, {0, 0, 0}},
      {"the plane outside the triangle: the crossing is still written", {2, 1, 2}, {2, -1, 2}, false, {2, 0, 2}},
  };
  for (const segment_case& r : rows) {
    vector3d out = unset;
    EXPECT_EQ(segment_triangle_hit(t, r.a, r.b, out), r.hit) << r.name;
    EXPECT_TRUE(vec_near(out, r.out)) << r.name;
  }
}

// Two floors at y = 0 and y = -1 (facing up) and a ceiling at y = 2 (facing down), each a square
// of two triangles over x and z in 0 .. 4; the ceiling comes first in the file.
std::unique_ptr<mesh_colgeom> two_floors_and_a_ceiling() {
  tools::coll_description d;
  auto square = [&](float y, bool up) {
    const tools::coll_point a{0, y, 0}, b{0, y, 4}, c{4, y, 4}, e{4, y, 0};
    if (up) {
      d.add_triangle(a, b, c);
      d.add_triangle(a, c, e);
    } else {
      d.add_triangle(a, c, b);
      d.add_triangle(a, e, c);
    }
  };
  square(2, false);
  square(-1, true);
  square(0, true);
  return make_mesh(d);
}

TEST(SegmentMeshTest, reports_the_nearest_hit_and_can_skip_triangles_facing_away) {
  const auto mesh = two_floors_and_a_ceiling();
  struct row {
    const char* name;
    vector3d a, b;
    int flags;
    bool hit;
    vector3d point, normal;
  };
  const vector3d down(0, -1, 0), up(0, 1, 0);
  const row rows[] = {
      {"down through both floors: the upper one", {1, 1, 1}, {1, -3, 3}, 0, true, {1, 0, 1.5f}, up},
      {"up from below both floors: the lower one", {1, -3, 1}, {1, 1, 1}, 0, true, {1, -1, 1}, up},
      {"up with the facing test: only the ceiling faces it", {1, -3, 1}, {1, 3, 1}, 0x2, true, {1, 2, 1}, down},
      {"up without it: the lower floor from behind", {1, -3, 1}, {1, 3, 1}, 0, true, {1, -1, 1}, up},
      {"beside the mesh", {6, 1, 1}, {6, -3, 1}, 0, false, unset, unset},
      {"short of the floor", {1, 1, 1}, {1, 0.5f, 1}, 0, false, unset, unset},
  };
  for (const row& r : rows) {
    vector3d hit = unset, normal = unset;
    vector3d dir = r.b - r.a;
    dir.normalize();
    EXPECT_EQ(segment_mesh_test(r.a, r.b, *mesh, hit, normal, r.flags, dir), r.hit) << r.name;
    EXPECT_TRUE(vec_near(hit, r.point)) << r.name;
    EXPECT_TRUE(vec_near(normal, r.normal)) << r.name;
  }
}

// A generator of the same numbers on every run.
class fixed_numbers {
public:
  explicit fixed_numbers(uint32_t seed) : state_(seed) {}
  float next(float lo, float hi) {
    state_ = state_ * 1664525u + 1013904223u;
    return lo + (hi - lo) * static_cast<float>(state_ >> 8) / static_cast<float>(1u << 24);
  }

private:
  uint32_t state_;
};

// Over a soup of triangles of every size and slope, and over a city of blocks as the levels are made
// (flat ground and roofs, walls one cell wide), probes of every length and spheres of every size:
// the tree gives what a test of every triangle of the range in sorted order gives (the segment's
// point to rounding, since the tree shortens it in another order).
TEST(SegmentMeshTest, the_box_tree_answers_as_a_test_of_every_triangle_would) {
  struct mesh_case {
    const char* name;
    tools::coll_description mesh;
    vector3d lo, hi;  // where the probes start
    int least_hits, least_contacts;
  };
  fixed_numbers soup_numbers(3);
  tools::coll_description soup;
  for (int i = 0; i < 3000; ++i) {
    fixed_numbers& n = soup_numbers;
    const tools::coll_point c{n.next(-20, 20), n.next(-5, 15), n.next(-20, 20)};
    const float size = n.next(0.1f, 4.0f);
    auto corner = [&] { return tools::coll_point{c[0] + n.next(-size, size), c[1] + n.next(-size, size), c[2] + n.next(-size, size)}; };
    soup.add_triangle(corner(), corner(), corner());
  }
  mesh_case cases[] = {
      {"soup", soup, {-25, -8, -25}, {25, 18, 25}, 500, 200},
      {"city", tools::city_blocks(40, 8, 2, 4.0f, 20.0f, 5), {-2, -1, -2}, {42, 24, 42}, 800, 400},
  };
  for (const mesh_case& m : cases) {
    const auto mesh = make_mesh(m.mesh);
    fixed_numbers n(7);
    int hits = 0, contacts = 0;
    for (int i = 0; i < 2000; ++i) {
      const vector3d a(n.next(m.lo.x, m.hi.x), n.next(m.lo.y, m.hi.y), n.next(m.lo.z, m.hi.z));
      const vector3d b = i % 3 == 0 ? a + vector3d(0, -n.next(0, 8), 0)
                                    : vector3d(n.next(m.lo.x, m.hi.x), n.next(m.lo.y, m.hi.y), n.next(m.lo.z, m.hi.z));
      vector3d hit = unset, normal = unset, ref_hit = unset, ref_normal = unset;
      const bool found = segment_mesh_test(a, b, *mesh, hit, normal, 0, zero_vector);
      ASSERT_EQ(found, every_triangle_segment(a, b, *mesh, ref_hit, ref_normal)) << m.name << " " << i;
      if (found) {
        ++hits;
        EXPECT_TRUE(vec_near(hit, ref_hit, 1e-4f)) << m.name << " " << i;
        EXPECT_TRUE(vec_near(normal, ref_normal, 0.0f)) << m.name << " " << i;
      }
      const float r = n.next(0.05f, 3.0f);
      vector3d point = unset, ref_point = unset;
      const bool touched = sphere_mesh_contact(a, r, zero_vector, *mesh, point, normal);
      ASSERT_EQ(touched, every_triangle_sphere(a, r, *mesh, ref_point, ref_normal)) << m.name << " " << i;
      if (touched) {
        ++contacts;
        EXPECT_TRUE(vec_near(point, ref_point, 0.0f)) << m.name << " " << i;
        EXPECT_TRUE(vec_near(normal, ref_normal, 0.0f)) << m.name << " " << i;
      }
    }
    EXPECT_GT(hits, m.least_hits) << m.name;
    EXPECT_GT(contacts, m.least_contacts) << m.name;
  }
}

// Triangles whose points the tests find away from their corners: of no area (corners that meet or
// stand in a line, inside along a whole line), with a stored normal off their plane (hit where the
// tilted plane crosses the segment), or with an edge too short for the sphere test to measure across
// (a corner beyond the sphere's radius taken as its contact). The box tree cannot hold them; every
// probe tests them, and the answers are a test of every triangle's.
TEST(SegmentMeshTest, triangles_whose_points_lie_off_their_corners_are_found_wherever_the_tests_find_them) {
  struct mesh_case {
    const char* name;
    tools::coll_point p, q, r, normal, centre;
    float radius;
    bool sphere;  // else a segment
    vector3d a, b;  // the segment, or the sphere's centre in a and its radius in b.x
  };
  const mesh_case cases[] = {
      {"corners that meet", {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, -1}, {0, 0, 0}, 0.75f, false, {1, 2, 3}, {100, -100, 0}},
      // Its stored bound reaches the probe: the culls pass it.
      {"corners in a line", {0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}, {1, 0, 0}, 10.0f, false, {5, 1, 0}, {5, -1, 0}},
      {"a normal off the plane", {0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {0.6f, 0.8f, 0}, {0.3f, 0, 0.3f}, 0.75f, false,
       {0.4f, 1, 0.2f}, {0.4f, -1, 0.2f}},
      {"an edge too short to measure across", {0, 0, 0}, {0, 7.45e-9f, 0}, {0, 0, -6.8e-13f}, {-1, 0, 0},
       {0, 0.333333f, 0.666667f}, 0.745356f, true, {1, 2, 3}, {2.5f, 0, 0}},
  };
  for (const mesh_case& m : cases) {
    tools::coll_description d;
    d.add_triangle(m.p, m.q, m.r);
    d.faces.back().normal = m.normal;
    d.faces.back().centre = m.centre;
    d.faces.back().radius = m.radius;
    const auto mesh = make_mesh(d);
    vector3d point = unset, normal = unset, ref_point = unset, ref_normal = unset;
    if (m.sphere) {
      ASSERT_TRUE(every_triangle_sphere(m.a, m.b.x, *mesh, ref_point, ref_normal)) << m.name;
      ASSERT_TRUE(sphere_mesh_contact(m.a, m.b.x, zero_vector, *mesh, point, normal)) << m.name;
      EXPECT_TRUE(vec_near(point, ref_point, 0.0f)) << m.name;
    } else {
      ASSERT_TRUE(every_triangle_segment(m.a, m.b, *mesh, ref_point, ref_normal)) << m.name;
      ASSERT_TRUE(segment_mesh_test(m.a, m.b, *mesh, point, normal, 0, zero_vector)) << m.name;
      EXPECT_TRUE(vec_near(point, ref_point, 0.0f)) << m.name;
    }
    EXPECT_TRUE(vec_near(normal, ref_normal, 0.0f)) << m.name;
  }
}

TEST(SphereTriangleContact, is_strict_at_the_plane_and_at_the_cut_circle) {
  // Corners (0,0,0), (0,0,4), (4,0,0), facing up; the first edge runs along z at x = 0.
  const auto mesh = make_mesh(one_triangle({0, 0, 0}, {0, 0, 4}, {4, 0, 0}));
  const coll_triangle& t = mesh->triangle(0);
  struct row {
    const char* name;
    vector3d c;
    float r;
    bool contact;
    vector3d out;
  };
  const row rows[] = {
      {"above the inside: the centre's foot", {1, 0.5f, 1}, 1, true, {1, 0, 1}},
      {"exactly touching the plane: none", {1, 1, 1}, 1, false, unset},
      {"exactly touching from below: none", {1, -1, 1}, 1, false, unset},
      {"beside the first edge: its nearest point", {-0.5f, 0, 1}, 1, true, {0, 0, 1}},
      {"beside it by exactly the cut circle's radius: none", {-1, 0, 1}, 1, false, unset},
      {"beyond a corner: the corner", {-0.5f, 0, -0.5f}, 1, true, {0, 0, 0}},
      {"far beyond the corner", {-0.6f, 0, -0.9f}, 1, false, unset},
  };
  for (const row& r : rows) {
    vector3d out = unset;
    EXPECT_EQ(sphere_triangle_contact(r.c, r.r, t, out), r.contact) << r.name;
    EXPECT_TRUE(vec_near(out, r.out)) << r.name;
  }
}

TEST(SphereMeshContact, faces_the_direction_and_keeps_the_earlier_of_equal_contacts) {
  const auto mesh = two_floors_and_a_ceiling();
  vector3d point = unset, normal = unset;
  // Between the upper floor (0.4 below) and the ceiling (1.6 above): the nearer floor.
  EXPECT_TRUE(sphere_mesh_contact({1, 0.4f, 1}, 2.0f, zero_vector, *mesh, point, normal));
  EXPECT_TRUE(vec_near(point, vector3d(1, 0, 1)));
  EXPECT_TRUE(vec_near(normal, vector3d(0, 1, 0)));
  // Moving up, only the ceiling faces the sphere.
  EXPECT_TRUE(sphere_mesh_contact({1, 0.4f, 1}, 2.0f, {0, 1, 0}, *mesh, point, normal));
  EXPECT_TRUE(vec_near(point, vector3d(1, 2, 1)));
  EXPECT_TRUE(vec_near(normal, vector3d(0, -1, 0)));
  EXPECT_FALSE(sphere_mesh_contact({1, 0.4f, 1}, 0.3f, zero_vector, *mesh, point, normal));
  EXPECT_FALSE(sphere_mesh_contact({9, 0.4f, 1}, 2.0f, zero_vector, *mesh, point, normal));

  // One triangle twice, wound both ways: the same contact point from either, so the first in
  // sorted order (file order for equal centres) is the one reported.
  for (bool up_first : {true, false}) {
    tools::coll_description d;
    const tools::coll_point a{0, 0, 0}, b{0, 0, 4}, c{4, 0, 0};
    d.add_triangle(a, up_first ? b : c, up_first ? c : b);
    d.add_triangle(a, up_first ? c : b, up_first ? b : c);
    const auto twice = make_mesh(d);
    ASSERT_TRUE(sphere_mesh_contact({1, 0.5f, 1}, 1.0f, zero_vector, *twice, point, normal));
    EXPECT_TRUE(vec_near(point, vector3d(1, 0, 1)));
    EXPECT_TRUE(vec_near(normal, vector3d(0, up_first ? 1.0f : -1.0f, 0))) << up_first;
  }
}

TEST(ClosestPointOnSegment, clamps_to_the_ends) {
  vector3d out;
  EXPECT_FLOAT_EQ(closest_point_on_segment({2, 3, 0}, {0, 0, 0}, {4, 0, 0}, out), 3.0f);
  EXPECT_TRUE(vec_near(out, vector3d(2, 0, 0)));
  EXPECT_FLOAT_EQ(closest_point_on_segment({-3, 4, 0}, {0, 0, 0}, {4, 0, 0}, out), 5.0f);
  EXPECT_TRUE(vec_near(out, vector3d(0, 0, 0)));
  EXPECT_FLOAT_EQ(closest_point_on_segment({7, 0, 0}, {0, 0, 0}, {4, 0, 0}, out), 3.0f);
  EXPECT_TRUE(vec_near(out, vector3d(4, 0, 0)));
  EXPECT_FLOAT_EQ(closest_point_on_segment({1, 1, 0}, {1, 0, 0}, {1, 0, 0}, out), 1.0f);
  EXPECT_TRUE(vec_near(out, vector3d(1, 0, 0)));
}

}  // namespace
}  // namespace zv
