#pragma once
// polypath_writer: writes navigation mesh files (".path") in the text or the binary chunk form, for
// the tests, the fuzz seeds, the benchmarks and the sample game.
//
// A mesh is a point list and triangles of point indices, written as "num_pts", the "pt" records,
// "num_tris", the "tri" records and "chunkend". In the binary form every keyword is a string value
// (the reader takes its tokens as strings). Triangles are written as given, so a test can describe
// a downward or broken one; the generators wind theirs counter-clockwise seen from above (normal up).

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace zv::tools {

using path_point = std::array<float, 3>;
using path_tri = std::array<int32_t, 3>;

struct polypath_description {
  std::vector<path_point> points;
  std::vector<path_tri> tris;

  // The index of the point at exactly these coordinates, appended when new (so floors that meet
  // share their corner points and their cells link).
  int32_t point(float x, float y, float z);
  // A rectangle of the floor at height y from (min_x, min_z) to (max_x, max_z), cut into squares of
  // about cell_size, each two triangles.
  void add_floor(float min_x, float min_z, float max_x, float max_z, float y, float cell_size);
};

// rows x cols squares of the given spacing from (0, 0, 0) along +x (columns) and +z (rows), each two
// triangles: 2 x rows x cols cells.
polypath_description grid_path(int rows, int cols, float spacing);

std::string polypath_text(const polypath_description& mesh);
std::string polypath_binary(const polypath_description& mesh);
inline std::string polypath_bytes(const polypath_description& mesh, bool binary) {
  return binary ? polypath_binary(mesh) : polypath_text(mesh);
}
inline std::string write_grid_path(int rows, int cols, float spacing, bool binary) {
  return polypath_bytes(grid_path(rows, cols, spacing), binary);
}

}  // namespace zv::tools
