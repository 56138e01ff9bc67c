#pragma once
// terx_writer: writes terrain files (".terx") and their portal mesh files, in the text or the binary
// chunk form, for the tests, the fuzz seeds, the benchmarks and the sample game.
//
// The layout is the one world/terrain/terrain.h reads: section headers "regions" and "portals", each
// list closed by "chunkend", then "bsp_node", "bsp_sect" and "bsp_tree" with the nodes depth-first
// (left subtree first), child keywords "left"/"right" or "null", and a closing "chunkend".
// A description the format cannot hold is refused (false, with the reason): a region without a
// mesh (its first mesh keyword is never tested, so one is always read), a child index outside the
// node table, a node reached twice, a keyword or string too long for the binary form.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zv::tools {

struct terx_region {
  std::string name;
  std::optional<std::array<float, 4>> ambient;
  std::vector<std::string> meshes;  // at least one
};

struct terx_portal {
  std::string first;
  std::string second;
  std::string mesh;
};

struct terx_node {
  std::array<float, 3> point{};
  std::array<float, 3> normal{};
  std::string sector;  // a region name; empty for none
  int left = -1;       // index into the node table, -1 for none
  int right = -1;
  std::optional<std::vector<std::pair<int16_t, int16_t>>> facerefs;
};

struct terx_description {
  std::vector<terx_region> regions;
  std::vector<terx_portal> portals;
  std::vector<terx_node> nodes;
  int root = 0;             // -1: no bsp_tree section
  bool node_count = true;   // write bsp_node with the table's size (or declared_nodes)
  bool sector_count = true; // write bsp_sect with the number of sector nodes (or declared_sectors)
  std::optional<int32_t> declared_nodes;
  std::optional<int32_t> declared_sectors;
};

bool terx_text(const terx_description& d, std::string& out, std::string* error = nullptr);
bool terx_binary(const terx_description& d, std::string& out, std::string* error = nullptr);

// A polygon as a mesh block of a mesh text file: "vert" records and faces of material 0, ending
// with "chunkend".
struct polygon_mesh {
  std::vector<std::array<float, 3>> vertices;
  std::vector<std::array<int16_t, 3>> faces;
};
std::string polygon_mesh_text(const polygon_mesh& mesh);
// The shared portal file (terrain name + "P.txtmesh"): a header keyword and the count, then per
// portal "portal mesh NAME", its mesh block and "chunkend".
std::string portal_file_text(const std::vector<std::pair<std::string, polygon_mesh>>& portals);

}  // namespace zv::tools
