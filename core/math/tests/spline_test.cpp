/*
 * Checks how a spline turns control points into curve points, and how points, lengths and nearest
 * or farthest points are read back. make_spline hands out splines whose curve is marked dirty;
 * rebuild fills curve_pts and clears the mark, while length and point_at bring a dirty curve up to
 * date themselves. Single-segment evaluation and the forward differences are called without a
 * rebuild, as they answer from the control points. Outputs are often filled with odd values
 * beforehand, so a result that was never written shows up as a failure.
 */
#include "core/math/spline.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/testing/math_expect.h"

namespace zv {
namespace {

using test::vec_near;

// In these tests type 0 keeps the points as they are, 1 is Catmull-Rom, 2 is B-spline and 3 is
// Bezier. The spline comes back dirty and with no curve built, so a test that reads curve_pts
// directly has to call rebuild first.
spline make_spline(int type, int subdivisions, bool end_points, const std::vector<vector3d>& points) {
  spline s;
  s.type = type;
  // Points per segment with both ends counted, so t moves in steps of 1/(subdivisions - 1): 3
  // gives t = 0, 0.5, 1 and 5 gives quarter steps. With 1 that step would divide by zero, and
  // rebuild copies the control points instead.
  s.subdivisions = subdivisions;
  // Adds a reflected phantom point before the first and after the last control point, such as 2*c0
  // - c1. Without them a Catmull-Rom curve through four points covers only the stretch from c1 to
  // c2.
  s.end_points = end_points;
  s.control_pts.assign(points.begin(), points.end());
  s.dirty = true;
  return s;
}

::testing::AssertionResult points_are(const node_vector<vector3d>& got, const std::vector<vector3d>& expected,
                                      float tol = 1e-5f) {
  // The sizes must agree before the loop, since it indexes expected by positions taken from got.
  if (got.size() != expected.size())
    return ::testing::AssertionFailure() << got.size() << " points, expected " << expected.size();
  for (size_t i = 0; i < got.size(); ++i) {
    // The failure from vec_near is passed on with the index added, so a wrong point in a long
    // curve can be found from the message.
    auto r = vec_near(got[i], expected[i], tol);
    if (!r) return r << " at point " << i;
  }
  return ::testing::AssertionSuccess();
}

// The corners of a square, walked counter-clockwise from the origin.
const std::vector<vector3d> square = {{0, 0, 0}, {6, 0, 0}, {6, 6, 0}, {0, 6, 0}};
// Two Bezier segments sharing (4, 0, 0).
const std::vector<vector3d> two_beziers = {{0, 0, 0}, {1, 2, 0}, {3, 2, 0}, {4, 0, 0}, {5, -2, 0}, {7, -2, 0}, {8, 0, 0}};

// Curve points at t = 0, 0.5, 1 of each segment, worked by hand from the bases:
//   Catmull-Rom at 0.5: 0.5625*(P1 + P2) - 0.0625*(P0 + P3);
//   B-spline at 0: (P0 + 4P1 + P2)/6, at 0.5: (0.125P0 + 2.875P1 + 2.875P2 + 0.125P3)/6, at 1: (P1 + 4P2 + P3)/6;
//   Bezier at 0.5: 0.125P0 + 0.375P1 + 0.375P2 + 0.125P3.
// The phantoms of the square are (-6, 0, 0) before c0 and (-6, 6, 0) after c3.
TEST(Spline, rebuild_by_type_at_control_points_and_midpoints) {
  struct row {
    const char* name;
    spline s;
    std::vector<vector3d> expected;
  };
  // A join between segments appears twice in the expected lists, once as the end of one segment
  // and once as the start of the next. Three segments with 3 subdivisions therefore give 9 points,
  // not 7.
  const row cases[] = {
      {"points as they are", make_spline(0, 3, true, square), square},
      {"Catmull-Rom, no end points: the middle segment only",
       make_spline(1, 3, false, square),
       {{6, 0, 0}, {6.75f, 3, 0}, {6, 6, 0}}},
      {"Catmull-Rom through every point",
       make_spline(1, 3, true, square),
       {{0, 0, 0}, {3.375f, -0.375f, 0}, {6, 0, 0},  //
        {6, 0, 0}, {6.75f, 3, 0}, {6, 6, 0},         //
        {6, 6, 0}, {3.375f, 6.375f, 0}, {0, 6, 0}}},
      {"B-spline, pulled in from the corners",
       make_spline(2, 3, true, square),
       {{0, 0, 0}, {2.875f, 0.125f, 0}, {5, 1, 0},  //
        {5, 1, 0}, {5.75f, 3, 0}, {5, 5, 0},        //
        {5, 5, 0}, {2.875f, 5.875f, 0}, {0, 6, 0}}},
      {"Bezier, two segments, the shared point twice",
       make_spline(3, 5, false, two_beziers),
       {{0, 0, 0}, bezier_curve_point(two_beziers[0], two_beziers[1], two_beziers[2], two_beziers[3], 0.25f),
        {2, 1.5f, 0}, bezier_curve_point(two_beziers[0], two_beziers[1], two_beziers[2], two_beziers[3], 0.75f),
        {4, 0, 0}, {4, 0, 0},
        bezier_curve_point(two_beziers[3], two_beziers[4], two_beziers[5], two_beziers[6], 0.25f), {6, -1.5f, 0},
        bezier_curve_point(two_beziers[3], two_beziers[4], two_beziers[5], two_beziers[6], 0.75f), {8, 0, 0}}},
      // With end points the first window is (phantom, c0, c1, c2) and the next (c3, c3, c4, c5).
      {"Bezier with end points",
       make_spline(3, 3, true, two_beziers),
       {{-1, -2, 0}, {0.625f, 0.75f, 0}, {3, 2, 0}, {4, 0, 0}, {4.75f, -1, 0}, {7, -2, 0}}},
      {"Catmull-Rom, two points and end points: one segment",
       make_spline(1, 4, true, {{0, 0, 0}, {3, 0, 0}}),
       {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}}},
      {"B-spline, three points, no end points: copied",
       make_spline(2, 5, false, {{0, 0, 0}, {1, 1, 0}, {2, 0, 0}}),
       {{0, 0, 0}, {1, 1, 0}, {2, 0, 0}}},
      {"one subdivision copies the points", make_spline(1, 1, true, square), square},
      {"unknown type copies the points", make_spline(7, 5, true, square), square},
      {"no points", make_spline(1, 5, true, {}), {}},
  };
  for (const row& r : cases) {
    // The rows are const and rebuild changes the spline, so each case works on its own copy.
    spline s = r.s;
    // Stale points from an earlier curve must be replaced, not appended to. The row without
    // control points depends on this most: its curve has to end up empty.
    s.curve_pts.assign(3, vector3d(9, 9, 9));
    s.rebuild();
    EXPECT_FALSE(s.dirty) << r.name;
    EXPECT_TRUE(points_are(s.curve_pts, r.expected)) << r.name;
  }
}

TEST(Spline, rebuild_reserves_room_for_every_segment) {
  spline bezier = make_spline(3, 5, false, two_beziers);
  bezier.rebuild();
  // Seven control points make 6 / 3 = 2 Bezier segments, so 5 * 2 + 1 = 11 places are reserved
  // although the curve holds 10 points. The comparison is exact, so a change to the reserve
  // formula or to how the container grows fails here.
  EXPECT_EQ(bezier.curve_pts.capacity(), 5u * (6 / 3) + 1);
  spline cr = make_spline(1, 3, true, square);
  cr.rebuild();
  // Four control points and two phantoms make 6 points, and a sliding window of four fits 6 - 3 =
  // 3 times: 3 * 3 + 1 = 10 places for 9 points.
  EXPECT_EQ(cr.curve_pts.capacity(), 3u * (6 - 3) + 1);
}

TEST(Spline, set_control_point) {
  spline s = make_spline(0, 2, false, square);
  // Clears the dirty mark, so that a mark seen later can only come from set_control_pt.
  s.rebuild();
  struct row {
    int index;
    bool changes;
  };
  // Valid indices run from 0 to 3 for the square; 4 is the first one past the end. An index
  // outside the range must leave both the points and the dirty mark alone.
  const row cases[] = {{-1, false}, {4, false}, {1000, false}, {0, true}, {3, true}};
  for (const row& r : cases) {
    // A fresh copy per row keeps one row's change from reaching the next.
    spline t = s;
    t.set_control_pt(r.index, {-7, -7, -7});
    EXPECT_EQ(t.dirty, r.changes) << r.index;
    if (r.changes) {
      EXPECT_TRUE(vec_near(t.control_pts[r.index], {-7, -7, -7}, 0)) << r.index;
    } else {
      EXPECT_TRUE(points_are(t.control_pts, square, 0)) << r.index;
    }
  }
}

TEST(Spline, copy_takes_every_field) {
  spline s = make_spline(2, 4, true, square);
  s.num_segments = 1;
  // Gives the copy a filled curve and a cleared dirty mark to take over.
  s.rebuild();
  spline t;
  t = s;
  EXPECT_TRUE(points_are(t.control_pts, square, 0));
  EXPECT_EQ(t.curve_pts.size(), s.curve_pts.size());
  EXPECT_EQ(t.subdivisions, 4);
  EXPECT_EQ(t.num_segments, 1);
  EXPECT_EQ(t.type, 2);
  EXPECT_TRUE(t.end_points);
  EXPECT_FALSE(t.dirty);
  // Assigning a spline to itself must keep its points; an assignment that emptied its own list
  // before copying would lose them.
  spline& self = t;
  t = self;
  EXPECT_TRUE(points_are(t.control_pts, square, 0));
}

TEST(Spline, segment_point) {
  struct row {
    const char* name;
    spline s;
    int segment;
    float t;
    vector3d expected;
  };
  // A segment that does not exist gives zero, not whatever the output held.
  const vector3d none(0, 0, 0);
  // Here t runs from 0 to 1 inside the given segment. An unknown type gives zero, unlike rebuild,
  // which copies the control points for it.
  const row cases[] = {
      {"points: a quarter along segment 1", make_spline(0, 2, false, square), 1, 0.25f, {6, 1.5f, 0}},
      {"points: past the last segment", make_spline(0, 2, false, square), 3, 0.5f, none},
      // Reflected neighbours at the ends whatever the end-points flag says.
      {"Catmull-Rom: first segment", make_spline(1, 2, false, square), 0, 0.5f, {3.375f, -0.375f, 0}},
      {"Catmull-Rom: middle segment at its start", make_spline(1, 2, false, square), 1, 0, {6, 0, 0}},
      {"Catmull-Rom: last segment", make_spline(1, 2, false, square), 2, 0.5f, {3.375f, 6.375f, 0}},
      {"Catmull-Rom: no such segment", make_spline(1, 2, false, square), 3, 0.5f, none},
      {"Catmull-Rom: negative segment", make_spline(1, 2, false, square), -1, 0.5f, none},
      {"B-spline: middle segment", make_spline(2, 2, false, square), 1, 0.5f, {5.75f, 3, 0}},
      {"B-spline: first segment start", make_spline(2, 2, false, square), 0, 0, {0, 0, 0}},
      {"Bezier: segment 1 at 0 is c3", make_spline(3, 2, false, two_beziers), 1, 0, two_beziers[3]},
      {"Bezier: segment 1 at 1 is c6", make_spline(3, 2, false, two_beziers), 1, 1, two_beziers[6]},
      {"Bezier: segment 1 middle", make_spline(3, 2, false, two_beziers), 1, 0.5f, {6, -1.5f, 0}},
      {"Bezier: segment 2 needs c9", make_spline(3, 2, false, two_beziers), 2, 0, none},
      {"Bezier: negative segment", make_spline(3, 2, false, two_beziers), -1, 0, none},
      {"unknown type", make_spline(5, 2, false, square), 0, 0.5f, none},
  };
  for (const row& r : cases) {
    vector3d out(99, 99, 99);
    r.s.segment_point(r.segment, r.t, out);
    EXPECT_TRUE(vec_near(out, r.expected)) << r.name;
  }
  const spline b = make_spline(3, 2, false, two_beziers);
  vector3d out;
  // bezier_point takes t counted over the whole curve: 1.5 less segment 1 leaves 0.5, the same
  // place as segment_point(1, 0.5).
  b.bezier_point(1, 1.5f, out);
  EXPECT_TRUE(vec_near(out, {6, -1.5f, 0}));
}

TEST(Spline, forward_differences_walk_the_bezier_segment) {
  const spline s = make_spline(3, 2, false, two_beziers);
  vector3d p, d1, d2, d3;
  s.bezier_forward_differences(0, 0, 0.5f, p, d1, d2, d3);
  // A = -P0 + 3P1 - 3P2 + P3 = (-2, 0, 0); third difference 6*A*h^3.
  EXPECT_TRUE(vec_near(p, {0, 0, 0}));
  // With h = 0.5 this is 6 * -2 * 0.125 = -1.5 in x; y is 0 because A has no y part.
  EXPECT_TRUE(vec_near(d3, {-1.5f, 0, 0}));

  const float h = 0.125f;
  for (int seg = 0; seg < 2; ++seg) {
    s.bezier_forward_differences(seg, 0.25f, h, p, d1, d2, d3);
    // Six steps of 0.125 from 0.25 end exactly at t = 1, the end of the segment.
    for (int step = 1; step <= 6; ++step) {
      // The order matters: each value must add the next difference as it stood before this step.
      // Updating d2 or d1 first would move p by a difference that belongs to a later step. d3
      // stays fixed because the curve is a cubic.
      p += d1;
      d1 += d2;
      d2 += d3;
      vector3d expected;
      // The forward differences start from a t inside the segment, but bezier_point wants the
      // segment number added to it.
      s.bezier_point(seg, static_cast<float>(seg) + 0.25f + step * h, expected);
      EXPECT_TRUE(vec_near(p, expected, 1e-4f)) << seg << " step " << step;
    }
  }

  vector3d q0(5, 5, 5), q1 = q0, q2 = q0, q3 = q0;
  // Segment 2 would need control points up to c9 and the list ends at c6, so all four outputs are
  // set to zero.
  s.bezier_forward_differences(2, 0, h, q0, q1, q2, q3);  // no segment 2
  for (const vector3d& q : {q0, q1, q2, q3}) EXPECT_TRUE(vec_near(q, {0, 0, 0}, 0));
  vector3d out(5, 5, 5);
  s.bezier_point(-1, 0, out);
  EXPECT_TRUE(vec_near(out, {0, 0, 0}, 0));
}

TEST(Spline, length_and_point_at) {
  spline s = make_spline(0, 2, false, {{0, 0, 0}, {3, 0, 0}, {3, 4, 0}});
  // The legs are 3 and 4 long. The spline is still dirty here, so length has to build the curve
  // before it can measure it.
  EXPECT_FLOAT_EQ(s.length(), 7);
  EXPECT_FALSE(s.dirty);
  struct row {
    float f;
    vector3d expected;
  };
  // The fraction is of the length, not of the point count: 0.5 means 3.5 of 7, which is the whole
  // first leg and 0.5 up the second. Fractions outside 0 to 1 stop at the ends.
  const row cases[] = {
      {0, {0, 0, 0}}, {-1, {0, 0, 0}}, {1, {3, 4, 0}}, {1.5f, {3, 4, 0}}, {0.5f, {3, 0.5f, 0}}, {3.0f / 7, {3, 0, 0}},
  };
  for (const row& r : cases) {
    vector3d out;
    s.point_at(r.f, out);
    EXPECT_TRUE(vec_near(out, r.expected)) << r.f;
  }

  // point_at rebuilds a dirty curve first.
  s.set_control_pt(2, {3, 8, 0});
  vector3d out;
  s.point_at(1, out);
  EXPECT_TRUE(vec_near(out, {3, 8, 0}));
  EXPECT_FLOAT_EQ(s.length(), 11);

  // A single point has no length to divide by, so it is returned for any fraction tried; with no
  // points the output becomes zero.
  spline one = make_spline(0, 2, false, {{1, 2, 3}});
  one.point_at(0.5f, out);
  EXPECT_TRUE(vec_near(out, {1, 2, 3}, 0));
  EXPECT_EQ(one.length(), 0);
  spline none = make_spline(0, 2, false, {});
  out = vector3d(9, 9, 9);
  none.point_at(0.5f, out);
  EXPECT_TRUE(vec_near(out, {0, 0, 0}, 0));
}

TEST(Spline, point_at_across_a_point_standing_twice) {
  // A Bezier curve repeats its shared point; the zero-length step must not give NaN.
  spline s = make_spline(0, 2, false, {{0, 0, 0}, {0, 0, 0}, {2, 0, 0}});
  vector3d out;
  // Both the distance wanted and the length of the first step are 0 here, so their quotient would
  // be 0/0.
  s.point_at(0, out);
  EXPECT_TRUE(vec_near(out, {0, 0, 0}, 0));
  s.point_at(0.5f, out);
  EXPECT_TRUE(vec_near(out, {1, 0, 0}, 0));
}

TEST(Spline, closest_and_farthest_points) {
  // Type 0 makes the curve equal to the control points, so one expected index serves both the
  // curve and the control point searches. Points 1 and 3 coincide to test ties.
  spline s = make_spline(0, 2, false, {{0, 0, 0}, {5, 0, 0}, {0, 5, 0}, {5, 0, 0}});
  s.rebuild();
  struct row {
    const char* name;
    vector3d p;
    int closest, farthest;
  };
  const row cases[] = {
      {"near the repeated point: the earlier wins", {4, 0, 0}, 1, 2},
      {"all at the same distance: the first wins", {2.5f, 2.5f, 0}, 0, 0},
      {"near the origin; (5,0,0) and (0,5,0) tie for farthest", {-1, -1, 0}, 0, 1},
      {"above", {0, 9, 0}, 2, 1},
  };
  for (const row& r : cases) {
    // Neither a valid index nor the -1 used for an empty spline.
    int index = -5;
    EXPECT_TRUE(vec_near(s.closest_curve_point(r.p, &index), s.curve_pts[r.closest], 0)) << r.name;
    EXPECT_EQ(index, r.closest) << r.name;
    EXPECT_TRUE(vec_near(s.closest_control_point(r.p, &index), s.control_pts[r.closest], 0)) << r.name;
    EXPECT_EQ(index, r.closest) << r.name;
    EXPECT_TRUE(vec_near(s.farthest_curve_point(r.p, &index), s.curve_pts[r.farthest], 0)) << r.name;
    EXPECT_EQ(index, r.farthest) << r.name;
    EXPECT_TRUE(vec_near(s.farthest_control_point(r.p, &index), s.control_pts[r.farthest], 0)) << r.name;
    EXPECT_EQ(index, r.farthest) << r.name;
  }

  const spline empty;
  int index = 7;
  // With nothing to search, the query point itself comes back and the index becomes -1.
  EXPECT_TRUE(vec_near(empty.closest_curve_point({1, 2, 3}, &index), {1, 2, 3}, 0));
  EXPECT_EQ(index, -1);
  index = 7;
  EXPECT_TRUE(vec_near(empty.farthest_control_point({1, 2, 3}, &index), {1, 2, 3}, 0));
  EXPECT_EQ(index, -1);
  EXPECT_TRUE(vec_near(empty.closest_control_point({1, 2, 3}), {1, 2, 3}, 0));
}

TEST(Spline, closest_point_to_line) {
  struct row {
    const char* name;
    std::vector<vector3d> curve;
    vector3d p, v;
    vector3d expected;
  };
  const std::vector<vector3d> along_x = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}};
  // p is a point on the line and v its direction, of unit length in these rows. Where two
  // candidates cannot be found, the result is p itself.
  const row cases[] = {
      // Nearest (2,0,0) then (3,0,0), seen at equal angles from p: halfway between them.
      {"crossing between two points", along_x, {2.5f, 5, 0}, {0, -1, 0}, {2.5f, 0, 0}},
      // Distances only fall, so every point becomes the best and no second is ever chosen.
      {"no second candidate", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {2.2f, 5, 0}, {0, -1, 0}, {2.2f, 5, 0}},
      // Along the line: both candidates on one side of the origin; equal distances give the second.
      {"parallel, same side", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {10, 0, 0}, {1, 0, 0}, {1, 0, 0}},
      {"parallel, opposite sides", {{-1, 0, 0}, {1, 0, 0}}, {0.5f, 0, 0}, {1, 0, 0}, {0.5f, 0, 0}},
      {"one point", {{3, 3, 3}}, {0, 1, 0}, {1, 0, 0}, {0, 1, 0}},
      {"no points", {}, {0, 1, 0}, {1, 0, 0}, {0, 1, 0}},
  };
  for (const row& r : cases) {
    spline s;
    // The curve is filled in directly and never rebuilt, so each row controls exactly which points
    // the search sees and in what order.
    s.curve_pts.assign(r.curve.begin(), r.curve.end());
    vector3d out(99, 99, 99);
    s.closest_point_to_line(out, r.p, r.v);
    EXPECT_TRUE(vec_near(out, r.expected)) << r.name;
  }
}

}  // namespace
}  // namespace zv
