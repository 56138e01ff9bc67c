#pragma once
// spline: control points turned into a polyline of curve points, for polytubes, web lines, path
// graph edges and camera tracks.
//
// Rules of the room:
// - Four kinds by type: 0 the control points as they are, 1 Catmull-Rom, 2 uniform cubic B-spline,
//   3 cubic Bezier (3n + 1 control points for n segments; segment k uses points 3k .. 3k + 3 and
//   neighbours share their end point). For any other type rebuild copies the control points and
//   segment evaluation writes nothing.
// - The curve points are made lazily: a change of a control point sets dirty, and length and
//   point_at rebuild first. The closest/farthest searches and closest_point_to_line read the curve
//   points as they are.
// - Each segment contributes `subdivisions` points, both ends included, so the end point shared by
//   two segments stands twice in the curve points.
// - With end points set, a phantom point is added before the first control point (2*c0 - c1) and
//   after the last (2*cl - c(l-1)), so types 1 and 2 pass through the end points.
// - Segment evaluation (segment_point, bezier_point, bezier_forward_differences) gives zero vectors
//   for a segment that does not exist (or a type it does not know), never an untouched output.
// - Both arrays take their storage from the pooled node allocator and grow by doubling.

#include "core/base/memory.h"
#include "core/math/vector3d.h"

namespace zv {

class spline {
public:
  node_vector<vector3d> control_pts;
  node_vector<vector3d> curve_pts;
  int subdivisions = 0;  // points per segment, both ends included
  int num_segments = 0;  // kept for the owner; not read here
  int type = 0;
  bool end_points = false;
  bool dirty = false;

  // Replaces a control point and sets dirty; an index outside the points changes nothing.
  void set_control_pt(int index, const vector3d& v);
  // Regenerates the curve points from the control points and clears dirty.
  void rebuild();

  // The point at t (0..1) of segment a, straight from the control points.
  void segment_point(int a, float t, vector3d& out) const;
  // The Bezier point of segment a at t = s - a.
  void bezier_point(int a, float s, vector3d& out) const;
  // The point at t of Bezier segment a and its first, second and third forward differences for
  // steps of h: adding the third to the second, the second to the first and the first to the point
  // after each step walks the segment.
  void bezier_forward_differences(int a, float t, float h, vector3d& point, vector3d& d1, vector3d& d2,
                                  vector3d& d3) const;

  // The length of the curve polyline (rebuilt first when dirty); 0 below two curve points.
  float length();
  // The point at fraction f (clamped to 0..1) of the curve's length.
  void point_at(float f, vector3d& out);

  // The curve (or control) point nearest to / farthest from p, the earliest on a tie; p itself and
  // index -1 when there are no points.
  vector3d closest_curve_point(const vector3d& p, int* index = nullptr) const;
  vector3d closest_control_point(const vector3d& p, int* index = nullptr) const;
  vector3d farthest_curve_point(const vector3d& p, int* index = nullptr) const;
  vector3d farthest_control_point(const vector3d& p, int* index = nullptr) const;

  // Where the line through p along v meets the curve, estimated from the two curve points nearest
  // to the segment p - 1000v .. p + 1000v; p itself when no estimate can be made.
  void closest_point_to_line(vector3d& out, const vector3d& p, const vector3d& v) const;
};

// The curve bases over a window of four points at t in 0..1.
vector3d catmull_rom_point(const vector3d& p0, const vector3d& p1, const vector3d& p2, const vector3d& p3, float t);
vector3d bspline_point(const vector3d& p0, const vector3d& p1, const vector3d& p2, const vector3d& p3, float t);
vector3d bezier_curve_point(const vector3d& p0, const vector3d& p1, const vector3d& p2, const vector3d& p3, float t);

}  // namespace zv
