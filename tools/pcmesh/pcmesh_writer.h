#pragma once
// pcmesh_writer: writes level mesh files (".pcmesh", hwl/graphics/pcmesh_format.h) from a
// description of meshes and materials, for the tests, the fuzz seeds, the benchmarks and the sample
// game.
//
// Layout: the header, every mesh record (244 bytes each unless a record gives its own size), every
// mesh's sections, every material once, then per mesh its bones, position records, attribute
// records and index pairs. A mesh with bones writes 48-byte position records and their count. Every
// count and offset can be overridden, so a test can describe a broken file as well.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zv::tools {

struct pcmesh_material {
  uint32_t flags = 0;
  std::array<std::string, 4> layer_names;
  uint32_t blend_mode = 0;
  uint32_t layer3_blend_mode = 0;
  uint32_t layer3_factor_alpha = 0;
  std::array<float, 2> layer2_uv_scale{};
  uint32_t factor_color = 0;
  uint32_t material_id = 0;
  float sort_key = 0.0f;
  std::array<float, 2> scroll_speed{};
};

struct pcmesh_position {
  std::array<float, 3> position{};
  std::array<float, 3> normal{0, 0, -1};
  std::array<uint16_t, 4> bones{};   // meshes with bones only
  std::array<float, 4> weights{};
};

struct pcmesh_attribute {
  uint32_t color = 0xFFFFFFFF;  // ARGB
  std::array<std::array<float, 2>, 3> uv{};
};

struct pcmesh_section {
  uint32_t vertex_count = 0;
  int material = 0;  // index into the description's materials
  std::optional<uint32_t> material_offset;
  std::optional<uint32_t> first_vertex;  // by default the vertices of the sections before it
};

using pcmesh_matrix = std::array<float, 16>;  // row-major

struct pcmesh_mesh {
  std::string name;
  uint32_t flags = 0;
  std::array<float, 3> centre{};
  float radius = 1.0f;
  std::array<std::array<float, 4>, 8> box{};
  std::vector<pcmesh_position> positions;
  std::vector<pcmesh_attribute> attributes;
  std::vector<std::array<uint16_t, 2>> pairs;  // position index, attribute index
  std::vector<pcmesh_matrix> bones;
  std::vector<pcmesh_section> sections;

  std::optional<uint32_t> record_size;
  std::optional<uint32_t> skin_count, attribute_count, vertex_count, bone_count, section_count;
  std::optional<uint32_t> positions_offset, attributes_offset, pairs_offset, bones_offset, sections_offset;

  // Sets the box to the corners of the axis-aligned box around the positions and the sphere to its
  // centre and the distance to its farthest corner.
  void fit_bounds();
};

struct pcmesh_description {
  std::vector<pcmesh_mesh> meshes;
  std::vector<pcmesh_material> materials;

  std::array<char, 4> magic{'P', 'C', 'X', 'M'};
  uint32_t version = 0x202;
  std::optional<uint32_t> record_count;
};

// The file's bytes.
std::string pcmesh_bytes(const pcmesh_description& d);

// A material of one texture layer (flag 0x10) with the given blend mode; an empty name gives no layer.
pcmesh_material pcmesh_texture_material(const std::string& texture, uint32_t blend_mode = 0);

// A boneless square of side `size` in the x-y plane centred on the origin, facing -z: one section
// of four vertices (a strip: top left, top right, bottom left, bottom right), uv 0..1, vertex colour
// `color` (ARGB), material 0.
pcmesh_mesh pcmesh_quad(const std::string& name, float size, uint32_t color);

// A strip of `rows` + 1 pairs of vertices along +y from y = 0 to `height`, `width` wide, weighted
// between two bones: bone 0 at the foot, bone 1 at the top, blended linearly in between. Both bones
// are the identity at rest (their matrices in the file invert to the identity). One section,
// material 0, vertex colour `color`.
pcmesh_mesh pcmesh_two_bone_strip(const std::string& name, float width, float height, int rows, uint32_t color);

// A mesh of `vertices` vertices (rounded up to even) weighted over `bones` bones, in sections of at
// most `section_vertices`: a long zig-zag strip for the skinning benchmarks.
pcmesh_mesh pcmesh_skinned_strip(const std::string& name, int vertices, int bones, int section_vertices);

// One bone of a skinned figure: its parent (-1 for none), its rest position in the mesh's space
// (the head of the bone) and the box drawn for it, centred at head + box_offset, of half sizes
// half_size, in colour (ARGB).
struct pcmesh_figure_bone {
  int parent = -1;
  std::array<float, 3> head{};
  std::array<float, 3> box_offset{};
  std::array<float, 3> half_size{0.05f, 0.05f, 0.05f};
  uint32_t color = 0xFFC0C0C0u;
};

// A figure of one box per bone, each wholly weighted to its bone; every bone's rest pose is the
// translation to its head (its matrix in the file inverts to the translation back). One section a
// box (six faces joined into one strip, flat normals), material 0.
pcmesh_mesh pcmesh_skinned_figure(const std::string& name, const std::vector<pcmesh_figure_bone>& bones);

}  // namespace zv::tools

namespace zv::tools {

// A room of the sample level: the floor, the ceiling and four walls of the box x0..x1, 0..height,
// z0..z1, with a door opening of half width `door` centred on z = 0 in the wall at x0 and/or x1;
// cells of about two units, each one section (a strip of four), uv tiled one per cell. Materials:
// 0 floor (texture "floor"), 1 wall ("wall"), 2 door frame ("doorframe", the wall pieces beside a
// door). The shading is in the vertex colours: the floor lighter than the walls, every surface
// darker toward the room's corners.
// Optionally a door opening lower than the room (door_top > 0: the wall above it is closed) and a
// gap across the floor: a trench from x = gap[0] to gap[1], gap[2] deep, the floor beyond it
// gap[3] lower than the floor before it, the walls going down to it; its walls and bottom facing
// in like the room's.
// Blocks standing in the room (the yard's walls, slabs and posts) are drawn from outside, their
// faces in the wall material, tops lighter and undersides darker than their sides.
struct pcmesh_block {
  std::array<float, 3> min{};
  std::array<float, 3> max{};
  // Degrees about the x axis through the block's centre: its top then faces (0, cos, sin).
  float tilt_x = 0.0f;
};
pcmesh_description pcmesh_room(const std::string& name, float x0, float x1, float z0, float z1, float height,
                               bool door_at_x0, bool door_at_x1, float door = 2.0f, float door_top = 0.0f,
                               std::optional<std::array<float, 4>> gap = std::nullopt,
                               const std::vector<pcmesh_block>& blocks = {});

}  // namespace zv::tools
