#pragma once
// The collision mesh file ("COLL"): fixed-size little-endian records, offsets counted from the start
// of the file.
//
//   header, 24 bytes: "COLL", version (u32) 0x30000 (its first byte, 0, also ends the magic as a
//     string), vertex count (i32), vertex array offset (i32), triangle count (i32), triangle array
//     offset (i32)
//   vertex, 16 bytes: x, y, z (f32), 4 bytes not read
//   triangle, 48 bytes: vertex indices (3 x u16), 2 bytes not read, bounding radius about the
//     centre (f32), 4 bytes not read, unit normal (3 x f32), centre (3 x f32), 8 bytes not read;
//     wound counter-clockwise seen from the side the normal faces
//
// The loader (mesh_colgeom.h) and the writer (tools/coll) share these numbers.

#include <cstdint>

namespace zv::coll_format {

inline constexpr char magic[4] = {'C', 'O', 'L', 'L'};
inline constexpr uint32_t version = 0x30000;

inline constexpr int header_size = 24;
inline constexpr int version_at = 4;
inline constexpr int vertex_count_at = 8;
inline constexpr int vertex_offset_at = 12;
inline constexpr int triangle_count_at = 16;
inline constexpr int triangle_offset_at = 20;

inline constexpr int vertex_size = 16;

inline constexpr int triangle_size = 48;
inline constexpr int triangle_indices_at = 0;
inline constexpr int triangle_radius_at = 8;
inline constexpr int triangle_normal_at = 16;
inline constexpr int triangle_centre_at = 28;

}  // namespace zv::coll_format
