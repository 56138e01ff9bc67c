#pragma once
// coll_writer: writes collision mesh files ("COLL", world/collision/coll_format.h) from vertices and
// triangles, for the tests, the fuzz seeds, the benchmarks and the sample game.
//
// Each triangle's normal (the unit cross product of its first two edges, so the corners are wound
// counter-clockwise seen from the side it faces), centre (the mean of its corners) and bounding
// radius (the farthest corner from the centre) are worked out unless the triangle gives its own.
// Every header field can be overridden, so a test can describe a broken file as well; the
// vertices follow the header, then the triangles.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zv::tools {

using coll_point = std::array<float, 3>;

struct coll_face {
  std::array<uint16_t, 3> corners{};
  std::optional<coll_point> normal;
  std::optional<coll_point> centre;
  std::optional<float> radius;
};

struct coll_description {
  std::vector<coll_point> vertices;
  std::vector<coll_face> faces;

  std::array<char, 4> magic{'C', 'O', 'L', 'L'};
  uint32_t version = 0x30000;
  std::optional<int32_t> vertex_count;
  std::optional<int32_t> vertex_offset;
  std::optional<int32_t> triangle_count;
  std::optional<int32_t> triangle_offset;

  // Appends a triangle over three new vertices.
  void add_triangle(const coll_point& a, const coll_point& b, const coll_point& c);
  // Appends the twelve outward-facing triangles of an axis-aligned box over eight new vertices.
  void add_box(const coll_point& min, const coll_point& max);
};

// The file's bytes.
std::string coll_bytes(const coll_description& d);

// A city of blocks for the benchmarks: a height field of cells x cells unit squares (two triangles
// each, (cells + 1)^2 vertices) whose blocks of block_cells stand between streets of street_cells
// at heights drawn from seed between low and high.
coll_description city_blocks(int cells, int block_cells, int street_cells, float low, float high, uint32_t seed);

}  // namespace zv::tools
