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
    d.vertices.push_back(v);
    largest2 = std::max(largest2, v.length2());
  }
  d.bounding_radius = std::sqrt(largest2);

  // The triangles in file order, checked, then sorted by centre x (equal keys keep file order).
  node_vector<coll_bound> bounds;
  node_vector<coll_triangle> triangles;
  bounds.reserve(static_cast<size_t>(triangle_count));
  triangles.reserve(static_cast<size_t>(triangle_count));
  float origin = max_float, upper = -max_float;
  for (int32_t i = 0; i < triangle_count; ++i) {
    const int64_t at = int64_t{triangle_offset} + int64_t{i} * f::triangle_size;
    coll_triangle t;
    for (int c = 0; c < 3; ++c) {
      t.index[c] = read_at<uint16_t>(image, at + f::triangle_indices_at + 2 * c);
      if (t.index[c] >= vertex_count) corrupt(file_name);
    }
    t.p = d.vertices[t.index[0]];
    t.q = d.vertices[t.index[1]];
    t.r = d.vertices[t.index[2]];
    t.normal = vector_at(image, at + f::triangle_normal_at);
    t.centre = vector_at(image, at + f::triangle_centre_at);
    const coll_bound b{t.centre, read_at<float>(image, at + f::triangle_radius_at)};
    // A bound that is not a number, or a negative radius, would make the bucket tables meaningless.
    if (!std::isfinite(b.centre.x) || !std::isfinite(b.centre.y) || !std::isfinite(b.centre.z) ||
        !std::isfinite(b.radius) || b.radius < 0.0f) {
      corrupt(file_name);
    }
    origin = std::min(origin, b.centre.x - b.radius);
    upper = std::max(upper, b.centre.x + b.radius);
    bounds.push_back(b);
    triangles.push_back(t);
  }
  if (triangle_count == 0) return;

  node_vector<int32_t> order(static_cast<size_t>(triangle_count));
  for (int32_t i = 0; i < triangle_count; ++i) order[static_cast<size_t>(i)] = i;
  std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
    return bounds[static_cast<size_t>(a)].centre.x < bounds[static_cast<size_t>(b)].centre.x;
  });
  d.bounds.reserve(order.size());
  d.triangles.reserve(order.size());
  for (int32_t i : order) {
    d.bounds.push_back(bounds[static_cast<size_t>(i)]);
    d.triangles.push_back(triangles[static_cast<size_t>(i)]);
  }

  const float span = upper - origin + 1.0f;
  if (!(span < static_cast<float>(max_buckets + 1))) corrupt(file_name);
  const int32_t n = ftol_truncate(span);
  d.bucket_origin = origin;
  d.first.resize(static_cast<size_t>(n));
  d.last.resize(static_cast<size_t>(n));
  auto lower_of = [&](int32_t i) { return d.bounds[static_cast<size_t>(i)].centre.x - d.bounds[static_cast<size_t>(i)].radius; };
  auto upper_of = [&](int32_t i) { return d.bounds[static_cast<size_t>(i)].centre.x + d.bounds[static_cast<size_t>(i)].radius; };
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
}

void install_collision_mesh_loader() { collision_bank::set_mesh_loader(load_unshared_mesh); }

}  // namespace zv
