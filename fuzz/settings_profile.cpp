// Game.ini through the private-profile reader and writer: sections, keys, values, quotes, line
// endings; the same writes one by one and in a batch.
#include <cstdio>
#include <string>

#include "fuzz/fuzz_files.h"
#include "hwl/platform/private_profile.h"

namespace {

std::string read_back(const std::string& file) {
  std::string text;
  if (std::FILE* f = std::fopen(file.c_str(), "rb")) {
    char chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) text.append(chunk, n);
    std::fclose(f);
  }
  return text;
}

void write_settings(const std::string& file) {
  zv::profile_write_int(file.c_str(), "Flags", "GAME_DEPTH", 32);
  zv::profile_write_string(file.c_str(), "MOUSE", "JUMP", "-1");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string folder = zv::fuzzing::scratch_data_folder("settings_profile");
  const std::string file = folder + "Game.ini";
  if (!zv::fuzzing::write_scratch_file(file, data, size)) return 0;
  char text[64];
  zv::profile_get_string(file.c_str(), "Flags", "GAME_RESOLUTION", "640x480", text, sizeof text);
  zv::profile_get_int(file.c_str(), "flags", "GAME_DEPTH", 16);
  zv::profile_get_int(file.c_str(), "KEYBOARD", "JUMP", -1);
  write_settings(file);
  // What was written reads back, whatever the file held around it.
  if (zv::profile_get_int(file.c_str(), "MOUSE", "JUMP", 0) != -1) __builtin_trap();
  if (zv::profile_get_int(file.c_str(), "Flags", "GAME_DEPTH", 0) != 32) __builtin_trap();
  // The same writes in one batch leave the same file.
  const std::string one_by_one = read_back(file);
  if (!zv::fuzzing::write_scratch_file(file, data, size)) return 0;
  zv::profile_batch_begin(file.c_str());
  write_settings(file);
  zv::profile_batch_end();
  if (read_back(file) != one_by_one) __builtin_trap();
  return 0;
}
