#pragma once
// Save files for the settings' tests and fuzz seeds, made by a few lines: a valid image with the
// given slots in use at the given levels and last_slot set, and its bytes as a file holds them.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>

#include "frontend/settings/save_image.h"

namespace zv::testing_support {

inline save_file_image image_with_slots(std::initializer_list<std::pair<int, int32_t>> used, int32_t last_slot) {
  save_file_image image;
  for (const auto& [k, level] : used) {
    save_slot s;
    s.set_in_use(true);
    s.set_level_index(level);
    image.write_slot(k, s);
  }
  image.set_last_slot(last_slot);
  return image;
}

inline std::string image_bytes(const save_file_image& image) {
  return std::string(reinterpret_cast<const char*>(image.bytes()), save_file_image::size);
}

}  // namespace zv::testing_support
