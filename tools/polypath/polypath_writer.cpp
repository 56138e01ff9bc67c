/*
 * Builds triangle meshes out of horizontal rectangles and turns them into navigation mesh bytes,
 * as text or in binary. Both generators reduce to two lists of grid lines that add_squares makes
 * into points and triangles: add_floor looks its points up through point(), so floors added one
 * after another can share them, while grid_path appends a regular grid directly and skips that
 * search. The two writers then walk the same lists in the same order, with each count ahead of its
 * records.
 */
#include "tools/polypath/polypath_writer.h"

#include <cmath>
#include <cstdio>

#include "tools/chunk/nibf_writer.h"

namespace zv::tools {

int32_t polypath_description::point(float x, float y, float z) {
  // A linear search with exact comparison: a coordinate that differs in its last bit makes a new
  // point, so shared edges must be computed the same way.
  for (size_t i = 0; i < points.size(); ++i) {
    if (points[i][0] == x && points[i][1] == y && points[i][2] == z) return static_cast<int32_t>(i);
  }
  points.push_back({x, y, z});
  return static_cast<int32_t>(points.size() - 1);
}

namespace {

// Squares between the given grid lines; shared lines give shared points.
void add_squares(polypath_description& mesh, const std::vector<float>& xs, const std::vector<float>& zs, float y,
                 bool dedupe) {
  const auto base = static_cast<int32_t>(mesh.points.size());
  const auto nx = static_cast<int32_t>(xs.size());
  auto at = [&](size_t ix, size_t iz) {
    if (dedupe) return mesh.point(xs[ix], y, zs[iz]);
    return base + static_cast<int32_t>(iz) * nx + static_cast<int32_t>(ix);
  };
  if (!dedupe) {
    for (float z : zs) {
      for (float x : xs) mesh.points.push_back({x, y, z});
    }
  }
  for (size_t iz = 0; iz + 1 < zs.size(); ++iz) {
    for (size_t ix = 0; ix + 1 < xs.size(); ++ix) {
      const int32_t a = at(ix, iz), b = at(ix + 1, iz), c = at(ix + 1, iz + 1), d = at(ix, iz + 1);
      // (a, d, c) and (a, c, b): counter-clockwise from above with +x right and +z forward, normal up.
      mesh.tris.push_back({a, d, c});
      mesh.tris.push_back({a, c, b});
    }
  }
}

std::vector<float> cuts(float lo, float hi, float size) {
  // 10 units at size 4 give ceil(2.5) = 3 pieces of about 3.33. The 1e-4 keeps a quotient such as
  // 3.00002 from becoming 4 pieces, and max gives a rectangle smaller than size one piece.
  const int n = std::max(1, static_cast<int>(std::ceil((hi - lo) / size - 1e-4f)));
  std::vector<float> out;
  // The last line is hi itself rather than a computed value, so a floor that starts at that
  // coordinate finds the same points.
  for (int i = 0; i <= n; ++i) out.push_back(i == n ? hi : lo + (hi - lo) * static_cast<float>(i) / static_cast<float>(n));
  return out;
}

}  // namespace

void polypath_description::add_floor(float min_x, float min_z, float max_x, float max_z, float y, float cell_size) {
  add_squares(*this, cuts(min_x, max_x, cell_size), cuts(min_z, max_z, cell_size), y, true);
}

polypath_description grid_path(int rows, int cols, float spacing) {
  polypath_description mesh;
  std::vector<float> xs, zs;
  for (int i = 0; i <= cols; ++i) xs.push_back(static_cast<float>(i) * spacing);
  for (int i = 0; i <= rows; ++i) zs.push_back(static_cast<float>(i) * spacing);
  mesh.points.reserve(xs.size() * zs.size());
  add_squares(mesh, xs, zs, 0.0f, false);
  return mesh;
}

std::string polypath_text(const polypath_description& mesh) {
  std::string out;
  char line[128];
  std::snprintf(line, sizeof line, "num_pts %zu\n", mesh.points.size());
  out += line;
  for (const path_point& p : mesh.points) {
    // Nine significant digits are enough to read back the same float.
    std::snprintf(line, sizeof line, "pt %.9g %.9g %.9g\n", p[0], p[1], p[2]);
    out += line;
  }
  std::snprintf(line, sizeof line, "num_tris %zu\n", mesh.tris.size());
  out += line;
  for (const path_tri& t : mesh.tris) {
    std::snprintf(line, sizeof line, "tri %d %d %d\n", t[0], t[1], t[2]);
    out += line;
  }
  out += "chunkend\n";
  return out;
}

std::string polypath_binary(const polypath_description& mesh) {
  nibf_writer w;
  w.string("num_pts");
  w.int32(static_cast<int32_t>(mesh.points.size()));
  for (const path_point& p : mesh.points) {
    w.string("pt");
    for (float v : p) w.float32(v);
  }
  w.string("num_tris");
  w.int32(static_cast<int32_t>(mesh.tris.size()));
  for (const path_tri& t : mesh.tris) {
    w.string("tri");
    for (int32_t v : t) w.int32(v);
  }
  w.string("chunkend");
  return std::string(w.view());
}

}  // namespace zv::tools
