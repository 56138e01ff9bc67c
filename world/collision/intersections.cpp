#include "world/collision/intersections.h"

#include "core/base/ftol.h"

#include <emmintrin.h>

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
  // Written so that a value that is no number (an input that is none, or a segment too long to
  // square) is a miss, never a hit at no place.
  if (!(disc > 0.0f)) return false;
  const float root = std::sqrt(disc);
  const float t1 = (-B - root) / (2.0f * dd);
  const float t2 = (-B + root) / (2.0f * dd);
  if (!(t2 >= 0.0f && t1 <= 1.0f)) return false;
  const vector3d p = a + d * t1;
  if (!vector3d_finite(p)) return false;
  out = p;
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

// A box of cells of a mesh's tree grid, against which the cells of a node are compared: two nodes
// side by side at once, without a branch. Each node's sixteen bytes are its six cells (lo, then hi),
// then its link; the link's lanes are let through.
class cell_box {
public:
  // Every node apart from the cells lo[k] .. hi[k] on each axis is rejected.
  void set(const int32_t lo[3], const int32_t hi[3]) {
    // A node is apart when one of its lo cells lies above hi, or one of its hi cells below lo:
    // saturated differences lo - hi and lo - node hi, hi - node lo ... are zero only when it is not.
    const auto u = [](int32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(v)); };
    above_ = _mm_setr_epi16(u(hi[0]), u(hi[1]), u(hi[2]), -1, -1, -1, -1, -1);
    below_ = _mm_setr_epi16(0, 0, 0, u(lo[0]), u(lo[1]), u(lo[2]), 0, 0);
  }

  // Bit 0 when the first node meets the box, bit 1 when the second does.
  int meets(const coll_tree_node* pair) const {
    const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pair));
    const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pair + 1));
    const __m128i zero = _mm_setzero_si128();
    const __m128i apart_first = _mm_or_si128(_mm_subs_epu16(first, above_), _mm_subs_epu16(below_, first));
    const __m128i apart_second = _mm_or_si128(_mm_subs_epu16(second, above_), _mm_subs_epu16(below_, second));
    const int a = _mm_movemask_epi8(_mm_cmpeq_epi16(apart_first, zero));
    const int b = _mm_movemask_epi8(_mm_cmpeq_epi16(apart_second, zero));
    return (a == 0xffff ? 1 : 0) | (b == 0xffff ? 2 : 0);
  }
  bool meets_one(const coll_tree_node& n) const {
    const __m128i words = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&n));
    const __m128i apart = _mm_or_si128(_mm_subs_epu16(words, above_), _mm_subs_epu16(below_, words));
    return _mm_movemask_epi8(_mm_cmpeq_epi16(apart, _mm_setzero_si128())) == 0xffff;
  }

private:
  __m128i above_ = _mm_setzero_si128(), below_ = _mm_setzero_si128();
};

// Asks for what the two children from c lead to (their own children, or a leaf's first triangle)
// ahead of its use.
// (The instruction is written out: the compiler's own prefetch is dropped once this is inlined.)
inline void ask_for(const void* p) { asm volatile("prefetcht0 %0" : : "m"(*static_cast<const char*>(p))); }
inline void fetch_below(const coll_tree_node* tree, const coll_tree_triangle* triangles, uint32_t c) {
  for (uint32_t k = c; k < c + 2; ++k) {
    const coll_tree_node& n = tree[k];
    if (n.count() == 0) {
      ask_for(tree + n.first());
    } else {
      const char* leaf = reinterpret_cast<const char*>(triangles + n.first());
      ask_for(leaf);
      ask_for(leaf + 64);
      ask_for(leaf + 128);
    }
  }
}

// A segment measured on a mesh's tree grid, tested against the nodes' boxes there: first by cells
// (integer comparisons against the segment's own box, rounded outward), then by the slab test along
// the axes the segment moves on. Both are conservative: a node holding a triangle the segment
// crosses always passes.
class grid_segment {
public:
  grid_segment(const mesh_colgeom& mesh, const vector3d& from, const vector3d& to) { set(mesh, from, to); }

  void set(const mesh_colgeom& mesh, const vector3d& from, const vector3d& to) {
    const vector3d& o = mesh.tree_origin();
    const vector3d& st = mesh.tree_step();
    const float f[3] = {(from.x - o.x) / st.x, (from.y - o.y) / st.y, (from.z - o.z) / st.z};
    const float g[3] = {(to.x - o.x) / st.x, (to.y - o.y) / st.y, (to.z - o.z) / st.z};
    int32_t lo[3], hi[3];
    axes_ = 0;
    for (int k = 0; k < 3; ++k) {
      const float d = g[k] - f[k];
      // An axis along which the segment does not move is decided by the cells alone.
      if (d != 0.0f) {
        axis_[axes_] = k;
        start_[axes_] = f[k];
        inv_[axes_] = 1.0f / d;
        ++axes_;
      }
      // Truncation toward zero and one more: outward for every value the grid holds.
      lo[k] = cell(f[k] < g[k] ? f[k] : g[k]);
      const int32_t top = cell(f[k] < g[k] ? g[k] : f[k]);
      hi[k] = top < 65535 ? top + 1 : top;
    }
    cells_.set(lo, hi);
  }

  const cell_box& cells() const { return cells_; }

  // With the cells met: whether the segment passes through the node's box, and where it enters it
  // (0 from inside).
  bool slab(const coll_tree_node& n, float& t) const {
    float enter = 0.0f, leave = 1.0f;
    for (int i = 0; i < axes_; ++i) {
      const int k = axis_[i];
      const float t0 = (static_cast<float>(n.lo[k]) - start_[i]) * inv_[i];
      const float t1 = (static_cast<float>(n.hi[k]) - start_[i]) * inv_[i];
      const float near_t = t0 < t1 ? t0 : t1, far_t = t0 < t1 ? t1 : t0;
      enter = near_t > enter ? near_t : enter;
      leave = far_t < leave ? far_t : leave;
    }
    t = enter;
    return enter <= leave;
  }
  bool enters(const coll_tree_node& n, float& t) const { return cells_.meets_one(n) && slab(n, t); }

private:
  static int32_t cell(float q) { return mesh_colgeom::grid_cell(q); }

  cell_box cells_;
  int axes_ = 0;
  int axis_[3] = {0, 0, 0};
  float start_[3] = {0, 0, 0};
  float inv_[3] = {0, 0, 0};
};

// The segment's walk of the mesh's box tree: of two children that the segment passes through, the
// one it enters first is walked first and the other put aside; a node put aside is asked again when
// its turn comes, when the segment has shortened meanwhile. leaf(node) takes a leaf's triangles and
// answers whether it shortened the segment.
template <class Leaf>
void walk_segment(const mesh_colgeom& mesh, const grid_segment& probe, Leaf&& leaf) {
  // The segment's length when a node was put aside: unchanged, the node still passes.
  struct aside {
    uint32_t node;
    uint32_t hits;
  };
  const std::span<const coll_tree_node> tree = mesh.tree();
  const std::span<const coll_tree_triangle> triangles = mesh.tree_triangles();
  float t = 0.0f;
  if (tree.empty() || !probe.enters(tree[0], t)) return;
  aside stack[64];  // more than the depth of any tree: each level halves its node
  int depth = 0;
  uint32_t at = 0;
  uint32_t hits = 0;
  while (true) {
    const coll_tree_node& node = tree[at];
    if (node.count() == 0) {
      // The two children sit side by side.
      const uint32_t c = node.first();
      // What the children lead to is on its way while they are tested.
      fetch_below(tree.data(), triangles.data(), c);
      int met = probe.cells().meets(&tree[c]);
      float t_left = 0.0f, t_right = 0.0f;
      if ((met & 1) && !probe.slab(tree[c], t_left)) met &= 2;
      if ((met & 2) && !probe.slab(tree[c + 1], t_right)) met &= 1;
      if (met == 3) {
        const bool right_first = t_right < t_left;
        stack[depth++] = {right_first ? c : c + 1, hits};
        at = right_first ? c + 1 : c;
        continue;
      }
      if (met != 0) {
        at = met == 1 ? c : c + 1;
        continue;
      }
    } else if (leaf(node)) {
      ++hits;
    }
    bool next = false;
    while (depth > 0) {
      const aside& a = stack[--depth];
      at = a.node;
      if (a.hits == hits || probe.enters(tree[at], t)) {
        next = true;
        break;
      }
    }
    if (!next) return;
  }
}

// The triangles of first .. last whose box meets the cells of a box around a sphere, in sorted order,
// gathered from the mesh's box tree into a buffer on the stack. Only those can be touched, so testing
// them in sorted order gives exactly what testing every triangle of the range would, whatever order
// the tree gave them in. When more are met than the buffer holds, the whole range is walked instead.
class reached_triangles {
public:
  static constexpr int capacity = 1024;

  // near(box) may turn down a leaf whose box no point strictly within the sphere lies in. Without
  // use_tree, the whole range is walked.
  template <class Near>
  reached_triangles(const mesh_colgeom& mesh, int32_t first, int32_t last, const cell_box& cells, Near&& near,
                    bool use_tree)
      : mesh_(mesh), first_(first), last_(last), whole_range_(!use_tree) {
    if (whole_range_) return;
    const std::span<const coll_tree_node> tree = mesh.tree();
    const std::span<const coll_tree_triangle> triangles = mesh.tree_triangles();
    // The triangles the tree cannot box, then the tree's.
    for (const int32_t i : mesh.unboxed_triangles()) {
      if (i < first || i > last) continue;
      if (!add(i, unboxed_entry)) return;
    }
    if (tree.empty() || !cells.meets_one(tree[0])) {
      finish();
      return;
    }
    uint32_t stack[64];
    int depth = 0;
    uint32_t at = 0;
    while (true) {
      const coll_tree_node& node = tree[at];
      if (node.count() == 0) {
        const uint32_t c = node.first();
        fetch_below(tree.data(), triangles.data(), c);
        int met = cells.meets(&tree[c]);
        // A leaf's triangles are fetched only when its box comes near enough.
        if ((met & 1) && tree[c].count() != 0 && !near(mesh.tree_box(tree[c]))) met &= 2;
        if ((met & 2) && tree[c + 1].count() != 0 && !near(mesh.tree_box(tree[c + 1]))) met &= 1;
        if (met == 3) {
          stack[depth++] = c + 1;
          at = c;
          continue;
        }
        if (met != 0) {
          at = met == 1 ? c : c + 1;
          continue;
        }
      } else {
        for (uint32_t k = node.first(); k < node.first() + node.count(); ++k) {
          const int32_t place = triangles[k].sorted;
          if (place < first || place > last) continue;
          if (!add(place, k)) return;
        }
      }
      if (depth == 0) break;
      at = stack[--depth];
    }
    finish();
  }

  // visit(triangle) for each, in sorted order.
  template <class Visit>
  void each(Visit&& visit) const {
    if (whole_range_) {
      for (int32_t i = first_; i <= last_; ++i) visit(mesh_.triangle(i));
    } else {
      const std::span<const coll_tree_triangle> triangles = mesh_.tree_triangles();
      for (int k = 0; k < count_; ++k) {
        const auto at = static_cast<uint32_t>(found_[k]);
        visit(at == unboxed_entry ? mesh_.triangle(static_cast<int32_t>(found_[k] >> 32)) : triangles[at].triangle);
      }
    }
  }

private:
  // Marks a triangle found outside the tree.
  static constexpr uint32_t unboxed_entry = 0xffffffffu;

  // The place in the sorted order above, the tree's below (or unboxed_entry): sorted as numbers.
  // False, with the whole range to be walked, when the buffer is full.
  bool add(int32_t place, uint32_t at) {
    if (count_ == capacity) {
      whole_range_ = true;
      return false;
    }
    found_[count_++] = static_cast<uint64_t>(place) << 32 | at;
    return true;
  }
  void finish() { std::sort(found_, found_ + count_); }

  const mesh_colgeom& mesh_;
  int32_t first_, last_;
  bool whole_range_ = false;
  int count_ = 0;
  uint64_t found_[capacity];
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
  // One triangle of the range: the cull, the facing test, the crossing; a hit shortens the segment.
  auto test = [&](int32_t place, const coll_triangle& t) {
    if (place < first || place > last) return false;
    const float dx = t.centre.x - mid.x, dz = t.centre.z - mid.z;
    const float cull = reach + t.radius;
    if (!(dx * dx + dz * dz < cull * cull)) return false;
    if (facing_only && !(vector3d_dot(t.normal, direction) <= 0.0f)) return false;
    vector3d p;
    if (!segment_triangle_hit(t, a, current_end, p)) return false;
    hit = p;
    normal = t.normal;
    found = true;
    current_end = p;
    mid = (a + current_end) * 0.5f;
    reach = xz_length(a, current_end);
    probe.set(mesh, a, current_end);
    return true;
  };
  // The triangles the tree cannot box may be met anywhere: before the tree's.
  for (const int32_t i : mesh.unboxed_triangles()) test(i, mesh.triangle(i));
  walk_segment(mesh, probe, [&](const coll_tree_node& n) {
    bool shortened = false;
    for (uint32_t k = n.first(); k < n.first() + n.count(); ++k) {
      if (test(triangles[k].sorted, triangles[k].triangle)) shortened = true;
    }
    return shortened;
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
  // A contact lies on its triangle, strictly within r of the centre: within the cells of the box
  // about the centre (rounded outward, and one more below).
  int32_t lo[3], hi[3];
  const vector3d& o = mesh.tree_origin();
  const vector3d& st = mesh.tree_step();
  const float centre[3] = {c.x, c.y, c.z}, origin[3] = {o.x, o.y, o.z}, step[3] = {st.x, st.y, st.z};
  for (int k = 0; k < 3; ++k) {
    const int32_t low = mesh_colgeom::grid_cell((centre[k] - r - origin[k]) / step[k]);
    const int32_t top = mesh_colgeom::grid_cell((centre[k] + r - origin[k]) / step[k]);
    lo[k] = low > 0 ? low - 1 : 0;
    hi[k] = top < 65535 ? top + 1 : top;
  }
  cell_box cells;
  cells.set(lo, hi);
  const float r2 = r * r;
  const reached_triangles reached(mesh, first, last, cells, [&](const coll_box& box) {
    auto outside = [](float v, float low, float high) { return v < low ? low - v : (v > high ? v - high : 0.0f); };
    const float dx = outside(c.x, box.lo.x, box.hi.x), dy = outside(c.y, box.lo.y, box.hi.y);
    const float dz = outside(c.z, box.lo.z, box.hi.z);
    return dx * dx + dy * dy + dz * dz < r2;
  }, r <= mesh.tree_sphere_reach());
  auto visit = [&](const coll_triangle& t) {
    const float reach = r + t.radius;
    if (!((c - t.centre).length2() < reach * reach)) return;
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
