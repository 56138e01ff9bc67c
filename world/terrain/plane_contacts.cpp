/*
 * The sphere tests build on one another, from few planes to many: the crease form tries the foot
 * on each plane and then the common line, the wedge form chooses between two crease results, and
 * the corner form tries the pairs before solving for the common point. They stop at the first
 * candidate that lies behind the remaining plane. The segment routines are independent of them;
 * segment_face_test supplies a computed normal to segment_triangle_crossing.
 */
#include "world/terrain/plane_contacts.h"

namespace zv {

namespace {

float side(const plane& p, const vector3d& x) { return vector3d_dot(p.normal, x) - p.d; }

// The centre moved onto the plane when it lies in front of it, else the centre itself.
vector3d foot(const plane& p, const vector3d& c, float s) { return s > 0.0f ? c - p.normal * s : c; }

}  // namespace

bool sphere_crease_contact(const vector3d& c, float r, const plane& f, const plane& g, vector3d& out) {
  const float sf = side(f, c);
  const vector3d qf = foot(f, c, sf);
  // The negated comparison makes a NaN distance a miss, as is a centre exactly r away.
  if (!(sf < r)) return false;
  const float sg = side(g, c);
  const vector3d qg = foot(g, c, sg);
  if (!(sg < r)) return false;
  // If the nearest point of f's solid is also behind g, no point of the common solid can be
  // nearer.
  if (side(g, qf) < 0.0f) {
    out = qf;
    return true;
  }
  if (side(f, qg) < 0.0f) {
    out = qg;
    return true;
  }
  const vector3d k = vector3d_cross(f.normal, g.normal);
  // This is the squared sine of the angle between the planes; near zero, the division for t below
  // would blow up.
  if (k.length2() < 1e-6f) {
    if (vector3d_dot(f.normal, g.normal) < 0.0f) return false;
    // Parallel and facing the same way: the nearer plane's solid holds the other's.
    const plane& p = g.d > f.d ? f : g;
    // With equal normals, f.d = 1 and g.d = 3, the pick is f, since everything below 1 is also
    // below 3.
    const float s = side(p, c);
    if (!(s < r)) return false;
    out = foot(p, c, s);
    return true;
  }
  // Onto f, then within f across the common line until g is reached.
  const vector3d on_f = c - f.normal * sf;
  const vector3d across = vector3d_cross(k, f.normal);
  // The divisor equals the squared length of k, so the test above keeps it from zero. For the
  // planes x = 0 and y = 0 and a centre (1, 2, 0), on_f is (0, 2, 0), across is (0, 1, 0), t is -2
  // and p is the origin.
  const float t = (g.d - vector3d_dot(g.normal, on_f)) / vector3d_dot(g.normal, across);
  const vector3d p = on_f + across * t;
  if (!(vector3d_distance2(c, p) < r * r)) return false;
  out = p;
  return true;
}

bool sphere_wedge_contact(const vector3d& c, float r, const plane& f, const plane& g, const plane& h,
                          vector3d& out) {
  vector3d qf, qg;
  if (!sphere_crease_contact(c, r, f, h, qf)) return false;
  if (!sphere_crease_contact(c, r, g, h, qg)) return false;
  // For normals facing alike, the plane the centre is farther in front of decides the contact; for
  // opposed ones, it is the plane the centre is not behind, with f preferred.
  if (vector3d_dot(f.normal, g.normal) >= 0.0f) {
    out = side(f, c) < side(g, c) ? qg : qf;
  } else {
    out = side(f, c) < 0.0f ? qg : qf;
  }
  return true;
}

bool sphere_corner_contact(const vector3d& c, float r, const plane& f, const plane& g, const plane& h,
                           vector3d& out) {
  constexpr float nearly_parallel = 0.999f;
  // The nearly parallel pair goes in first, because the wedge form pairs each of its first two
  // planes with the third.
  if (vector3d_dot(f.normal, g.normal) > nearly_parallel) return sphere_wedge_contact(c, r, f, g, h, out);
  if (vector3d_dot(g.normal, h.normal) > nearly_parallel) return sphere_wedge_contact(c, r, g, h, f, out);
  if (vector3d_dot(f.normal, h.normal) > nearly_parallel) return sphere_wedge_contact(c, r, h, f, g, out);
  vector3d qfg, qgh, qfh;
  if (!sphere_crease_contact(c, r, f, g, qfg)) return false;
  if (!sphere_crease_contact(c, r, g, h, qgh)) return false;
  if (!sphere_crease_contact(c, r, f, h, qfh)) return false;
  if (side(f, qgh) < 0.0f) {
    out = qgh;
    return true;
  }
  if (side(g, qfh) < 0.0f) {
    out = qfh;
    return true;
  }
  if (side(h, qfg) < 0.0f) {
    out = qfg;
    return true;
  }
  const vector3d gh = vector3d_cross(g.normal, h.normal);
  // The determinant is the volume spanned by the three normals, and dividing by it gives the point
  // that satisfies all three plane equations.
  const float det = vector3d_dot(f.normal, gh);
  if (det == 0.0f) return false;  // the three planes share a line, not a point
  const vector3d p =
      (gh * f.d + vector3d_cross(h.normal, f.normal) * g.d + vector3d_cross(f.normal, g.normal) * h.d) * (1.0f / det);
  if (!(vector3d_distance2(c, p) < r * r)) return false;
  out = p;
  return true;
}

bool segment_plane_intersection(const vector3d& a, const vector3d& b, float nx, float ny, float nz, float d,
                                vector3d& out) {
  vector3d u = b - a;
  u.normalize();
  const vector3d n(nx, ny, nz);
  const float k = vector3d_dot(u, n);
  if (k == 0.0f) return false;
  // u has unit length, so t is a distance from a, negative when the plane lies behind a.
  const float t = (d - vector3d_dot(a, n)) / k;
  out = a + u * t;
  return true;
}

namespace {

int sign_of(float v) { return v > 0.0f ? 1 : (v < 0.0f ? -1 : 0); }

}  // namespace

bool segment_triangle_crossing(const vector3d& p, const vector3d& q, const vector3d& r, const vector3d& n,
                               const vector3d& a, const vector3d& b, vector3d& out) {
  const float da = vector3d_dot(a - p, n);
  const float db = vector3d_dot(b - p, n);
  if (sign_of(da) == sign_of(db)) return false;
  const float k = da - db;
  // Differing signs keep k from zero. With da = 2 and db = -1, x is (2b + a) / 3, two thirds of
  // the way from a to b.
  const vector3d x((da * b.x - db * a.x) / k, (da * b.y - db * a.y) / k, (da * b.z - db * a.z) / k);
  out = x;
  // Each edge's inward side, the corners wound counter-clockwise seen from the normal's side.
  if (vector3d_dot(vector3d_cross(n, p - r), x - r) < 0.0f) return false;
  if (vector3d_dot(vector3d_cross(n, r - q), x - q) < 0.0f) return false;
  if (vector3d_dot(vector3d_cross(n, q - p), x - p) < 0.0f) return false;
  return true;
}

bool segment_face_test(const vector3d& p, const vector3d& q, const vector3d& r, const vector3d& a, const vector3d& b,
                       vector3d& out) {
  vector3d n = vector3d_cross(q - p, r - p);
  n.normalize();
  return segment_triangle_crossing(p, q, r, n, a, b, out);
}

}  // namespace zv
