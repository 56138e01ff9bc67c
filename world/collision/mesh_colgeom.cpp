#include "world/collision/mesh_colgeom.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "core/files/file_manager.h"
#include "core/text/split_path.h"
#include "entity/base/collision_bank.h"
#include "world/collision/coll_format.h"

namespace zv {

namespace {

template <class T>
T read_at(const uint8_t* image, int64_t at) {
  T value;
  std::memcpy(&value, image + at, sizeof value);
  return value;
}

vector3d vector_at(const uint8_t* image, int64_t at) {
  return vector3d(read_at<float>(image, at), read_at<float>(image, at + 4), read_at<float>(image, at + 8));
}

// How far a stored normal's length may stray from 1: far more than rounding gives, far less than a
// normal that was never made unit.
constexpr float unit_tolerance = 0.01f;

[[noreturn]] void corrupt(const pooled_string& file_name) {
  fatal_errorf("corruption collision mesh file '%s'", file_name.c_str());
}

// An array of count records of size bytes at offset, wholly inside the image.
bool array_fits(int32_t count, int32_t offset, int record, int32_t size) {
  if (count < 0) return false;
  if (count == 0) return true;
  return offset >= 0 && int64_t{offset} + int64_t{count} * record <= size;
}

colgeom* load_unshared_mesh(const pooled_string& file_name) { return new mesh_colgeom(file_name); }

}  // namespace

mesh_colgeom::mesh_colgeom(const pooled_string& file_name) : colgeom(nullptr), data_(nullptr) {
  const uint8_t* image = nullptr;
  int32_t size = 0;
  if (file_manager::instance != nullptr) {
    path_parts parts;
    split_path(parts, file_name);
    image = file_manager::instance->load_parts(parts, size);
  }
  if (image == nullptr) {
    fatal_errorf("Couldn't acquire memory image '%s' for collision geometry.", file_name.c_str());
  }
  load(file_name, image, size);
  file_manager::instance->release_data(image);
}

mesh_colgeom::mesh_colgeom(const pooled_string& file_name, const uint8_t* image, int32_t size)
    : colgeom(nullptr), data_(nullptr) {
  load(file_name, image, size);
}

void mesh_colgeom::load(const pooled_string& file_name, const uint8_t* image, int32_t size) {
  // Held here until it is complete, so that a fatal report unwinding through a harness frees it.
  std::unique_ptr<coll_mesh_data> held(new coll_mesh_data);
  build(*held, file_name, image, size);
  data_ = held.release();
}

void mesh_colgeom::build(coll_mesh_data& d, const pooled_string& file_name, const uint8_t* image, int32_t size) {
  namespace f = coll_format;
  d.file_name = file_name;

  if (size < f::header_size || std::memcmp(image, f::magic, 4) != 0 || image[4] != 0) corrupt(file_name);
  if (read_at<uint32_t>(image, f::version_at) != f::version) {
    fatal_errorf("unsupported collision mesh version in file '%s'", file_name.c_str());
  }
  const int32_t vertex_count = read_at<int32_t>(image, f::vertex_count_at);
  const int32_t vertex_offset = read_at<int32_t>(image, f::vertex_offset_at);
  const int32_t triangle_count = read_at<int32_t>(image, f::triangle_count_at);
  const int32_t triangle_offset = read_at<int32_t>(image, f::triangle_offset_at);
  if (!array_fits(vertex_count, vertex_offset, f::vertex_size, size) ||
      !array_fits(triangle_count, triangle_offset, f::triangle_size, size)) {
    corrupt(file_name);
  }

  d.vertices.reserve(static_cast<size_t>(vertex_count));
  float largest2 = 0.0f;
  for (int32_t i = 0; i < vertex_count; ++i) {
    const vector3d v = vector_at(image, int64_t{vertex_offset} + int64_t{i} * f::vertex_size);
    if (!vector3d_finite(v)) corrupt(file_name);
    d.vertices.push_back(v);
    largest2 = std::max(largest2, v.length2());
  }
  // A vertex too far out to measure would give every cull an infinite reach.
  if (!std::isfinite(largest2)) corrupt(file_name);
  d.bounding_radius = std::sqrt(largest2);

  // The triangles in file order, checked, then sorted by centre x (equal keys keep file order).
  node_vector<coll_triangle> triangles;
  triangles.reserve(static_cast<size_t>(triangle_count));
  float origin = max_float, upper = -max_float;
  for (int32_t i = 0; i < triangle_count; ++i) {
    const int64_t at = int64_t{triangle_offset} + int64_t{i} * f::triangle_size;
    coll_triangle t;
    vector3d* corners[3] = {&t.p, &t.q, &t.r};
    for (int c = 0; c < 3; ++c) {
      const uint16_t index = read_at<uint16_t>(image, at + f::triangle_indices_at + 2 * c);
      if (index >= vertex_count) corrupt(file_name);
      *corners[c] = d.vertices[index];
    }
    t.normal = vector_at(image, at + f::triangle_normal_at);
    // Every test measures distances along the normal as it stands: one that is no number, or not of
    // unit length, would make them all wrong.
    if (!vector3d_finite(t.normal) || !(std::fabs(t.normal.length() - 1.0f) <= unit_tolerance)) corrupt(file_name);
    t.centre = vector_at(image, at + f::triangle_centre_at);
    t.radius = read_at<float>(image, at + f::triangle_radius_at);
    // A bound that is not a number, or a negative radius, would make the bucket tables meaningless.
    if (!vector3d_finite(t.centre) || !std::isfinite(t.radius) || t.radius < 0.0f) {
      corrupt(file_name);
    }
    origin = std::min(origin, t.centre.x - t.radius);
    upper = std::max(upper, t.centre.x + t.radius);
    triangles.push_back(t);
  }
  if (triangle_count == 0) return;

  node_vector<int32_t> order(static_cast<size_t>(triangle_count));
  for (int32_t i = 0; i < triangle_count; ++i) order[static_cast<size_t>(i)] = i;
  std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
    return triangles[static_cast<size_t>(a)].centre.x < triangles[static_cast<size_t>(b)].centre.x;
  });
  d.triangles.reserve(order.size());
  for (int32_t i : order) d.triangles.push_back(triangles[static_cast<size_t>(i)]);

  const float span = upper - origin + 1.0f;
  if (!(span < static_cast<float>(max_buckets + 1))) corrupt(file_name);
  const int32_t n = ftol_truncate(span);
  d.bucket_origin = origin;
  d.first.resize(static_cast<size_t>(n));
  d.last.resize(static_cast<size_t>(n));
  auto lower_of = [&](int32_t i) { return d.triangles[static_cast<size_t>(i)].centre.x - d.triangles[static_cast<size_t>(i)].radius; };
  auto upper_of = [&](int32_t i) { return d.triangles[static_cast<size_t>(i)].centre.x + d.triangles[static_cast<size_t>(i)].radius; };
  int32_t i = 0;
  for (int32_t k = 0; k < n; ++k) {
    while (i < triangle_count && upper_of(i) < origin + static_cast<float>(k)) ++i;
    d.first[static_cast<size_t>(k)] = i;
  }
  int32_t j = triangle_count - 1;
  for (int32_t k = n - 1; k >= 0; --k) {
    while (j >= 0 && lower_of(j) > origin + static_cast<float>(k) + 1.0f) --j;
    d.last[static_cast<size_t>(k)] = j;
  }
  d.last_bucket = n - 1;

  // Rounding in the exact tests is far below this pad.
  float extent = 0.0f;
  for (const vector3d& v : d.vertices) {
    extent = std::max({extent, std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)});
  }
  const float pad = 1e-3f + 1e-5f * extent;
  // The tree holds the triangles whose hits and contacts lie within the box of their corners and
  // the pad; the others are tested by every probe.
  node_vector<int32_t> members;
  members.reserve(static_cast<size_t>(triangle_count));
  float steepest = 0.0f;
  for (int32_t k = 0; k < triangle_count; ++k) {
    if (boxed(d.triangles[static_cast<size_t>(k)], pad, steepest)) {
      members.push_back(k);
    } else {
      d.unboxed.push_back(k);
    }
  }
  // An edge that leans out of the plane lets a sphere touch it off the corners' box, by the radius
  // times the lean: spheres wider than this are tested without the tree.
  d.tree_sphere_reach = steepest > 0.0f ? 0.25f * pad / steepest : max_float;
  build_tree(d, pad, members);
}

// Where the tests can find a point of a triangle: a segment's crossing of the plane through its
// first corner, inside the three edges taken about the stored normal; a sphere's contact on the plane
// through the stored centre, inside the edges or on them. For a triangle with area, whose corners and
// centre lie within a quarter of the pad of that plane and whose edges are long enough for the
// sphere test to measure across them, those all lie within the pad of the box of its corners, and a
// sphere's within its radius (give or take the lean of the edges out of the plane and the normal's
// stray from unit length, times the radius: kept in steepest). A triangle of no area (corners that
// meet or stand in a line) is inside along a whole line or plane; one whose stored normal or centre
// is off its corners' plane finds points away from them; across an edge too short to measure, a
// sphere finds a corner beyond its radius.
bool mesh_colgeom::boxed(const coll_triangle& t, float pad, float& steepest) {
  const vector3d edges[3] = {t.q - t.p, t.r - t.q, t.p - t.r};
  double longest2 = 0.0;
  for (const vector3d& e : edges) longest2 = std::max(longest2, static_cast<double>(e.length2()));
  const vector3d area = vector3d_cross(t.q - t.p, t.r - t.p);
  const double area2 = static_cast<double>(area.length2());
  if (!(longest2 > 0.0) || !(area2 >= 1e-12 * longest2 * longest2)) return false;
  const float off = 0.25f * pad;
  if (!(std::fabs(vector3d_dot(t.normal, t.q - t.p)) <= off && std::fabs(vector3d_dot(t.normal, t.r - t.p)) <= off &&
        std::fabs(vector3d_dot(t.normal, t.centre - t.p)) <= off)) {
    return false;
  }
  for (const vector3d& e : edges) {
    // The sphere test measures across an edge only when it can make that direction unit.
    if (!(vector3d_cross(e, t.normal).length2() > 1e-10f)) return false;
    steepest = std::max(steepest, std::fabs(vector3d_dot(t.normal, e)) / e.length());
  }
  // A normal a little off unit length puts a sphere's contacts off by as much, times the radius.
  steepest = std::max(steepest, std::fabs(t.normal.length() - 1.0f));
  return true;
}

void mesh_colgeom::build_tree(coll_mesh_data& d, float pad, const node_vector<int32_t>& members) {
  const auto count = static_cast<int32_t>(members.size());
  if (count == 0) return;
  node_vector<int32_t> order(static_cast<size_t>(count));
  node_vector<vector3d> middles(d.triangles.size());
  vector3d lo(max_float, max_float, max_float), hi(-max_float, -max_float, -max_float);
  for (int32_t k = 0; k < count; ++k) {
    const int32_t i = members[static_cast<size_t>(k)];
    order[static_cast<size_t>(k)] = i;
    const coll_triangle& t = d.triangles[static_cast<size_t>(i)];
    middles[static_cast<size_t>(i)] = (t.p + t.q + t.r) * (1.0f / 3.0f);
    for (const vector3d* c : {&t.p, &t.q, &t.r}) {
      lo = vector3d(std::min(lo.x, c->x), std::min(lo.y, c->y), std::min(lo.z, c->z));
      hi = vector3d(std::max(hi.x, c->x), std::max(hi.y, c->y), std::max(hi.z, c->z));
    }
  }
  // The grid spans the padded box of every corner in 65535 steps per axis.
  d.tree_origin = lo - vector3d(2 * pad, 2 * pad, 2 * pad);
  const vector3d span = hi - lo + vector3d(4 * pad, 4 * pad, 4 * pad);
  d.tree_step = vector3d(span.x / 65535.0f, span.y / 65535.0f, span.z / 65535.0f);
  d.tree.reserve(static_cast<size_t>(count > 1 ? 2 * count : 1));
  d.tree_triangles.reserve(static_cast<size_t>(count));
  d.tree.push_back({});
  build_node(d, order, middles, 0, 0, count, pad);
}

// The node over order[lo .. hi): its box, then (when it has more triangles than a leaf holds) its
// two children, split at the median of their middles along the box's longest side.
void mesh_colgeom::build_node(coll_mesh_data& d, node_vector<int32_t>& order, const node_vector<vector3d>& middles,
                              size_t node, int32_t lo, int32_t hi, float pad) {
  vector3d box_lo(max_float, max_float, max_float), box_hi(-max_float, -max_float, -max_float);
  for (int32_t k = lo; k < hi; ++k) {
    const coll_triangle& t = d.triangles[static_cast<size_t>(order[static_cast<size_t>(k)])];
    for (const vector3d* c : {&t.p, &t.q, &t.r}) {
      box_lo = vector3d(std::min(box_lo.x, c->x), std::min(box_lo.y, c->y), std::min(box_lo.z, c->z));
      box_hi = vector3d(std::max(box_hi.x, c->x), std::max(box_hi.y, c->y), std::max(box_hi.z, c->z));
    }
  }
  // Rounded outward onto the grid.
  coll_tree_node& n = d.tree[node];
  const float from[3] = {box_lo.x - pad - d.tree_origin.x, box_lo.y - pad - d.tree_origin.y, box_lo.z - pad - d.tree_origin.z};
  const float to[3] = {box_hi.x + pad - d.tree_origin.x, box_hi.y + pad - d.tree_origin.y, box_hi.z + pad - d.tree_origin.z};
  const float step[3] = {d.tree_step.x, d.tree_step.y, d.tree_step.z};
  for (int k = 0; k < 3; ++k) {
    n.lo[k] = grid_cell(std::floor(from[k] / step[k]));
    n.hi[k] = grid_cell(std::ceil(to[k] / step[k]));
  }
  if (hi - lo <= leaf_size) {
    n.link = static_cast<uint32_t>(hi - lo) << 29 | static_cast<uint32_t>(d.tree_triangles.size());
    for (int32_t k = lo; k < hi; ++k) {
      const int32_t i = order[static_cast<size_t>(k)];
      d.tree_triangles.push_back({d.triangles[static_cast<size_t>(i)], i});
    }
    return;
  }
  const size_t children = d.tree.size();
  n.link = static_cast<uint32_t>(children);
  d.tree.push_back({});
  d.tree.push_back({});
  // Split along the longest side of the triangles' middles: splitting tall triangles by height would
  // leave both halves as tall as before.
  vector3d mid_lo(max_float, max_float, max_float), mid_hi(-max_float, -max_float, -max_float);
  for (int32_t k = lo; k < hi; ++k) {
    const vector3d& m = middles[static_cast<size_t>(order[static_cast<size_t>(k)])];
    mid_lo = vector3d(std::min(mid_lo.x, m.x), std::min(mid_lo.y, m.y), std::min(mid_lo.z, m.z));
    mid_hi = vector3d(std::max(mid_hi.x, m.x), std::max(mid_hi.y, m.y), std::max(mid_hi.z, m.z));
  }
  const vector3d side = mid_hi - mid_lo;
  const int axis = side.x >= side.y && side.x >= side.z ? 0 : (side.y >= side.z ? 1 : 2);
  auto key = [&](int32_t i) {
    const vector3d& m = middles[static_cast<size_t>(i)];
    return axis == 0 ? m.x : (axis == 1 ? m.y : m.z);
  };
  const int32_t mid = lo + (hi - lo) / 2;
  std::nth_element(order.begin() + lo, order.begin() + mid, order.begin() + hi,
                   [&](int32_t a, int32_t b) { return key(a) < key(b); });
  build_node(d, order, middles, children, lo, mid, pad);
  build_node(d, order, middles, children + 1, mid, hi, pad);
}

void install_collision_mesh_loader() { collision_bank::set_mesh_loader(load_unshared_mesh); }

}  // namespace zv
