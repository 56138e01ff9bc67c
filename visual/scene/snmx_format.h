#pragma once
// snmx_format: the layout of scene animation files (".snml", SNMX). Little-endian. Entry 0 starts at
// offset 0, so that its first 16 bytes are the file header; each entry is its 56-byte header and an
// ANMX image, and the next entry starts right after that image.

#include <cstdint>

namespace zv::snmx_format {

inline constexpr uint32_t magic = 0x584D4E53;  // "SNMX"
inline constexpr uint32_t version = 0x20000;
inline constexpr uint32_t magic_at = 0, version_at = 4, count_at = 8;
inline constexpr uint32_t header_size = 16;
inline constexpr uint32_t name_at = 16;        // packed_name, 32 bytes
inline constexpr uint32_t image_size_at = 48;
inline constexpr uint32_t entry_header_size = 56;  // the image follows
inline constexpr const char* camera_entry = "CAMERA";
inline constexpr const char* extension = ".snml";

}  // namespace zv::snmx_format
