// Game.ini through the private-profile reader and writer: sections, keys, values, line endings.
#include <string>

#include "fuzz/fuzz_files.h"
#include "hwl/platform/private_profile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string folder = zv::fuzzing::scratch_data_folder("settings_profile");
  const std::string file = folder + "Game.ini";
  if (!zv::fuzzing::write_scratch_file(file, data, size)) return 0;
  char text[64];
  zv::profile_get_string(file.c_str(), "Flags", "GAME_RESOLUTION", "640x480", text, sizeof text);
  zv::profile_get_int(file.c_str(), "flags", "GAME_DEPTH", 16);
  zv::profile_get_int(file.c_str(), "KEYBOARD", "JUMP", -1);
  zv::profile_write_int(file.c_str(), "Flags", "GAME_DEPTH", 32);
  zv::profile_write_string(file.c_str(), "MOUSE", "JUMP", "-1");
  if (zv::profile_get_int(file.c_str(), "MOUSE", "JUMP", 0) != -1) __builtin_trap();
  return 0;
}
