// "GAME.INI" as the program reads it: the file (size, zero bytes, a byte-order mark), then groups,
// keys, values, comments and the salvage of mangled lines.
#include "core/config/startup_options.h"
#include "fuzz/fuzz_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string& folder = []() -> const std::string& {
    zv::set_ini_print([](const char*) {});
    return zv::fuzzing::scratch_data_folder("game_ini");  // also the data folder
  }();
  if (!zv::fuzzing::write_scratch_file(folder + "GAME.INI", data, size)) return 0;
  try {
    zv::startup_options options("GAME.INI");
    options.get_flag("RUN_FROM_STASHES");
  } catch (const zv::fatal_trap&) {
  }
  return 0;
}
