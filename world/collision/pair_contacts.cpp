/*
 * Finds the contacts between two collision shapes, each a capsule or a mesh, and appends them to
 * three parallel lists: the points and two lists of directions, one for each way between the
 * shapes. The pair entry point rejects by bounding spheres, then picks a routine by the two types;
 * the mesh routines cull triangles by sphere or x bucket before the exact tests. Mesh triangles
 * are compared as stored with world positions, so both shapes must already share one frame.
 * Nothing here empties the lists, so that is left to the caller.
 */
#include "world/collision/pair_contacts.h"

#include <algorithm>
#include <cmath>

#include "world/collision/capsule_colgeom.h"
#include "world/collision/intersections.h"
#include "world/collision/mesh_colgeom.h"

namespace zv {

namespace {

constexpr size_t reserved_contacts = 1024;
// The measure equals minus both squared lengths times the squared sine of the angle, so it depends
// on length as well. Unit axes at 30 degrees give 0.75 - 1 = -0.25 and count as crossing; at 10
// degrees they give about -0.03 and count as parallel.
constexpr float parallel_axes = -0.1f;  // (dA . dB)^2 - |dA|^2 |dB|^2 at or above: nearly parallel
// Compared with squared lengths, so a segment up to 0.01 long counts as a point.
constexpr float point_segment = 0.0001f;
constexpr float parallel_segments = 0.0001f;
constexpr float least_heights = 0.01f;
constexpr float far_apart = 9999.0f;

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// Where a test appends: the points and the two direction lists, in the test's own order.
struct contact_sink {
  node_vector<vector3d>& points;
  node_vector<vector3d>& ab;
  node_vector<vector3d>& ba;
  void append(const vector3d& point, const vector3d& to_second, const vector3d& to_first) {
    points.push_back(point);
    ab.push_back(to_second);
    ba.push_back(to_first);
  }
};

contact_sink in_order(contact_lists& l) { return {l.points, l.normals_ab, l.normals_ba}; }

// p's projection on the segment base-end as a parameter, clamped; the segment is not a point.
vector3d clamped_projection(const vector3d& p, const vector3d& base, const vector3d& axis, float axis2) {
  return base + axis * clamp01(vector3d_dot(p - base, axis) / axis2);
}

// The closest points q (on a's axis) and p (on b's axis) of two capsules.
void closest_axis_points(const capsule_colgeom& a, const capsule_colgeom& b, vector3d& q, vector3d& p) {
  const vector3d da = a.world_end - a.world_base, db = b.world_end - b.world_base;
  const float aa = da.length2(), bb = db.length2(), ab = vector3d_dot(da, db);
  // Past this test aa * bb is at least 0.1, so neither axis is a point and no division by denom,
  // aa or bb in this branch meets a zero.
  if (ab * ab - aa * bb <= parallel_axes) {
    const vector3d r = a.world_base - b.world_base;
    const float c = vector3d_dot(da, r), f = vector3d_dot(db, r);
    const float denom = aa * bb - ab * ab;
    const float s = (ab * f - c * bb) / denom, t = (aa * f - ab * c) / denom;
    // The solution is for endless lines and holds only if both parameters fall within their axes.
    // Otherwise the closest pair includes an end of one axis, which the four candidates below
    // cover.
    if (s >= 0.0f && s <= 1.0f && t >= 0.0f && t <= 1.0f) {
      q = a.world_base + da * s;
      p = b.world_base + db * t;
      return;
    }
    // Each end with its projection on the other axis; the nearest pair wins, the earlier of equals.
    const vector3d qs[4] = {a.world_base, a.world_end, clamped_projection(b.world_base, a.world_base, da, aa),
                            clamped_projection(b.world_end, a.world_base, da, aa)};
    const vector3d ps[4] = {clamped_projection(a.world_base, b.world_base, db, bb),
                            clamped_projection(a.world_end, b.world_base, db, bb), b.world_base, b.world_end};
    int best = 0;
    for (int i = 1; i < 4; ++i) {
      if ((qs[i] - ps[i]).length2() < (qs[best] - ps[best]).length2()) best = i;
    }
    q = qs[best];
    p = ps[best];
    return;
  }
  // Nearly parallel (or an axis that is a point).
  if (aa <= 0.0f) {
    q = a.world_base;
    if (bb > 0.0f) {
      closest_point_on_segment(q, b.world_base, b.world_end, p);
    } else {
      p = b.world_base;
    }
    return;
  }
  // The ends of b as parameters along a's axis: below 0 is before a's base, above 1 past its end.
  // The axes may run in opposite directions, so t0 can be the larger, and the branches below
  // compare the two instead of assuming an order.
  const float t0 = vector3d_dot(b.world_base - a.world_base, da) / aa;
  const float t1 = vector3d_dot(b.world_end - a.world_base, da) / aa;
  if (t0 < 0.0f && t1 < 0.0f) {
    q = a.world_base;
    p = t0 > t1 ? b.world_base : b.world_end;
  } else if (t0 > 1.0f && t1 > 1.0f) {
    q = a.world_end;
    p = t0 < t1 ? b.world_base : b.world_end;
  } else {
    // The middle of the stretch where the two axes overlap.
    const float lo = std::max(0.0f, std::min(t0, t1)), hi = std::min(1.0f, std::max(t0, t1));
    // With a from 0 to 10 and b from 4 to 16 on one line, t0 = 0.4 and t1 = 1.6 are cut to 0.4 and
    // 1, and q lands at 0.7, that is at 7.
    q = a.world_base + da * ((lo + hi) * 0.5f);
    closest_point_on_segment(q, b.world_base, b.world_end, p);
  }
}

float sign_of(float v) { return v > 0.0f ? 1.0f : (v < 0.0f ? -1.0f : 0.0f); }

// Only the agreement of the three signs counts, so either winding works, and an offset of x along
// the normal changes nothing. A point exactly on one edge gives a zero there and normally fails;
// the capsule test then catches it through its edge check.
bool inside_triangle(const coll_triangle& t, const vector3d& x) {
  const float s0 = sign_of(vector3d_dot(t.normal, vector3d_cross(t.q - t.p, x - t.p)));
  const float s1 = sign_of(vector3d_dot(t.normal, vector3d_cross(t.r - t.q, x - t.q)));
  const float s2 = sign_of(vector3d_dot(t.normal, vector3d_cross(t.p - t.r, x - t.r)));
  return s0 == s1 && s1 == s2;
}

bool capsule_triangle_contact(const capsule_colgeom& c, const coll_triangle& t, contact_sink& sink) {
  const vector3d& n = t.normal;
  const float rho = c.world_radius;
  const float hb = vector3d_dot(c.world_base - t.p, n), he = vector3d_dot(c.world_end - t.p, n);
  // The signed heights of the axis ends over the triangle's plane. Once this passes, the nearer
  // end is within rho of the plane or the axis crosses it, so a point found inside the triangle
  // needs no further distance check.
  if ((hb > rho && he > rho) || (hb < -rho && he < -rho)) return false;
  vector3d x;
  if (hb > 0.0f && he > 0.0f) {
    x = hb < he ? c.world_base - n * hb : c.world_end - n * he;
  } else if (hb < 0.0f && he < 0.0f) {
    x = hb > he ? c.world_base - n * hb : c.world_end - n * he;
  } else {
    // The axis meets the plane, and the heights divide it: 3 and -1 put x three quarters of the
    // way to the end. An axis lying in the plane would give 0 / 0, so both heights become 0.01 and
    // x is the middle.
    float ab = std::fabs(hb), ae = std::fabs(he);
    if (ab + ae < least_heights) ab = ae = least_heights;
    x = c.world_base + (c.world_end - c.world_base) * (ab / (ab + ae));
  }
  if (!inside_triangle(t, x)) {
    const vector3d* corners[3][2] = {{&t.p, &t.q}, {&t.q, &t.r}, {&t.r, &t.p}};
    bool touched = false;
    // The first edge within the radius wins, not the nearest, so the edge order decides the point
    // and a triangle yields at most one contact.
    for (const auto& edge : corners) {
      vector3d on_edge, on_axis;
      segment_segment_closest(*edge[0], *edge[1], c.world_base, c.world_end, on_edge, on_axis);
      if ((on_edge - on_axis).length2() < rho * rho) {
        x = on_edge;
        touched = true;
        break;
      }
    }
    if (!touched) return false;
  }
  // The direction is the stored normal whichever side of the triangle the capsule is on.
  sink.append(x, -n, n);
  return true;
}

// Both sets of edges are needed: a small triangle can pierce a large one without any edge of the
// large one touching it. The first hit ends the search, and point has meaning only on true.
bool triangle_triangle_hit(const coll_triangle& v, const coll_triangle& u, vector3d& point) {
  const vector3d* u_edges[3][2] = {{&u.p, &u.q}, {&u.q, &u.r}, {&u.r, &u.p}};
  for (const auto& e : u_edges) {
    if (segment_triangle_hit(v, *e[0], *e[1], point)) return true;
  }
  const vector3d* v_edges[3][2] = {{&v.p, &v.q}, {&v.q, &v.r}, {&v.r, &v.p}};
  for (const auto& e : v_edges) {
    if (segment_triangle_hit(u, *e[0], *e[1], point)) return true;
  }
  return false;
}

// The sink is copied, but it holds references, so the appends still reach the caller's lists.
// Passing it with its direction lists exchanged serves the mesh-first order.
bool capsule_mesh_into(const capsule_colgeom& capsule, const mesh_colgeom& mesh, contact_sink sink, bool all) {
  const vector3d c = capsule.get_center();
  const float r = capsule.get_radius();
  int32_t first = 0, last = mesh.triangle_count() - 1;
  if (!all) {
    first = mesh.first_triangle(c.x - r);
    last = mesh.last_triangle(c.x + r);
    if (first < 0 || first > last) return false;
  }
  bool any = false;
  for (int32_t i = first; i <= last; ++i) {
    const coll_bound& bound = mesh.bound(i);
    const float reach = r + bound.radius;
    // Written as a negated less-than so that a distance that is not a number is culled too.
    if (!((c - bound.centre).length2() < reach * reach)) continue;
    if (capsule_triangle_contact(capsule, mesh.triangle(i), sink)) any = true;
  }
  return any;
}

}  // namespace

// One set for the whole program, made on the first call; whoever asks for it sees what earlier
// callers left in it.
contact_lists& pair_contact_lists() {
  static contact_lists lists;
  return lists;
}

void reserve_contact_lists() {
  contact_lists& l = pair_contact_lists();
  for (node_vector<vector3d>* v : {&l.points, &l.normals_ab, &l.normals_ba}) {
    if (v->capacity() < reserved_contacts) v->reserve(reserved_contacts);
  }
}

void segment_segment_closest(const vector3d& a0, const vector3d& a1, const vector3d& b0, const vector3d& b1,
                             vector3d& on_a, vector3d& on_b) {
  const vector3d d1 = a1 - a0, d2 = b1 - b0, r = a0 - b0;
  const float a = d1.length2(), e = d2.length2(), f = vector3d_dot(d2, r);
  float s = 0.0f, t = 0.0f;
  if (a <= point_segment && e <= point_segment) {
    // two points
  } else if (a <= point_segment) {
    t = clamp01(f / e);
  } else {
    const float c = vector3d_dot(d1, r);
    if (e <= point_segment) {
      s = clamp01(-c / a);
    } else {
      const float b = vector3d_dot(d1, d2), denom = a * e - b * b;
      // For nearly parallel segments many pairs are equally close, so s starts at a0 and t follows
      // from it.
      s = denom > parallel_segments ? clamp01((b * f - c * e) / denom) : 0.0f;
      t = (b * s + f) / e;
      // When t leaves its range it is clamped and s must be solved again for that end. With a from
      // (0,0) to (4,0) and b from (1,1) to (3,2), s is first cut from -0.25 to 0, t is -0.6 and
      // becomes 0, then s = 4 / 16 = 0.25.
      if (t < 0.0f) {
        t = 0.0f;
        s = clamp01(-c / a);
      } else if (t > 1.0f) {
        t = 1.0f;
        s = clamp01((b - c) / a);
      }
    }
  }
  on_a = a0 + d1 * s;
  on_b = b0 + d2 * t;
}

bool capsule_capsule_contact(const capsule_colgeom& a, const capsule_colgeom& b, contact_lists& lists, float* distance,
                             vector3d* delta) {
  vector3d q, p;
  closest_axis_points(a, b, q, p);
  const vector3d t = q - p;
  const float d = t.length();
  // Both outputs are written before the overlap test, so they also hold when there is no contact;
  // colgeom_pair_distance relies on that.
  if (delta != nullptr) *delta = t;
  if (distance != nullptr) *distance = d;
  const float ra = a.world_radius, rb = b.world_radius;
  if (!(d < ra + rb)) return false;
  // Divides the gap in proportion to the radii: with ra = 2, rb = 1 and d = 2.4 the point lies 1.6
  // from q. The test above ensures a positive sum.
  const vector3d point = q + (p - q) * (ra / (ra + rb));
  // Axes that meet have no direction between them; the contact is still added, with zero vectors.
  const vector3d m = d > 0.0f ? t * (1.0f / d) : t;
  lists.points.push_back(point);
  lists.normals_ab.push_back(-m);
  lists.normals_ba.push_back(m);
  return true;
}

bool capsule_mesh_contacts(const capsule_colgeom& capsule, const mesh_colgeom& mesh, contact_lists& lists, bool all) {
  return capsule_mesh_into(capsule, mesh, in_order(lists), all);
}

bool mesh_mesh_contacts(const mesh_colgeom& a, const mesh_colgeom& b, contact_lists& lists, uint32_t flags,
                        const vector3d& direction) {
  const vector3d c = a.get_center();
  const float r = a.get_radius();
  const bool facing = (flags & pair_facing_tests) != 0;
  bool any = false;
  for (int32_t i = 0; i < b.triangle_count(); ++i) {
    const coll_triangle& u = b.triangle(i);
    const coll_bound& ub = b.bound(i);
    // Keeps b's triangles facing against or across direction, and below a's facing along or across
    // it. A zero direction keeps them all.
    if (facing && !(vector3d_dot(u.normal, direction) <= 0.0f)) continue;
    const float reach = r + ub.radius;
    if (!((c - ub.centre).length2() < reach * reach)) continue;
    const int32_t first = a.first_triangle(ub.centre.x - ub.radius);
    const int32_t last = a.last_triangle(ub.centre.x + ub.radius);
    for (int32_t j = std::max(first, 0); j <= last; ++j) {
      const coll_triangle& v = a.triangle(j);
      if (facing && !(vector3d_dot(v.normal, direction) >= 0.0f)) continue;
      vector3d point;
      if (!triangle_triangle_hit(v, u, point)) continue;
      lists.points.push_back(point);
      // Each side gives its own triangle's normal, so unlike capsule contacts the two directions
      // need not be opposite.
      lists.normals_ab.push_back(v.normal);
      lists.normals_ba.push_back(u.normal);
      any = true;
      // Leaves only the inner loop: the limit is one contact for each triangle of b, not one for
      // the pair.
      if ((flags & pair_first_contact_only) != 0) break;
    }
  }
  return any;
}

bool colgeom_pair_contacts(colgeom* a, colgeom* b, contact_lists& lists, uint32_t flags, const vector3d& direction) {
  if (a == nullptr || b == nullptr) return false;
  const float reach = a->get_radius() + b->get_radius();
  // Spheres that merely touch are rejected.
  if (!((a->get_center() - b->get_center()).length2() < reach * reach)) return false;
  const int ka = a->get_type(), kb = b->get_type();
  const bool all = (flags & pair_scan_all) != 0;
  if (ka == colgeom::CAPSULE && kb == colgeom::CAPSULE) {
    return capsule_capsule_contact(*static_cast<capsule_colgeom*>(a), *static_cast<capsule_colgeom*>(b), lists);
  }
  if (ka == colgeom::CAPSULE && kb == colgeom::MESH) {
    return capsule_mesh_contacts(*static_cast<capsule_colgeom*>(a), *static_cast<mesh_colgeom*>(b), lists, all);
  }
  if (ka == colgeom::MESH && kb == colgeom::CAPSULE) {
    // The capsule's routine with the directions exchanged, so they still run from a to b.
    return capsule_mesh_into(*static_cast<capsule_colgeom*>(b), *static_cast<mesh_colgeom*>(a),
                             {lists.points, lists.normals_ba, lists.normals_ab}, all);
  }
  if (ka == colgeom::MESH && kb == colgeom::MESH) {
    return mesh_mesh_contacts(*static_cast<mesh_colgeom*>(a), *static_cast<mesh_colgeom*>(b), lists, flags, direction);
  }
  return false;
}

// Gives the distance between centres, or between the axes for two capsules whose bounding spheres
// overlap; the radii are not subtracted. delta runs from b to a and stays unwritten if either
// shape is null.
float colgeom_pair_distance(colgeom* a, colgeom* b, vector3d* delta) {
  if (a == nullptr || b == nullptr) return far_apart;
  const vector3d between = a->get_center() - b->get_center();
  if (delta != nullptr) *delta = between;
  float result = between.length();
  if (result < a->get_radius() + b->get_radius() && a->get_type() == colgeom::CAPSULE &&
      b->get_type() == colgeom::CAPSULE) {
    // A throwaway set, so that asking for a distance adds no contact to the shared lists.
    contact_lists own;
    capsule_capsule_contact(*static_cast<capsule_colgeom*>(a), *static_cast<capsule_colgeom*>(b), own, &result, delta);
  }
  return result;
}

}  // namespace zv
