/*
 * Builds triangle meshes and lays them out as the bytes of a collision file. The shape builders
 * append vertices and faces that name them by 16-bit index. coll_bytes then sizes the output once,
 * fills in header, vertices and triangles at computed offsets, and derives the normal, centre and
 * radius a face does not give. Overridden header fields change only the stored numbers; the data
 * stays where the real counts put it.
 */
#include "tools/coll/coll_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "world/collision/coll_format.h"

namespace zv::tools {

namespace {

coll_point sub(const coll_point& a, const coll_point& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }

coll_point cross(const coll_point& a, const coll_point& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

float length(const coll_point& a) { return std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]); }

template <class T>
void put(std::string& out, size_t at, T value) {
  // The type of value decides how many bytes are written, so callers must pass the exact field
  // type. The string must already reach past at + sizeof value, as nothing here grows it.
  std::memcpy(&out[at], &value, sizeof value);
}

void put_point(std::string& out, size_t at, const coll_point& p) {
  for (int i = 0; i < 3; ++i) put(out, at + 4 * static_cast<size_t>(i), p[static_cast<size_t>(i)]);
}

}  // namespace

void coll_description::add_triangle(const coll_point& a, const coll_point& b, const coll_point& c) {
  // The index of the first new vertex has to be taken before the appends. Corners are 16 bits
  // wide, so a mesh can address 65536 vertices at most.
  const auto first = static_cast<uint16_t>(vertices.size());
  vertices.push_back(a);
  vertices.push_back(b);
  vertices.push_back(c);
  coll_face f;
  f.corners = {first, static_cast<uint16_t>(first + 1), static_cast<uint16_t>(first + 2)};
  faces.push_back(f);
}

void coll_description::add_box(const coll_point& lo, const coll_point& hi) {
  const auto first = static_cast<uint16_t>(vertices.size());
  for (int i = 0; i < 8; ++i) {
    // The bits of i choose the high side in x, y and z: corner 5 (binary 101) has high x, low y
    // and high z.
    vertices.push_back({(i & 1) ? hi[0] : lo[0], (i & 2) ? hi[1] : lo[1], (i & 4) ? hi[2] : lo[2]});
  }
  // Two triangles per side, counter-clockwise seen from outside.
  static const int sides[6][4] = {{0, 4, 6, 2}, {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 2, 3, 1}, {4, 5, 7, 6}};
  for (const auto& s : sides) {
    // Both halves start at the side's first corner and keep its winding: 0, 4, 6, 2 splits into 0,
    // 4, 6 and 0, 6, 2, whose normals both point to -x.
    for (const auto& t : {std::array<int, 3>{s[0], s[1], s[2]}, std::array<int, 3>{s[0], s[2], s[3]}}) {
      coll_face f;
      for (int c = 0; c < 3; ++c) f.corners[static_cast<size_t>(c)] = static_cast<uint16_t>(first + t[static_cast<size_t>(c)]);
      faces.push_back(f);
    }
  }
}

std::string coll_bytes(const coll_description& d) {
  namespace f = coll_format;
  const auto vertex_count = static_cast<int32_t>(d.vertices.size());
  const auto triangle_count = static_cast<int32_t>(d.faces.size());
  const int32_t vertex_offset = f::header_size;
  const int32_t triangle_offset = vertex_offset + vertex_count * f::vertex_size;
  // The string is zero-filled at full size, so the writes below can go to any offset and bytes
  // that none of them touches stay 0.
  std::string out(static_cast<size_t>(triangle_offset + triangle_count * f::triangle_size), '\0');

  std::memcpy(&out[0], d.magic.data(), 4);
  put(out, f::version_at, d.version);
  put(out, f::vertex_count_at, d.vertex_count.value_or(vertex_count));
  put(out, f::vertex_offset_at, d.vertex_offset.value_or(vertex_offset));
  put(out, f::triangle_count_at, d.triangle_count.value_or(triangle_count));
  put(out, f::triangle_offset_at, d.triangle_offset.value_or(triangle_offset));

  for (size_t i = 0; i < d.vertices.size(); ++i) put_point(out, static_cast<size_t>(vertex_offset) + i * f::vertex_size, d.vertices[i]);

  for (size_t i = 0; i < d.faces.size(); ++i) {
    const coll_face& face = d.faces[i];
    const size_t at = static_cast<size_t>(triangle_offset) + i * f::triangle_size;
    coll_point corner[3];
    for (int c = 0; c < 3; ++c) {
      const uint16_t v = face.corners[static_cast<size_t>(c)];
      put(out, at + f::triangle_indices_at + 2 * static_cast<size_t>(c), v);
      // An index beyond the vertices is stored as given but counts as the origin in the sums, so a
      // broken face can be written without reading outside the vector.
      corner[c] = v < d.vertices.size() ? d.vertices[v] : coll_point{0, 0, 0};
    }
    coll_point n = cross(sub(corner[1], corner[0]), sub(corner[2], corner[0]));
    const float l = length(n);
    // Corners on one line give a zero cross product; the normal then stays zero instead of being
    // divided by zero.
    if (l > 0.0f) n = {n[0] / l, n[1] / l, n[2] / l};
    coll_point centre{};
    for (int k = 0; k < 3; ++k) centre[static_cast<size_t>(k)] = (corner[0][k] + corner[1][k] + corner[2][k]) / 3.0f;
    float radius = 0.0f;
    // For corners (0,0,0), (3,0,0) and (0,3,0) the centre is (1,1,0), and the farthest corners lie
    // the square root of 5 away.
    for (const coll_point& c : corner) radius = std::max(radius, length(sub(c, centre)));
    put(out, at + f::triangle_radius_at, face.radius.value_or(radius));
    put_point(out, at + f::triangle_normal_at, face.normal.value_or(n));
    put_point(out, at + f::triangle_centre_at, face.centre.value_or(centre));
  }
  return out;
}

coll_description city_blocks(int cells, int block_cells, int street_cells, float low, float high, uint32_t seed) {
  coll_description d;
  const int period = block_cells + street_cells;
  // The extra block covers the last vertices: 10 cells with a period of 4 give 3 blocks, and
  // vertex 10 falls in block 2.
  const int blocks = cells / period + 1;
  std::vector<float> heights(static_cast<size_t>(blocks * blocks));
  uint32_t state = seed;
  for (float& h : heights) {
    state = state * 1664525u + 1013904223u;
    // The upper 24 bits fit a float exactly and stand for a fraction below 1. The state wraps as
    // unsigned, so a seed gives the same heights each time.
    h = low + (high - low) * static_cast<float>(state >> 8) / static_cast<float>(1u << 24);
  }
  // A vertex stands at its block's height when it lies inside the block, else on the street.
  auto height = [&](int i, int j) {
    const int bi = i / period, bj = j / period;
    // With block_cells 4 and street_cells 2, offsets 1 to 3 of each period of 6 are raised, while
    // 0, 4 and 5 lie at height 0.
    if (i % period == 0 || j % period == 0 || i % period > block_cells - 1 || j % period > block_cells - 1) return 0.0f;
    return heights[static_cast<size_t>(bi * blocks + bj)];
  };
  // Vertices go in row by row along x, so vertex (i, j) has index j * row + i, which the faces
  // below rely on.
  for (int j = 0; j <= cells; ++j) {
    for (int i = 0; i <= cells; ++i) d.vertices.push_back({static_cast<float>(i), height(i, j), static_cast<float>(j)});
  }
  const int row = cells + 1;
  for (int j = 0; j < cells; ++j) {
    for (int i = 0; i < cells; ++i) {
      // With 2 cells a row has 3 vertices, and square (1, 0) gets a = 1, b = 2, c = 4, e = 5. The
      // 16-bit indices allow up to 255 cells, which make 65536 vertices.
      const auto a = static_cast<uint16_t>(j * row + i), b = static_cast<uint16_t>(a + 1);
      const auto c = static_cast<uint16_t>(a + row), e = static_cast<uint16_t>(c + 1);
      // Facing up (+y): counter-clockwise seen from above.
      coll_face f1, f2;
      f1.corners = {a, c, e};
      f2.corners = {a, e, b};
      d.faces.push_back(f1);
      d.faces.push_back(f2);
    }
  }
  return d;
}

}  // namespace zv::tools
