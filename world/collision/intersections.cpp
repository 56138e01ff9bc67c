#include "world/collision/intersections.h"

#include <cmath>
#include <limits>

#include "world/collision/mesh_colgeom.h"
#include "world/terrain/plane_contacts.h"

namespace zv {

float point_segment_distance_sq(const vector3d& a, const vector3d& b, const vector3d& p) {
  const vector3d d = b - a;
  float length = d.length();
  vector3d u = d;
  if (length * length > 0.0f) {
    u = d * (1.0f / length);
  } else {
    length = 0.0f;
  }
  const float t = vector3d_dot(p - a, u);
  if (t < 0.0f) return (a - p).length2();
  if (t > length) return (b - p).length2();
  return (a + u * t - p).length2();
}

bool segment_sphere_hit(const vector3d& a, const vector3d& b, const vector3d& centre, float radius, vector3d& out) {
  const vector3d d = b - a;
  const vector3d m = a - centre;
  const float dd = vector3d_dot(d, d);
  if (dd < 1e-6f) {
    if (!(m.length2() < radius * radius)) return false;
    out = a;
    return true;
  }
  const float B = 2.0f * vector3d_dot(d, m);
  const float disc = B * B - 4.0f * dd * (m.length2() - radius * radius);
  if (disc <= 0.0f) return false;
  const float root = std::sqrt(disc);
  const float t1 = (-B - root) / (2.0f * dd);
  const float t2 = (-B + root) / (2.0f * dd);
  if (t2 < 0.0f || t1 > 1.0f) return false;
  out = a + d * t1;
  return true;
}

namespace {

// Rodrigues' rotation of v about the unit axis k by the angle of cosine c and sine s.
vector3d rotate(const vector3d& v, const vector3d& k, float c, float s) {
  return v * c + vector3d_cross(k, v) * s + k * (vector3d_dot(k, v) * (1.0f - c));
}

bool in_unit(float t) { return t >= 0.0f && t <= 1.0f; }

}  // namespace

bool segment_capsule_hit(const vector3d& a, const vector3d& b, const vector3d& base, const vector3d& end, float radius,
                         vector3d& out) {
  const vector3d d = b - a;
  const vector3d centre = (base + end) * 0.5f;
  const vector3d axis = base - end;
  const float length = axis.length();
  const vector3d unit_axis = length != 0.0f ? axis * (1.0f / length) : zero_vector;
  const float half = length / 2.0f;
  const vector3d m = a - centre;

  // Into the capsule's frame, whose axis is the y axis.
  vector3d rm = m, rd = d;
  const vector3d k(-unit_axis.z, 0.0f, unit_axis.x);
  const float k2 = k.length2();
  if (k2 >= 1e-8f) {
    const float sine = std::sqrt(k2);
    const vector3d unit_k = k * (1.0f / sine);
    rm = rotate(m, unit_k, unit_axis.y, sine);
    rd = rotate(d, unit_k, unit_axis.y, sine);
  }

  float t = 2.0f;
  bool wall = false;
  const float A = rd.x * rd.x + rd.z * rd.z;
  const float B = 2.0f * (rm.x * rd.x + rm.z * rd.z);
  const float disc = B * B - 4.0f * A * (rm.x * rm.x + rm.z * rm.z - radius * radius);
  if (disc >= 0.0f && A != 0.0f) {
    const float root = std::sqrt(disc);
    const float t1 = (root - B) / (2.0f * A);
    const float t2 = (-B - root) / (2.0f * A);
    float candidate = -1.0f;
    if (in_unit(t1)) {
      candidate = t1;
      if (in_unit(t2) && t2 < t1) candidate = t2;
    } else if (in_unit(t2)) {
      candidate = t2;
    }
    if (candidate > 0.0f && candidate < 1.0f && std::fabs(rd.y * candidate + rm.y) <= half) {
      t = candidate;
      wall = true;
    }
  }
  if (!wall) {
    // The end spheres.
    const float dd = d.length2();
    const float inv = dd != 0.0f ? 1.0f / dd : 0.0f;
    for (const vector3d* p : {&base, &end}) {
      const float s = vector3d_dot(*p - a, d) * inv;
      const vector3d q = a + d * s - *p;
      const float h = radius * radius - q.length2();
      if (h >= 0.0f) {
        const float u = s - std::sqrt(h * inv);
        if (u >= 0.0f && u < t) t = u;
      }
    }
  }
  if (!in_unit(t)) return false;
  out = a + d * t;
  return true;
}

bool segment_triangle_hit(const coll_triangle& t, const vector3d& a, const vector3d& b, vector3d& out) {
  return segment_triangle_crossing(t.p, t.q, t.r, t.normal, a, b, out);
}

bool segment_mesh_test(const vector3d& a, const vector3d& b, const mesh_colgeom& mesh, vector3d& hit, vector3d& normal,
                       int flags, const vector3d& direction) {
  vector3d current_end = b;
  bool found = false;
  vector3d mid = (a + current_end) * 0.5f;
  const float half_width = std::fabs(a.x - current_end.x) / 2.0f;
  const int32_t first = mesh.first_triangle(mid.x - half_width);
  if (first < 0) return false;
  const int32_t last = mesh.last_triangle(mid.x + half_width);
  if (first > last) return false;
  auto xz_length = [](const vector3d& from, const vector3d& to) {
    const float dx = from.x - to.x, dz = from.z - to.z;
    return std::sqrt(dx * dx + dz * dz);
  };
  float reach = xz_length(a, current_end);
  const bool facing_only = (flags & 0x2) != 0;
  for (int32_t i = first; i <= last; ++i) {
    const coll_bound& bound = mesh.bound(i);
    const float dx = bound.centre.x - mid.x, dz = bound.centre.z - mid.z;
    const float cull = reach + bound.radius;
    if (!(dx * dx + dz * dz < cull * cull)) continue;
    const coll_triangle& t = mesh.triangle(i);
    if (facing_only && !(vector3d_dot(t.normal, direction) <= 0.0f)) continue;
    vector3d p;
    if (!segment_triangle_hit(t, a, current_end, p)) continue;
    hit = p;
    normal = t.normal;
    found = true;
    current_end = p;
    mid = (a + current_end) * 0.5f;
    reach = xz_length(a, current_end);
  }
  return found;
}

bool sphere_triangle_contact(const vector3d& c, float r, const coll_triangle& t, vector3d& out) {
  const vector3d& n = t.normal;
  const float d = vector3d_dot(c - t.centre, n);
  if (!(-r < d && d < r)) return false;
  const float h2 = r * r - d * d;
  int inside = 0;
  const vector3d* corner[3] = {&t.p, &t.q, &t.r};
  for (int i = 0; i < 3; ++i) {
    const vector3d& S = *corner[i];
    const vector3d& T = *corner[(i + 1) % 3];
    const vector3d e = T - S;
    vector3d m = vector3d_cross(e, n);
    if (m.length2() > 1e-10f) m = m * (1.0f / m.length());
    const float s = vector3d_dot(c - S, m);
    if (s <= 0.0f) {
      ++inside;
      continue;
    }
    if (s * s >= h2) return false;
    const float len = e.length();
    const vector3d u = e * (1.0f / len);
    const float p = vector3d_dot(c - S, u);
    const float w = std::sqrt(h2 - s * s);
    if (p >= 0.0f && p <= len) {
      out = c - n * d - m * s;
      return true;
    }
    if (p > len) {
      if (p < len + w) {
        out = T;
        return true;
      }
    } else if (p > -w) {
      out = S;
      return true;
    }
  }
  if (inside != 3) return false;
  out = c - n * d;
  return true;
}

bool sphere_mesh_contact(const vector3d& c, float r, const vector3d& direction, const mesh_colgeom& mesh,
                         vector3d& point, vector3d& normal) {
  const int32_t first = mesh.first_triangle(c.x - r);
  if (first < 0) return false;
  const int32_t last = mesh.last_triangle(c.x + r);
  if (first > last) return false;
  float best = std::numeric_limits<float>::max();
  bool found = false;
  for (int32_t i = first; i <= last; ++i) {
    const coll_bound& bound = mesh.bound(i);
    const float reach = r + bound.radius;
    if (!((c - bound.centre).length2() < reach * reach)) continue;
    const coll_triangle& t = mesh.triangle(i);
    if (!(vector3d_dot(t.normal, direction) < 0.0001f)) continue;
    vector3d p;
    if (!sphere_triangle_contact(c, r, t, p)) continue;
    const float d2 = (c - p).length2();
    if (!(d2 < best)) continue;
    point = p;
    normal = t.normal;
    best = d2;
    found = true;
  }
  return found;
}

float closest_point_on_segment(const vector3d& p, const vector3d& a, const vector3d& b, vector3d& out) {
  const vector3d d = b - a;
  const float length = d.length();
  const vector3d u = length > 0.0f ? d * (1.0f / length) : zero_vector;
  float t = vector3d_dot(p - a, u);
  t = t < 0.0f ? 0.0f : (t > length ? length : t);
  out = a + u * t;
  return (out - p).length();
}

}  // namespace zv
