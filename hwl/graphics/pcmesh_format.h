#pragma once
// The level mesh file (".pcmesh", "PCXM"): a little-endian memory image of one or more meshes, every
// "offset" a byte offset from the start of the file.
//
//   header, 16 bytes: "PCXM", version (u32) 0x202, mesh record count (u32), 4 bytes not read
//   mesh records from offset 16, one after the other: each record's size field (rounded down to a
//     multiple of 4) is the distance to the next. A record holds counts and offsets of the arrays
//     below, which may lie anywhere in the file.
//   position record: {x, y, z, normal x, y, z} floats, 24 bytes; 48 bytes in a mesh with bones,
//     followed by four bone indices (u16) and four weights (float)
//   attribute record, 28 bytes: colour (u32, bytes blue, green, red, alpha), three (u, v) pairs
//   index pair, 4 bytes: position index (u16), attribute index (u16); one per vertex, sections in order
//   bone, 64 bytes: a 4x4 float matrix, row-major
//   section, 24 bytes: first vertex (u32, read for meshes with bones; the others get theirs at
//     load), vertex count (u32), material offset, 12 not read
//   material, 232 bytes: the fields below; several sections may name one material
//
// The loader (mesh_file.h) and the writer (tools/pcmesh) share these numbers; everything not listed
// is not read.

#include <cstdint>

namespace zv::pcmesh_format {

inline constexpr char magic[4] = {'P', 'C', 'X', 'M'};
inline constexpr uint32_t version = 0x202;

inline constexpr int header_size = 16;
inline constexpr int version_at = 4;
inline constexpr int record_count_at = 8;

// Mesh record.
inline constexpr int skin_count_at = 4;
inline constexpr int positions_at = 8;
inline constexpr int attribute_count_at = 12;
inline constexpr int attributes_at = 16;
inline constexpr int vertex_count_at = 20;
inline constexpr int pairs_at = 24;
inline constexpr int skin_data_at = 32;
inline constexpr int flags_at = 36;
inline constexpr int record_size_at = 44;
inline constexpr int name_at = 48;
inline constexpr int name_size = 32;
inline constexpr int centre_at = 80;
inline constexpr int radius_at = 96;
inline constexpr int box_at = 100;
inline constexpr int bone_count_at = 228;
inline constexpr int bones_at = 232;
inline constexpr int section_count_at = 236;
inline constexpr int sections_at = 240;
inline constexpr int record_min_size = 244;

inline constexpr int position_size = 24;
inline constexpr int skinned_position_size = 48;
inline constexpr int attribute_size = 28;
inline constexpr int pair_size = 4;
inline constexpr int bone_size = 64;

// Section.
inline constexpr int section_size = 24;
inline constexpr int section_first_vertex_at = 0;  // read for meshes with bones only
inline constexpr int section_vertex_count_at = 4;
inline constexpr int section_material_at = 8;

// Material.
inline constexpr int material_size = 232;
inline constexpr int material_flags_at = 0;
inline constexpr int layer0_name_at = 24;
inline constexpr int blend_mode_at = 56;
inline constexpr int layer1_name_at = 64;
inline constexpr int layer2_name_at = 104;
inline constexpr int layer3_name_at = 144;
inline constexpr int layer_name_size = 32;
inline constexpr int layer3_blend_mode_at = 176;
inline constexpr int layer3_factor_alpha_at = 180;
inline constexpr int layer2_uv_scale_at = 184;
inline constexpr int factor_color_at = 200;
inline constexpr int material_id_at = 204;
inline constexpr int sort_key_at = 212;
inline constexpr int scroll_speed_at = 216;

// Mesh flags.
inline constexpr uint32_t flag_scratch = 0x3000;       // vertices made per frame
inline constexpr uint32_t flag_first_buckets = 0x10000;
inline constexpr uint32_t flag_never_drawn = 0x20000;
inline constexpr uint32_t flag_layer3 = 0x40000;
inline constexpr uint32_t flag_fixed_up = 0x100000;
inline constexpr uint32_t flag_owns_image = 0x200000;
inline constexpr uint32_t light_list_mask = 0xFF000000u;

}  // namespace zv::pcmesh_format
