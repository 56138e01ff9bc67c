/*
 * Checks planes, the convex volumes built from them, polygon clipping and the closest point on a
 * line, mostly with tables of hand-worked cases. A plane holds a normal n, scaled to unit length
 * unless it is zero, and a distance d; its signed distance at p is n.p - d. The two uses of a
 * volume look at opposite sides: the contains and touches tests take the positive side as inside,
 * while clip_polygon keeps the negative side.
 */
#include "core/math/convex_volume.h"

#include <gtest/gtest.h>

#include "core/testing/math_expect.h"

namespace zv {
namespace {

using test::vec_near;

TEST(Plane, constructions) {
  struct row {
    const char* name;
    plane p;
    vector3d normal;
    float d;
  };
  plane a, b, c, e, f, g;
  // Where a distance comes with the normal, it is divided by the normal's length too: (0, 0, 2)
  // with 6 gives d = 6/2 = 3, and (3, 0, 4) with 10 has length 5 and gives d = 2.
  const row cases[] = {
      {"set", a.set({0, 5, 0}, {0, 2, 0}), {0, 1, 0}, 5},
      {"set, zero normal stays zero", b.set({3, 4, 5}, {0, 0, 0}), {0, 0, 0}, 0},
      // (p2 - p0) x (p1 - p0) = (0,0,1) x (1,0,0) = (0,1,0)
      {"from points", c.from_points({0, 3, 0}, {1, 3, 0}, {0, 3, 1}), {0, 1, 0}, 3},
      {"from points, reversed", e.from_points({0, 3, 0}, {0, 3, 1}, {1, 3, 0}), {0, -1, 0}, -3},
      {"normal and distance", f.set_normal_distance({0, 0, 2}, 6), {0, 0, 1}, 3},
      {"abcd", g.set_abcd(3, 0, 4, 10), {0.6f, 0, 0.8f}, 2},
  };
  for (const row& r : cases) {
    EXPECT_TRUE(vec_near(r.p.normal, r.normal, 1e-6f)) << r.name;
    EXPECT_FLOAT_EQ(r.p.d, r.d) << r.name;
  }
  EXPECT_FLOAT_EQ(a.signed_distance({9, 7, 9}), 2);
  EXPECT_FLOAT_EQ(a.signed_distance({0, 1, 0}), -4);
}

// The box -1..1 on every axis, normals pointing in.
convex_volume unit_box() {
  convex_volume v;
  const vector3d normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  // For n = (1, 0, 0) the plane passes through (-1, 0, 0) and faces +x, so its positive side is x
  // >= -1.
  for (const vector3d& n : normals) v.add_plane(plane().set(-n, n));
  return v;
}

TEST(ConvexVolume, point_and_sphere_tests) {
  const convex_volume box = unit_box();
  const convex_volume empty;
  struct row {
    const char* name;
    sphere s;
    bool contains_point, contains_sphere, touches_sphere;
  };
  // With s the signed distance of the centre, each plane needs s >= 0 for the point, s >= radius
  // for the whole sphere and s >= -radius for a touch, equality included. The centre (2, 0, 0) has
  // s = -1 at the face x = 1, so radius 1 touches and 0.99 does not.
  const row cases[] = {
      {"centre", {{0, 0, 0}, 0.5f}, true, true, true},
      {"exactly fits", {{0, 0, 0}, 1}, true, true, true},
      {"crosses a plane, centre inside", {{0.6f, 0, 0}, 0.5f}, true, false, true},
      {"centre on a face", {{1, 0, 0}, 0.1f}, true, false, true},
      {"centre outside, reaching in", {{1.5f, 0, 0}, 0.6f}, false, false, true},
      {"exactly radius behind a plane", {{2, 0, 0}, 1}, false, false, true},
      {"just out of reach", {{2, 0, 0}, 0.99f}, false, false, false},
      {"far away", {{0, -50, 0}, 3}, false, false, false},
  };
  for (const row& r : cases) {
    EXPECT_EQ(box.contains_point(r.s.center), r.contains_point) << r.name;
    EXPECT_EQ(box.contains_sphere(r.s), r.contains_sphere) << r.name;
    EXPECT_EQ(box.touches_sphere(r.s), r.touches_sphere) << r.name;
    // A volume without planes bounds nothing, so all three tests hold everywhere.
    EXPECT_TRUE(empty.contains_point(r.s.center)) << r.name;
    EXPECT_TRUE(empty.contains_sphere(r.s)) << r.name;
    EXPECT_TRUE(empty.touches_sphere(r.s)) << r.name;
  }
}

TEST(ConvexVolume, storage_doubles_from_one) {
  convex_volume v;
  EXPECT_EQ(v.planes.capacity(), 0u);
  // Capacity after each of the nine additions: growth comes at planes 1, 2, 3, 5 and 9, when the
  // array is full.
  const size_t expected[] = {1, 2, 4, 4, 8, 8, 8, 8, 16};
  for (size_t cap : expected) {
    v.add_plane(plane().set({0, 0, 0}, {0, 1, 0}));
    EXPECT_EQ(v.planes.capacity(), cap) << v.planes.size() << " planes";
  }
  EXPECT_EQ(v.planes.size(), 9u);
  v.clear();
  EXPECT_TRUE(v.planes.empty());
  // clear gives the storage back as well as dropping the planes.
  EXPECT_EQ(v.planes.capacity(), 0u);
}

::testing::AssertionResult polygon_is(const polygon3d& got, const std::vector<vector3d>& expected) {
  if (got.size() != expected.size())
    return ::testing::AssertionFailure() << got.size() << " vertices, expected " << expected.size();
  for (size_t i = 0; i < got.size(); ++i) {
    auto r = vec_near(got[i], expected[i], 1e-6f);
    if (!r) return r << " at vertex " << i;
  }
  return ::testing::AssertionSuccess();
}

TEST(ConvexVolume, clip_polygon) {
  const plane below_y = plane().set({0, 0, 0}, {0, 1, 0});  // keeps y <= 0
  const plane left_x = plane().set({0, 0, 0}, {1, 0, 0});   // keeps x <= 0
  const polygon3d square = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
  struct row {
    const char* name;
    std::vector<plane> planes;
    polygon3d in;
    std::vector<vector3d> expected;
  };
  // The quarter case can be traced one plane at a time: y <= 0 leaves the lower half, then x <= 0
  // cuts its bottom edge at (0, -1, 0) and its top edge at (0, 0, 0). A result may have only one
  // or two vertices, as the touching cases show.
  const row cases[] = {
      {"no planes keep the polygon", {}, square, {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}}},
      // Crossings at the middle of the right edge and of the closing edge.
      {"half", {below_y}, square, {{-1, -1, 0}, {1, -1, 0}, {1, 0, 0}, {-1, 0, 0}}},
      {"quarter", {below_y, left_x}, square, {{-1, -1, 0}, {0, -1, 0}, {0, 0, 0}, {-1, 0, 0}}},
      {"wholly on the positive side", {below_y, left_x}, {{0, 1, 0}, {1, 2, 0}, {-1, 2, 0}}, {}},
      {"wholly kept", {below_y}, {{0, -1, 0}, {1, -2, 0}, {-1, -2, 0}}, {{0, -1, 0}, {1, -2, 0}, {-1, -2, 0}}},
      // A vertex on the plane stays and makes no crossing.
      {"touching at a vertex", {below_y}, {{0, 0, 0}, {1, 1, 0}, {-1, 1, 0}}, {{0, 0, 0}}},
      {"edge on the plane", {below_y}, {{-1, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{-1, 0, 0}, {1, 0, 0}}},
      {"empty polygon", {below_y}, {}, {}},
  };
  for (const row& r : cases) {
    convex_volume v;
    for (const plane& p : r.planes) v.add_plane(p);
    // This stale vertex must be gone afterwards, also when nothing is left of the polygon.
    polygon3d out = {{9, 9, 9}};
    v.clip_polygon(r.in, out);
    EXPECT_TRUE(polygon_is(out, r.expected)) << r.name;
    polygon3d same = r.in;
    // Input and output are one object here, so the clip may not overwrite vertices it still has to
    // read.
    v.clip_polygon(same, same);
    EXPECT_TRUE(polygon_is(same, r.expected)) << r.name << " in place";
  }
}

TEST(ClosestPointOnLine, clamped_and_unclamped) {
  struct row {
    const char* name;
    vector3d p;
    bool clamp;
    vector3d expected;
    float u;
  };
  const vector3d o(0, 0, 0), v(2, 0, 0);
  // u = (p - o).v / v.v, so (5, 1, 0) gives 10/4 = 2.5. Clamping moves the point to the end of the
  // segment, but u is still reported unclamped.
  const row cases[] = {
      {"inside", {1, 2, 0}, true, {1, 0, 0}, 0.5f},
      {"past the end", {5, 1, 0}, false, {5, 0, 0}, 2.5f},
      {"past the end, clamped", {5, 1, 0}, true, {2, 0, 0}, 2.5f},
      {"before the start, clamped", {-3, 0, 4}, true, {0, 0, 0}, -1.5f},
  };
  for (const row& r : cases) {
    vector3d out;
    float u = 0;
    EXPECT_TRUE(vec_near(closest_point_on_line(out, r.p, o, v, r.clamp, &u), r.expected)) << r.name;
    EXPECT_FLOAT_EQ(u, r.u) << r.name;
    EXPECT_TRUE(vec_near(closest_point_on_line(out, r.p, o, v, r.clamp), r.expected)) << r.name;
  }
}

}  // namespace
}  // namespace zv
