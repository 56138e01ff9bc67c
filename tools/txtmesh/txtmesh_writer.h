#pragma once
// txtmesh_writer: mesh text files (".txtmesh") from vertices, wedges, faces and level-of-detail
// tags; their level-of-detail list files (the mesh's base name + "L"); billboard files (".tbb");
// image file lists (".ifl"); and the same geometry as a Wavefront OBJ text for comparisons. Values
// are written the way the binary form needs them typed (floats with a point, strings quoted), so
// tools/chunk's nibf_from_text turns any of them into its binary twin.

#include <array>
#include <string>
#include <vector>

namespace zv::tools {

struct txtmesh_wedge {
  int vertex = 0;
  std::array<float, 2> uv{};
  std::array<float, 3> normal{0, 0, -1};
  std::array<float, 4> color{1, 1, 1, 1};  // red, green, blue, alpha
};

struct txtmesh_face {
  std::array<int, 3> corners{};
  int material = 0;
};

struct txtmesh_lod {
  float range = 0.0f;
  std::string name;
};

struct txtmesh_mesh {
  std::vector<std::array<float, 3>> vertices;
  std::vector<txtmesh_wedge> wedges;
  std::vector<txtmesh_face> faces;
  std::vector<txtmesh_lod> lods;
  std::string material_blocks;  // whole "material ... chunkend" blocks, written as they are
};

// The mesh keys of one mesh through its own "chunkend".
std::string txtmesh_text(const txtmesh_mesh& m);
// A level-of-detail list: "nomeshes" and each named detail mesh.
std::string txtmesh_lod_list(const std::vector<std::pair<std::string, txtmesh_mesh>>& meshes);
// An axis-aligned box of side `size` standing on y = 0, 24 wedges with their own normals, colour and
// uv, 12 faces of material 0.
txtmesh_mesh txtmesh_box(float size, std::array<float, 4> color);
// A grid of quads in the x-z plane with at least `wedges` wedges (one per vertex), for benchmarks.
txtmesh_mesh txtmesh_grid(int wedges);
// The geometry as OBJ text: "v", "vt", "vn" per wedge and one "f" per face.
std::string txtmesh_obj(const txtmesh_mesh& m);

struct billboard_description {
  std::string material_texture;  // the texture of its material block, "" for none
  int blend_mode = 3;
  float width = 1.0f, height = 1.0f;
  std::string flags;             // "" writes no flags key
  bool axis = false;
  std::array<float, 3> axis_value{0, 1, 0};
};
// The billboard keys up to "chunkend".
std::string tbb_text(const billboard_description& b);
// One frame name a line.
std::string ifl_text(const std::vector<std::string>& frames);

}  // namespace zv::tools
