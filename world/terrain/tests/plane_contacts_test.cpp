/*
 * Checks where a sphere touches the solid behind two or three planes, and where a line or segment
 * meets a plane or a triangle. The contact functions return whether there is a contact and write
 * the point through their last argument. Most tests preset that argument to a value no answer
 * would have, which tells a written result from an untouched one. The expected points are worked
 * out by hand, except for nearly parallel planes, where two functions are compared with each
 * other.
 */
#include "world/terrain/plane_contacts.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/testing/math_expect.h"

namespace zv {
namespace {

using test::vec_near;

// The plane holds the points with dot(normal, p) = d, and the solid is the side where the product
// is smaller.
plane make(vector3d n, float d) {
  plane p;
  p.normal = n;
  p.d = d;
  return p;
}

TEST(PlaneContacts, a_crease_gives_the_nearest_point_of_the_solid_behind_both_planes) {
  const plane floor = make({0, 1, 0}, 0);
  const plane wall = make({1, 0, 0}, 0);  // solid where x < 0 and y < 0
  const vector3d none(-99, -99, -99);
  struct row {
    const char* name;
    plane f, g;
    vector3d c;
    float r;
    bool contact;
    vector3d out;
  };
  // In the out-of-reach row the centre is 0.8 from each plane but sqrt(0.64 + 0.64) = 1.13 from
  // the edge, so radius 1 falls short. In the last row the common solid starts at y = -1, which is
  // 1.5 below the centre and within radius 2.
  const row rows[] = {
      {"over the edge: the edge's nearest point", floor, wall, {0.5f, 0.5f, 3}, 1, true, {0, 0, 3}},
      {"above the solid: the foot on the floor", floor, wall, {-0.5f, 0.5f, 0}, 1, true, {-0.5f, 0, 0}},
      {"beside the solid: the foot on the wall", floor, wall, {0.5f, -0.5f, 0}, 1, true, {0, -0.5f, 0}},
      {"exactly the radius from a plane: none", floor, wall, {-0.5f, 1, 0}, 1, false, none},
      {"the edge out of reach", floor, wall, {0.8f, 0.8f, 0}, 1, false, none},
      {"parallel, facing apart: no common solid", floor, make({0, -1, 0}, -1), {0, 0.5f, 0}, 1, false, none},
      {"parallel, same way: the lower plane's solid", floor, make({0, 1, 0}, -1), {0, 0.5f, 0}, 2, true,
       {0, -1, 0}},
  };
  for (const row& r : rows) {
    vector3d out = none;
    EXPECT_EQ(sphere_crease_contact(r.c, r.r, r.f, r.g, out), r.contact) << r.name;
    EXPECT_TRUE(vec_near(out, r.out)) << r.name;
  }
}

TEST(PlaneContacts, a_corner_of_three_planes) {
  const plane x = make({1, 0, 0}, 0), y = make({0, 1, 0}, 0), z = make({0, 0, 1}, 0);
  vector3d out(-99, -99, -99);
  EXPECT_TRUE(sphere_corner_contact({0.5f, 0.5f, 0.5f}, 1, x, y, z, out));
  EXPECT_TRUE(vec_near(out, {0, 0, 0}));
  // Every crease is within reach, the corner (0.75 squared away) is not.
  EXPECT_FALSE(sphere_corner_contact({0.5f, 0.5f, 0.5f}, 0.8f, x, y, z, out));
  // A crease point behind the third plane is the answer.
  EXPECT_TRUE(sphere_corner_contact({0.5f, 0.5f, -2}, 1, x, y, z, out));
  // The x and y planes cross along the z axis; its nearest point is 0.71 from the centre and
  // already behind the z plane, so the corner at the origin plays no part.
  EXPECT_TRUE(vec_near(out, {0, 0, -2}));
}

TEST(PlaneContacts, nearly_parallel_planes_take_the_wedge_form) {
  const plane f = make({0, 1, 0}, 0);
  // A cosine of 0.9995 leaves f and g about 1.8 degrees apart.
  const float c = 0.9995f, s = std::sqrt(1 - c * c);
  const plane g = make({s, c, 0}, 0);
  const plane h = make({-1, 0, 0}, 2);  // solid where x > -2
  // The two results start out different, so they can only agree if the calls wrote them.
  vector3d corner(0, 0, 0), wedge(1, 1, 1);
  const vector3d centre(-1.5f, 0.4f, 0);
  const bool corner_contact = sphere_corner_contact(centre, 1, f, g, h, corner);
  EXPECT_EQ(corner_contact, sphere_wedge_contact(centre, 1, f, g, h, wedge));
  EXPECT_TRUE(corner_contact);
  EXPECT_TRUE(vec_near(corner, wedge));
}

TEST(PlaneContacts, a_line_meets_a_plane_beyond_its_ends) {
  vector3d out(0, 0, 0);
  // The plane is x = 5 and the segment covers x from 0 to 1, so the point lies at five times its
  // length.
  EXPECT_TRUE(segment_plane_intersection({0, 1, 0}, {1, 1, 0}, 1, 0, 0, 5, out));
  EXPECT_TRUE(vec_near(out, {5, 1, 0})) << "not clamped to the segment";
  EXPECT_TRUE(segment_plane_intersection({0, 1, 0}, {2, 1, 0}, -1, 0, 0, 1, out));
  EXPECT_TRUE(vec_near(out, {-1, 1, 0}));
  out = vector3d(7, 7, 7);
  EXPECT_FALSE(segment_plane_intersection({0, 1, 0}, {0, 1, 3}, 1, 0, 0, 5, out)) << "parallel";
  EXPECT_FALSE(segment_plane_intersection({2, 1, 0}, {2, 1, 0}, 1, 0, 0, 5, out)) << "no direction";
  EXPECT_TRUE(vec_near(out, {7, 7, 7}));
}

TEST(SegmentFaceTest, takes_its_normal_from_the_corners_and_crosses_from_either_side) {
  vector3d out;
  // Counter-clockwise from +y; the rule is the triangle's, so a segment from either side crosses.
  EXPECT_TRUE(segment_face_test({0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {0.2f, 1, 0.2f}, {0.2f, -1, 0.2f}, out));
  EXPECT_TRUE(vec_near(out, vector3d(0.2f, 0, 0.2f)));
  // Swapping two corners turns the normal over, and the segment must still cross.
  EXPECT_TRUE(segment_face_test({0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {0.2f, 1, 0.2f}, {0.2f, -1, 0.2f}, out));
  // The far edge is x + z = 1, and 0.8 + 0.8 = 1.6 lies beyond it.
  EXPECT_FALSE(segment_face_test({0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {0.8f, 1, 0.8f}, {0.8f, -1, 0.8f}, out));
}

}  // namespace
}  // namespace zv
