/*
 * Turns meshes, billboards and frame lists into text, and builds box and grid meshes to feed it.
 * The builders fill a txtmesh_mesh, which txtmesh_text or txtmesh_obj then writes;
 * txtmesh_lod_list wraps several txtmesh_text results under one count. Face corners index wedges,
 * and wedges index vertices, so the lists must be kept in step. The functions share no state.
 */
#include "tools/txtmesh/txtmesh_writer.h"

#include <cmath>
#include <cstdio>

namespace zv::tools {
namespace {

// Whole numbers keep their point: 1 becomes 1.000000. The largest float has 39 digits before the
// point, so sign, point, six decimals and terminator just fill the 48 bytes.
std::string f(float v) {
  char b[48];
  std::snprintf(b, sizeof b, "%.6f", static_cast<double>(v));
  return b;
}

}  // namespace

// The counts come from the lists themselves, so they match the lines that follow. Detail tags
// carry no count and run up to the closing chunkend.
std::string txtmesh_text(const txtmesh_mesh& m) {
  std::string s = "version 1\n";
  s += "noverts " + std::to_string(m.vertices.size()) + "\n";
  for (const auto& v : m.vertices) s += "vert " + f(v[0]) + " " + f(v[1]) + " " + f(v[2]) + "\n";
  s += "nowedges " + std::to_string(m.wedges.size()) + "\n";
  for (const txtmesh_wedge& w : m.wedges) {
    s += "wedge " + std::to_string(w.vertex) + " txtcoord " + f(w.uv[0]) + " " + f(w.uv[1]) + " normal " +
         f(w.normal[0]) + " " + f(w.normal[1]) + " " + f(w.normal[2]) + " color " + f(w.color[0]) + " " +
         f(w.color[1]) + " " + f(w.color[2]) + " " + f(w.color[3]) + " chunkend\n";
  }
  s += m.material_blocks;
  s += "nofaces " + std::to_string(m.faces.size()) + "\n";
  for (const txtmesh_face& fc : m.faces) {
    s += "face " + std::to_string(fc.corners[0]) + " " + std::to_string(fc.corners[1]) + " " +
         std::to_string(fc.corners[2]) + " " + std::to_string(fc.material) + "\n";
  }
  for (const txtmesh_lod& l : m.lods) s += "lod range " + f(l.range) + " name \"" + l.name + "\" chunkend\n";
  s += "chunkend\n";
  return s;
}

std::string txtmesh_lod_list(const std::vector<std::pair<std::string, txtmesh_mesh>>& meshes) {
  std::string s = "nomeshes " + std::to_string(meshes.size()) + "\n";
  // txtmesh_text already ends the mesh's keys with a chunkend; the second one closes the list
  // entry.
  for (const auto& [name, mesh] : meshes) s += "mesh meshname \"" + name + "\"\n" + txtmesh_text(mesh) + "chunkend\n";
  return s;
}

txtmesh_mesh txtmesh_box(float size, std::array<float, 4> color) {
  txtmesh_mesh m;
  const float h = size * 0.5f;
  // Faces of the box: normal, and the four corners counter-clockwise seen from outside.
  struct side {
    std::array<float, 3> n;
    std::array<std::array<float, 3>, 4> c;
  };
  const side sides[6] = {
      {{0, 0, -1}, {{{-h, 0, -h}, {-h, size, -h}, {h, size, -h}, {h, 0, -h}}}},
      {{0, 0, 1}, {{{h, 0, h}, {h, size, h}, {-h, size, h}, {-h, 0, h}}}},
      {{-1, 0, 0}, {{{-h, 0, h}, {-h, size, h}, {-h, size, -h}, {-h, 0, -h}}}},
      {{1, 0, 0}, {{{h, 0, -h}, {h, size, -h}, {h, size, h}, {h, 0, h}}}},
      {{0, 1, 0}, {{{-h, size, -h}, {-h, size, h}, {h, size, h}, {h, size, -h}}}},
      {{0, -1, 0}, {{{-h, 0, h}, {-h, 0, -h}, {h, 0, -h}, {h, 0, h}}}},
  };
  // Matches the corner order of the sides: on the four upright ones v is 1 along the bottom edge
  // and 0 along the top.
  static constexpr float uv[4][2] = {{0, 1}, {0, 0}, {1, 0}, {1, 1}};
  for (const side& sd : sides) {
    // Each side adds four vertices and four wedges, so the wedge count is also the next vertex
    // index. The third side starts at 8 and gives faces 8 9 10 and 8 10 11.
    const int first = static_cast<int>(m.wedges.size());
    for (int i = 0; i < 4; ++i) {
      m.vertices.push_back(sd.c[static_cast<size_t>(i)]);
      txtmesh_wedge w;
      w.vertex = first + i;
      w.uv = {uv[i][0], uv[i][1]};
      w.normal = sd.n;
      w.color = color;
      m.wedges.push_back(w);
    }
    m.faces.push_back({{first, first + 1, first + 2}, 0});
    m.faces.push_back({{first, first + 2, first + 3}, 0});
  }
  return m;
}

txtmesh_mesh txtmesh_grid(int wedges) {
  txtmesh_mesh m;
  // Rounds up to a square grid of at least 2 by 2, which keeps the divisor side - 1 above zero.
  // Asking for 10 wedges gives side 4, so 16 wedges and 18 faces.
  const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(wedges < 4 ? 4 : wedges))));
  for (int z = 0; z < side; ++z) {
    for (int x = 0; x < side; ++x) {
      m.vertices.push_back({static_cast<float>(x), 0.0f, static_cast<float>(z)});
      txtmesh_wedge w;
      w.vertex = z * side + x;
      w.uv = {static_cast<float>(x) / static_cast<float>(side - 1), static_cast<float>(z) / static_cast<float>(side - 1)};
      w.normal = {0, 1, 0};
      m.wedges.push_back(w);
    }
  }
  for (int z = 0; z + 1 < side; ++z) {
    for (int x = 0; x + 1 < side; ++x) {
      const int a = z * side + x, b = a + 1, c = a + side, d = c + 1;
      // Both triangles wind so that their cross product points along +y, like the wedge normals.
      // With side 4 the first cell gives 0 4 1 and 1 4 5.
      m.faces.push_back({{a, c, b}, 0});
      m.faces.push_back({{b, c, d}, 0});
    }
  }
  return m;
}

// Positions are written once per wedge, not per vertex, so one index serves position, uv and
// normal alike. Colours, materials and detail tags are left out.
std::string txtmesh_obj(const txtmesh_mesh& m) {
  std::string s;
  for (const txtmesh_wedge& w : m.wedges) {
    const auto& v = m.vertices[static_cast<size_t>(w.vertex)];
    s += "v " + f(v[0]) + " " + f(v[1]) + " " + f(v[2]) + "\n";
    s += "vt " + f(w.uv[0]) + " " + f(w.uv[1]) + "\n";
    s += "vn " + f(w.normal[0]) + " " + f(w.normal[1]) + " " + f(w.normal[2]) + "\n";
  }
  for (const txtmesh_face& fc : m.faces) {
    s += "f";
    for (int c : fc.corners) {
      // OBJ indices start at 1, so corner 0 becomes 1/1/1.
      const std::string k = std::to_string(c + 1);
      s += " " + k + "/" + k + "/" + k;
    }
    s += "\n";
  }
  return s;
}

std::string tbb_text(const billboard_description& b) {
  std::string s;
  if (!b.material_texture.empty()) {
    s += "material name \"" + b.material_texture + "\" texture \"" + b.material_texture + "\" texinfo " +
         std::to_string(b.blend_mode) + " 1.0 chunkend\n";
  }
  s += "width " + f(b.width) + " height " + f(b.height) + "\n";
  if (!b.flags.empty()) s += "flags \"" + b.flags + "\"\n";
  // The axis line depends on b.axis alone, not on what the flags say.
  if (b.axis) s += "axis " + f(b.axis_value[0]) + " " + f(b.axis_value[1]) + " " + f(b.axis_value[2]) + "\n";
  s += "chunkend\n";
  return s;
}

std::string ifl_text(const std::vector<std::string>& frames) {
  std::string s;
  for (const std::string& n : frames) s += n + "\n";
  return s;
}

}  // namespace zv::tools
