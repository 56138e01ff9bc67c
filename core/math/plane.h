#pragma once
// plane: an oriented infinite plane, the building block of view frustums, convex boxes and portals.
//
// A plane is its distance d and unit normal (in this order). A point p lies on it when
// normal.p = d; the signed distance normal.p - d is positive on the side the normal points to.
// Normals are made unit length only above the math layer's tolerance; a zero normal stays zero.

#include "core/math/vector3d.h"

namespace zv {

struct plane {
  float d;
  vector3d normal;

  plane() = default;

  // Through p with normal n.
  plane& set(const vector3d& p, const vector3d& n) {
    normal = n;
    normal.normalize();
    d = vector3d_dot(normal, p);
    return *this;
  }
  // Through three points; the normal is (p2 - p0) x (p1 - p0).
  plane& from_points(const vector3d& p0, const vector3d& p1, const vector3d& p2) {
    normal = vector3d_cross(p2 - p0, p1 - p0);
    normal.normalize();
    d = vector3d_dot(normal, p0);
    return *this;
  }
  // Normal n at distance e, both divided by the length of n (which must not be zero).
  plane& set_normal_distance(const vector3d& n, float e) {
    const float k = 1.0f / n.length();
    normal = n * k;
    d = e * k;
    return *this;
  }
  // The plane a*x + b*y + c*z = e, normalised.
  plane& set_abcd(float a, float b, float c, float e) { return set_normal_distance(vector3d(a, b, c), e); }

  float signed_distance(const vector3d& p) const { return vector3d_dot(normal, p) - d; }
};

static_assert(sizeof(plane) == 16);

// A sphere for culling: centre and radius (four floats).
struct sphere {
  vector3d center;
  float radius;
};

// The point of the line o + u*v closest to p: u = v.(p - o) / v.v, stored unclamped in *u_out when
// given. With clamp set, u is held to 0..1, which gives the closest point of the segment o .. o + v.
inline vector3d& closest_point_on_line(vector3d& out, const vector3d& p, const vector3d& o, const vector3d& v,
                                       bool clamp, float* u_out = nullptr) {
  float u = vector3d_dot(v, p - o) / vector3d_dot(v, v);
  if (u_out) *u_out = u;
  if (clamp) {
    if (u < 0.0f) u = 0.0f;
    else if (u > 1.0f) u = 1.0f;
  }
  return out = o + v * u;
}

}  // namespace zv
