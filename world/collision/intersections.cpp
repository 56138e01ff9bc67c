#include "world/collision/intersections.h"

#include "core/base/ftol.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>
#include <utility>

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

namespace {

// Walks the mesh's box tree: enters(node, t) says whether the probe reaches a node's box and where
// (t orders two reached children, nearer first); leaf(node) takes a leaf's triangles. A node put
// aside is asked again when its turn comes, since the probe may have shortened meanwhile.
template <class Enters, class Leaf>
void walk_tree(const mesh_colgeom& mesh, Enters&& enters, Leaf&& leaf) {
  const std::span<const coll_tree_node> tree = mesh.tree();
  float t_root = 0.0f;
  if (tree.empty() || !enters(tree[0], t_root)) return;
  uint32_t stack[64];  // more than the depth of any tree: each level halves its node
  int depth = 0;
  uint32_t at = 0;
  while (true) {
    const coll_tree_node& node = tree[at];
    if (node.count() == 0) {
      // The two children sit side by side.
      const uint32_t c = node.first();
      float t_left = 0.0f, t_right = 0.0f;
      const bool left = enters(tree[c], t_left);
      const bool right = enters(tree[c + 1], t_right);
      if (left && right) {
        const bool right_first = t_right < t_left;
        stack[depth++] = right_first ? c : c + 1;
        at = right_first ? c + 1 : c;
        continue;
      }
      if (left || right) {
        at = left ? c : c + 1;
        continue;
      }
    } else if (!leaf(node)) {
      return;
    }
    bool next = false;
    while (depth > 0) {
      at = stack[--depth];
      float t = 0.0f;
      if (enters(tree[at], t)) {
        next = true;
        break;
      }
    }
    if (!next) return;
  }
}

// The triangles of first .. last whose box the probe reaches, in sorted order, gathered from the
// mesh's box tree into a buffer on the stack. Only those can be hit or touched, so testing them in
// sorted order gives exactly what testing every triangle of the range would. When more are reached
// than the buffer holds, the whole range is walked instead.
class reached_triangles {
public:
  static constexpr int capacity = 1024;

  template <class Reaches>
  reached_triangles(const mesh_colgeom& mesh, int32_t first, int32_t last, Reaches&& reaches)
      : mesh_(mesh), first_(first), last_(last) {
    const std::span<const coll_tree_triangle> triangles = mesh.tree_triangles();
    walk_tree(
        mesh, [&](const coll_tree_node& n, float&) { return reaches(mesh.tree_box(n)); },
        [&](const coll_tree_node& n) {
          for (uint32_t k = n.first(); k < n.first() + n.count(); ++k) {
            const coll_tree_triangle& t = triangles[k];
            if (t.sorted < first || t.sorted > last) continue;
            if (count_ == capacity) {
              whole_range_ = true;
              return false;
            }
            found_[count_++] = &t;
          }
          return true;
        });
    if (whole_range_) return;
    std::sort(found_, found_ + count_, [](const coll_tree_triangle* a, const coll_tree_triangle* b) { return a->sorted < b->sorted; });
  }

  // visit(bound, triangle) for each, in sorted order.
  template <class Visit>
  void each(Visit&& visit) const {
    if (whole_range_) {
      for (int32_t i = first_; i <= last_; ++i) visit(mesh_.bound(i), mesh_.triangle(i));
    } else {
      for (int k = 0; k < count_; ++k) visit(found_[k]->bound, found_[k]->triangle);
    }
  }

private:
  const mesh_colgeom& mesh_;
  int32_t first_, last_;
  bool whole_range_ = false;
  int count_ = 0;
  const coll_tree_triangle* found_[capacity];
};

// A segment measured on a mesh's tree grid, tested against the nodes' boxes there: first by cells
// (integer comparisons against the segment's own box, rounded outward), then by the slab test. Both
// are conservative: a node holding a triangle the segment crosses always passes.
class grid_segment {
public:
  grid_segment(const mesh_colgeom& mesh, const vector3d& from, const vector3d& to) { set(mesh, from, to); }

  void set(const mesh_colgeom& mesh, const vector3d& from, const vector3d& to) {
    const vector3d& o = mesh.tree_origin();
    const vector3d& st = mesh.tree_step();
    const float f[3] = {(from.x - o.x) / st.x, (from.y - o.y) / st.y, (from.z - o.z) / st.z};
    const float g[3] = {(to.x - o.x) / st.x, (to.y - o.y) / st.y, (to.z - o.z) / st.z};
    for (int k = 0; k < 3; ++k) {
      start_[k] = f[k];
      const float d = g[k] - f[k];
      sloped_[k] = d != 0.0f;
      inv_[k] = sloped_[k] ? 1.0f / d : 0.0f;
      // Truncation toward zero and one more: outward for every value the grid holds.
      cell_lo_[k] = cell(f[k] < g[k] ? f[k] : g[k]);
      const uint16_t top = cell(f[k] < g[k] ? g[k] : f[k]);
      cell_hi_[k] = top < 65535 ? static_cast<uint16_t>(top + 1) : top;
    }
  }

  // Whether the segment reaches the node's box, and where it enters it (0 from inside).
  bool enters(const coll_tree_node& n, float& t) const {
    if (n.hi[0] < cell_lo_[0] || n.lo[0] > cell_hi_[0] || n.hi[1] < cell_lo_[1] || n.lo[1] > cell_hi_[1] ||
        n.hi[2] < cell_lo_[2] || n.lo[2] > cell_hi_[2]) {
      return false;
    }
    float enter = 0.0f, leave = 1.0f;
    for (int k = 0; k < 3; ++k) {
      if (!sloped_[k]) continue;  // the cells decided this axis
      const float t0 = (static_cast<float>(n.lo[k]) - start_[k]) * inv_[k];
      const float t1 = (static_cast<float>(n.hi[k]) - start_[k]) * inv_[k];
      const float near_t = t0 < t1 ? t0 : t1, far_t = t0 < t1 ? t1 : t0;
      enter = near_t > enter ? near_t : enter;
      leave = far_t < leave ? far_t : leave;
    }
    t = enter;
    return enter <= leave;
  }

private:
  static uint16_t cell(float q) { return mesh_colgeom::grid_cell(q); }

  float start_[3];
  float inv_[3];
  bool sloped_[3];
  uint16_t cell_lo_[3];
  uint16_t cell_hi_[3];
};

float xz_length(const vector3d& from, const vector3d& to) {
  const float dx = from.x - to.x, dz = from.z - to.z;
  return std::sqrt(dx * dx + dz * dz);
}

}  // namespace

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
  float reach = xz_length(a, current_end);
  const bool facing_only = (flags & 0x2) != 0;

  // The triangles of first .. last, found through the mesh's box tree: a box the segment (cut at
  // the nearest hit so far) does not pass through holds nothing nearer, and the nearer child of a
  // node is entered first so that the segment shortens early.
  const std::span<const coll_tree_triangle> triangles = mesh.tree_triangles();
  grid_segment probe(mesh, a, current_end);
  walk_tree(
      mesh, [&](const coll_tree_node& n, float& t) { return probe.enters(n, t); },
      [&](const coll_tree_node& n) {
        for (uint32_t k = n.first(); k < n.first() + n.count(); ++k) {
          const coll_tree_triangle& entry = triangles[k];
          if (entry.sorted < first || entry.sorted > last) continue;
          const coll_bound& bound = entry.bound;
          const float dx = bound.centre.x - mid.x, dz = bound.centre.z - mid.z;
          const float cull = reach + bound.radius;
          if (!(dx * dx + dz * dz < cull * cull)) continue;
          const coll_triangle& t = entry.triangle;
          if (facing_only && !(vector3d_dot(t.normal, direction) <= 0.0f)) continue;
          vector3d p;
          if (!segment_triangle_hit(t, a, current_end, p)) continue;
          hit = p;
          normal = t.normal;
          found = true;
          current_end = p;
          mid = (a + current_end) * 0.5f;
          reach = xz_length(a, current_end);
          probe.set(mesh, a, current_end);
        }
        return true;
      });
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
  const float r2 = r * r;
  // A contact lies on its triangle, strictly within r of the centre.
  const reached_triangles reached(mesh, first, last, [&](const coll_box& box) {
    auto outside = [](float v, float lo, float hi) { return v < lo ? lo - v : (v > hi ? v - hi : 0.0f); };
    const float dx = outside(c.x, box.lo.x, box.hi.x), dy = outside(c.y, box.lo.y, box.hi.y);
    const float dz = outside(c.z, box.lo.z, box.hi.z);
    return dx * dx + dy * dy + dz * dz < r2;
  });
  auto visit = [&](const coll_bound& bound, const coll_triangle& t) {
    const float reach = r + bound.radius;
    if (!((c - bound.centre).length2() < reach * reach)) return;
    if (!(vector3d_dot(t.normal, direction) < 0.0001f)) return;
    vector3d p;
    if (!sphere_triangle_contact(c, r, t, p)) return;
    const float d2 = (c - p).length2();
    if (!(d2 < best)) return;
    point = p;
    normal = t.normal;
    best = d2;
    found = true;
  };
  reached.each(visit);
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
