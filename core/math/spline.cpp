/*
 * Evaluates cubic curves over control points and keeps a sampled polyline of them in curve_pts.
 * Changing a control point marks the polyline dirty; length and point_at rebuild it on demand,
 * while the const searches read it as it stands. segment_point and the Bezier functions work
 * straight from the control points and need no rebuild. Types 1, 2 and 3 select Catmull-Rom,
 * B-spline and Bezier.
 */
#include "core/math/spline.h"

#include <cmath>
#include <cstdint>

#include "core/math/plane.h"

namespace zv {

// The weights add up to 2, hence the final half. At t = 0 only p1 is left and at t = 1 only p2, so
// the curve passes through its inner points.
vector3d catmull_rom_point(const vector3d& p0, const vector3d& p1, const vector3d& p2, const vector3d& p3, float t) {
  const float t2 = t * t, t3 = t2 * t;
  return ((-t3 + 2 * t2 - t) * p0 + (3 * t3 - 5 * t2 + 2) * p1 + (-3 * t3 + 4 * t2 + t) * p2 + (t3 - t2) * p3) * 0.5f;
}

// The weights add up to 6. At t = 0 the result is (p0 + 4*p1 + p2) / 6, so the curve is drawn
// towards the control points without generally touching them.
vector3d bspline_point(const vector3d& p0, const vector3d& p1, const vector3d& p2, const vector3d& p3, float t) {
  const float t2 = t * t, t3 = t2 * t, u = 1 - t;
  return (u * u * u * p0 + (3 * t3 - 6 * t2 + 4) * p1 + (-3 * t3 + 3 * t2 + 3 * t + 1) * p2 + t3 * p3) * 0.16666667f;
}

vector3d bezier_curve_point(const vector3d& p0, const vector3d& p1, const vector3d& p2, const vector3d& p3, float t) {
  const float t2 = t * t, t3 = t2 * t, u = 1 - t;
  return u * u * u * p0 + (3 * t3 - 6 * t2 + 3 * t) * p1 + (3 * t2 - 3 * t3) * p2 + t3 * p3;
}

namespace {

vector3d basis_point(int type, const vector3d* w, float t) {
  switch (type) {
    case 1:
      return catmull_rom_point(w[0], w[1], w[2], w[3], t);
    case 2:
      return bspline_point(w[0], w[1], w[2], w[3], t);
    default:
      return bezier_curve_point(w[0], w[1], w[2], w[3], t);
  }
}

// The reflection of `next` through `end`: the phantom point beyond an end of the curve.
vector3d phantom(const vector3d& end, const vector3d& next) { return end * 2.0f - next; }

// The element of points with the smallest (or largest) squared distance to p; the earliest wins.
vector3d extreme_point(const node_vector<vector3d>& points, const vector3d& p, int* index, bool farthest) {
  // Stays -1 for an empty list, which then returns p itself and reports index -1.
  int best = -1;
  float best_d2 = 0;
  for (size_t i = 0; i < points.size(); ++i) {
    const float d2 = vector3d_distance2(points[i], p);
    if (best < 0 || (farthest ? d2 > best_d2 : d2 < best_d2)) {
      best = static_cast<int>(i);
      best_d2 = d2;
    }
  }
  if (index) *index = best;
  return best < 0 ? p : points[best];
}

}  // namespace

void spline::set_control_pt(int index, const vector3d& v) {
  if (index < 0 || static_cast<size_t>(index) >= control_pts.size()) return;
  control_pts[index] = v;
  dirty = true;
}

void spline::rebuild() {
  dirty = false;
  node_vector<vector3d>().swap(curve_pts);
  const int64_t n = static_cast<int64_t>(control_pts.size());
  const int64_t m = end_points ? n + 2 : n;
  // Fewer than four points make no window, and one subdivision would divide by zero below; the
  // control points then serve as the polyline. With end points set, passing this test also ensures
  // the two control points that the phantoms need.
  if (type < 1 || type > 3 || m <= 3 || subdivisions <= 1) {
    curve_pts.assign(control_pts.begin(), control_pts.end());
    return;
  }
  // Bezier windows share one point and the others overlap by three: without end points, 7 control
  // points give 2 Bezier segments or 4 of the other types.
  const int64_t segments = type == 3 ? (m - 1) / 3 : m - 3;
  curve_pts.reserve(static_cast<size_t>(subdivisions * segments + 1));

  // Index i of the point sequence with the phantoms (when end points are set) in place.
  auto point = [&](int64_t i) -> vector3d {
    if (!end_points) return control_pts[i];
    // With c0 at 1 and c1 at 3 the phantom stands at -1, so the curve can start at c0.
    if (i == 0) return phantom(control_pts[0], control_pts[1]);
    if (i == m - 1) return phantom(control_pts[n - 1], control_pts[n - 2]);
    return control_pts[i - 1];
  };

  int64_t i0 = 0, i1 = 1, i2 = 2, i3 = 3;
  bool first = true;
  // Dividing by subdivisions - 1 makes t reach both ends: 5 subdivisions give 0, 0.25, 0.5, 0.75
  // and 1. A point where two segments meet is therefore stored twice.
  const float last = static_cast<float>(subdivisions - 1);
  // Bezier points left over after the last full window add nothing to the curve.
  while (i3 < m) {
    const vector3d window[4] = {point(i0), point(i1), point(i2), point(i3)};
    for (int i = 0; i < subdivisions; ++i) curve_pts.push_back(basis_point(type, window, static_cast<float>(i) / last));
    if (type == 3) {
      // With end points the first window's P0 is the phantom, but it stood on c0 for moving on.
      i0 = (first && end_points ? 1 : i0) + 3;
      i1 += 3, i2 += 3, i3 += 3;
    } else {
      // The window slides by one point: 0, 1, 2, 3 is followed by 1, 2, 3, 4.
      i1 += 1, i2 += 1, i3 += 1;
      i0 = i1 - 1;
    }
    first = false;
  }
}

void spline::segment_point(int a, float t, vector3d& out) const {
  const int64_t n = static_cast<int64_t>(control_pts.size());
  if (type == 3) {
    // bezier_point expects the segment number added to the local parameter and subtracts it again.
    bezier_point(a, static_cast<float>(a) + t, out);
    return;
  }
  // Segment a runs from control point a to a + 1, so the last valid a is n - 2.
  if (type < 0 || type > 2 || a < 0 || static_cast<int64_t>(a) + 1 >= n) {
    out = zero_vector;  // an output left alone may be an uninitialised vector3d
    return;
  }
  const vector3d& p1 = control_pts[a];
  const vector3d& p2 = control_pts[a + 1];
  if (type == 0) {
    out = p1 + (p2 - p1) * t;
    return;
  }
  // A missing neighbour at either end is replaced by a phantom here whether or not end_points is
  // set.
  const vector3d p0 = a > 0 ? control_pts[a - 1] : phantom(p1, p2);
  const vector3d p3 = static_cast<int64_t>(a) + 2 < n ? control_pts[a + 2] : phantom(p2, p1);
  const vector3d window[4] = {p0, p1, p2, p3};
  out = basis_point(type, window, t);
}

void spline::bezier_point(int a, float s, vector3d& out) const {
  // Segment a uses points 3a to 3a + 3, so 7 points allow a = 0 and 1. The 64-bit product keeps a
  // large a from overflowing.
  if (a < 0 || 3 * static_cast<int64_t>(a) + 3 >= static_cast<int64_t>(control_pts.size())) {
    out = zero_vector;
    return;
  }
  const vector3d* c = &control_pts[3 * a];
  out = bezier_curve_point(c[0], c[1], c[2], c[3], s - static_cast<float>(a));
}

// Prepares stepping along a segment by additions alone: after point += d1, d1 += d2, d2 += d3 the
// point is the one at t + h. For u^3 with t = 0 and h = 1 the differences are 1, 6, 6, giving 0,
// 1, 8, 27.
void spline::bezier_forward_differences(int a, float t, float h, vector3d& point, vector3d& d1, vector3d& d2,
                                        vector3d& d3) const {
  if (a < 0 || 3 * static_cast<int64_t>(a) + 3 >= static_cast<int64_t>(control_pts.size())) {
    point = d1 = d2 = d3 = zero_vector;
    return;
  }
  const vector3d* c = &control_pts[3 * a];
  // The segment as A*u^3 + B*u^2 + C*u + P0.
  const vector3d A = -c[0] + 3.0f * c[1] - 3.0f * c[2] + c[3];
  const vector3d B = 3.0f * c[0] - 6.0f * c[1] + 3.0f * c[2];
  const vector3d C = 3.0f * c[1] - 3.0f * c[0];
  const float t2 = t * t, h2 = h * h, h3 = h2 * h;
  bezier_point(a, static_cast<float>(a) + t, point);
  // Each product left to right: A(3t^2h + 3th^2 + h^3) + B(2th + h^2) + Ch, 6Ath^2 + 6Ah^3 + 2Bh^2, 6Ah^3.
  d1 = A * (3 * t2 * h + 3 * t * h2 + h3) + B * (2 * t * h + h2) + C * h;
  d2 = A * 6.0f * t * h2 + A * 6.0f * h3 + B * 2.0f * h2;
  d3 = A * 6.0f * h3;
}

// Adds up the straight chords between samples, so the result depends on the subdivisions; fewer
// than two samples give 0.
float spline::length() {
  if (dirty) rebuild();
  float total = 0;
  for (size_t i = 1; i < curve_pts.size(); ++i) total += (curve_pts[i] - curve_pts[i - 1]).length();
  return total;
}

void spline::point_at(float f, vector3d& out) {
  if (f < 0) f = 0;
  if (f > 1) f = 1;
  if (dirty) rebuild();
  if (curve_pts.size() < 2) {
    out = curve_pts.empty() ? zero_vector : curve_pts[0];
    return;
  }
  // f is a share of the length, not of the curve parameter. With chords 3 and 5, f = 0.5 gives r =
  // 4: the first chord uses up 3 and the point lies 1/5 along the second.
  float r = length() * f;
  for (size_t i = 1; i < curve_pts.size(); ++i) {
    const vector3d& p = curve_pts[i - 1];
    const vector3d& q = curve_pts[i];
    const float d = (q - p).length();
    if (r <= d) {
      // A zero-length pair (a point standing twice) is reached only with r = 0: its start point.
      out = d > 0 ? p + (q - p) * (r / d) : p;
      return;
    }
    r -= d;
  }
  // Rounding can leave a small rest of r after the last chord; the end point then stands in.
  out = curve_pts.back();
}

vector3d spline::closest_curve_point(const vector3d& p, int* index) const { return extreme_point(curve_pts, p, index, false); }
vector3d spline::closest_control_point(const vector3d& p, int* index) const {
  return extreme_point(control_pts, p, index, false);
}
vector3d spline::farthest_curve_point(const vector3d& p, int* index) const { return extreme_point(curve_pts, p, index, true); }
vector3d spline::farthest_control_point(const vector3d& p, int* index) const {
  return extreme_point(control_pts, p, index, true);
}

void spline::closest_point_to_line(vector3d& out, const vector3d& p, const vector3d& v) const {
  // The line is probed as a segment reaching 1000 times v to each side of p.
  const vector3d probe_start = p - v * 1000.0f;
  const vector3d probe = v * 2000.0f;
  int best = -1, second = -1;
  float best_e = 0, second_e = 0;
  for (size_t i = 0; i < curve_pts.size(); ++i) {
    vector3d on_probe;
    closest_point_on_line(on_probe, curve_pts[i], probe_start, probe, true);
    const float e = vector3d_distance2(curve_pts[i], on_probe);
    // A new best does not push the old best down to second.
    if (best < 0 || e < best_e) {
      best = static_cast<int>(i), best_e = e;
    } else if (second < 0 || e < second_e) {
      second = static_cast<int>(i), second_e = e;
    }
  }
  vector3d result = p;
  if (best >= 0 && second >= 0) {
    const vector3d& bp = curve_pts[best];
    const vector3d& sp = curve_pts[second];
    vector3d a = bp - p, b = sp - p;
    a.normalize();
    b.normalize();
    // These are cosines only if v has unit length.
    const float ca = vector3d_dot(a, v), cb = vector3d_dot(b, v);
    if (std::fabs(ca) < 0.999f) {
      // The second sample lies practically on the line as seen from p, so it is taken without
      // blending.
      if (std::fabs(cb) >= 0.999f) {
        result = sp;
      } else {
        const float alpha = std::acos(ca), beta = std::acos(cb);
        // The angles to the line set the blend: 0.1 for bp and 0.3 for sp give a point a quarter
        // of the way from bp to sp.
        result = bp + (sp - bp) * (alpha / (alpha + beta));
      }
    } else {
      const float db = vector3d_dot(bp, p), ds = vector3d_dot(sp, p);
      if ((db >= 0 && ds >= 0) || (db <= 0 && ds <= 0)) result = best_e < second_e ? bp : sp;
    }
  }
  out = result;
}

}  // namespace zv
