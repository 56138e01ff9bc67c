#pragma once
// What the sample game's data programs share: a file written whole (its folders made on the way)
// and a font over the built-in 8x12 image (its metrics and the image beside them).

#include <filesystem>
#include <string>

#include "hwl/graphics/font8x12_image.h"
#include "tools/fon/fon_writer.h"
#include "tools/write_file.h"

namespace zv::tools {

inline bool save_data_file(const std::string& path, const std::string& bytes) {
  std::error_code ec;  // a folder that cannot be made shows as the file not written
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  return write_file(path, bytes);
}

// base + ".fon" and base + ".tga".
inline bool save_font8x12(const std::string& base) {
  return save_data_file(base + ".fon", fon_text(fon_font8x12())) && save_data_file(base + ".tga", fon_image8x12());
}

}  // namespace zv::tools
