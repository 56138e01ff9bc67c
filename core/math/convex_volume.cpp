/*
 * Tests points and spheres against a list of planes and cuts polygons by the same list. The tests
 * want distances on the positive side while clip_polygon keeps the non-positive side, so its
 * result is not the part of the polygon that contains_point accepts.
 */
#include "core/math/convex_volume.h"

namespace zv {

bool convex_volume::contains_point(const vector3d& p) const {
  for (const plane& pl : planes)
    if (pl.signed_distance(p) < 0.0f) return false;
  return true;
}

bool convex_volume::contains_sphere(const sphere& s) const {
  for (const plane& pl : planes)
    if (pl.signed_distance(s.center) < s.radius) return false;
  return true;
}

bool convex_volume::touches_sphere(const sphere& s) const {
  for (const plane& pl : planes)
    if (pl.signed_distance(s.center) < -s.radius) return false;
  return true;
}

namespace {

bool opposite_signs(float a, float b) { return (a < 0.0f && b > 0.0f) || (a > 0.0f && b < 0.0f); }

// The fraction is where the distance reaches zero: da = -1 and db = 3 give 1/4 of the way from a
// to b. Opposite signs keep da - db away from zero.
vector3d crossing(const vector3d& a, float da, const vector3d& b, float db) { return a + (b - a) * (da / (da - db)); }

void clip_by_plane(const plane& pl, const polygon3d& in, polygon3d& out) {
  out.clear();
  const vector3d first = in.front();
  const float dfirst = pl.signed_distance(first);
  vector3d prev = first;
  float dprev = dfirst;
  if (dprev <= 0.0f) out.push_back(prev);
  for (size_t i = 1; i < in.size(); ++i) {
    const vector3d cur = in[i];
    const float dcur = pl.signed_distance(cur);
    if (opposite_signs(dprev, dcur)) out.push_back(crossing(prev, dprev, cur, dcur));
    if (dcur <= 0.0f) out.push_back(cur);
    prev = cur;
    dprev = dcur;
  }
  // The closing edge adds only its crossing, since first was dealt with before the loop.
  if (opposite_signs(dfirst, dprev)) out.push_back(crossing(prev, dprev, first, dfirst));
}

}  // namespace

void convex_volume::clip_polygon(const polygon3d& in, polygon3d& out) const {
  polygon3d work = in;
  polygon3d next;
  for (const plane& pl : planes) {
    // clip_by_plane reads in.front(), so it must not get an empty polygon.
    if (work.empty()) break;
    clip_by_plane(pl, work, next);
    work.swap(next);
  }
  out.swap(work);
}

}  // namespace zv
