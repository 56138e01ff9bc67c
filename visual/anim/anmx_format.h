#pragma once
// The animation file (".anml", "ANMX") and the lip-sync file ("VOQ"): little-endian layouts shared
// by the loader (visual/anim/track_tree.h, visual/anim/lipsync.h) and the writer (tools/anmx).
//
// ANMX, every offset from the start of the file:
//   header, 32 bytes: magic "ANMX" ("ZNMX" once fixed up), version (u32) 0x100 or 0x101, root word
//     (u32, low 26 bits the root count; 1 marks a single root), floor offset (f32), length in
//     seconds (f32), node count (s32), 8 bytes not read
//   node records from offset 32, 64 bytes each: packed name (32 bytes; after the fix-up bytes 0-3
//     hold the node's animation id, bytes 4-7 zero), first child index, next sibling index (u32, 0
//     for none), prs block offset, signal block offset (u32, 0 for none), 16 bytes not read
//   prs block, 20 bytes: end time (f32), flags (u32, bit 0 relative), position, rotation and scale
//     channel offsets (u32, 0 for none)
//   channel: key count (u32, at least 1), a word not read, the keys: position 16 bytes (time, x, y,
//     z), rotation 12 bytes (time, then w x y z as s16 of value x 32767), scale 8 bytes (time, s)
//   signal block: end time (f32), a word not read, key count (u32), a word not read, keys of 8 bytes
//     (time, signal mask)
//
// VOQ: "VOQ" and a zero byte, version (u8) 0x10, sample rate (u8, samples per second), then one
// amplitude byte per sample to the end of the file.

#include <cstdint>

namespace zv::anmx_format {

inline constexpr char magic[4] = {'A', 'N', 'M', 'X'};
inline constexpr char fixed_magic[4] = {'Z', 'N', 'M', 'X'};
inline constexpr uint32_t version_100 = 0x100;
inline constexpr uint32_t version_101 = 0x101;

inline constexpr int header_size = 32;
inline constexpr int version_at = 4;
inline constexpr int root_word_at = 8;
inline constexpr int floor_offset_at = 12;
inline constexpr int length_at = 16;
inline constexpr int node_count_at = 20;
inline constexpr uint32_t root_count_mask = 0x3FFFFFF;

inline constexpr int node_size = 64;
inline constexpr int node_name_at = 0;
inline constexpr int node_name_size = 32;
inline constexpr int first_child_at = 32;
inline constexpr int next_sibling_at = 36;
inline constexpr int prs_at = 40;
inline constexpr int signals_at = 44;

inline constexpr int prs_size = 20;
inline constexpr int prs_end_time_at = 0;
inline constexpr int prs_flags_at = 4;
inline constexpr int prs_position_at = 8;
inline constexpr int prs_rotation_at = 12;
inline constexpr int prs_scale_at = 16;
inline constexpr uint32_t prs_relative = 0x1;

inline constexpr int channel_header_size = 8;
inline constexpr int channel_key_count_at = 0;
inline constexpr int position_key_size = 16;
inline constexpr int rotation_key_size = 12;
inline constexpr int scale_key_size = 8;
inline constexpr float rotation_unit = 32767.0f;

inline constexpr int signal_header_size = 16;
inline constexpr int signal_end_time_at = 0;
inline constexpr int signal_key_count_at = 8;
inline constexpr int signal_key_size = 8;

}  // namespace zv::anmx_format

namespace zv::voq_format {

inline constexpr char tag[4] = {'V', 'O', 'Q', '\0'};
inline constexpr int version_at = 4;
inline constexpr uint8_t version = 0x10;  // 1.00
inline constexpr int rate_at = 5;
inline constexpr int samples_at = 6;

}  // namespace zv::voq_format
