// "GAME.INI": groups, keys, values, comments and the salvage of mangled lines.
#include <string>

#include "core/config/startup_options.h"
#include "fuzz/fuzz_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool hooked = [] {
    zv::fuzzing::scratch_data_folder("game_ini");  // for its report hooks
    zv::set_ini_print([](const char*) {});
    return true;
  }();
  (void)hooked;
  std::string text(reinterpret_cast<const char*>(data), size);  // zero-terminated copy
  try {
    zv::startup_options options(zv::startup_options::defaults_only{});
    zv::ini_parser("GAME.INI").parse_text(options, text.c_str());
    options.get_flag("RUN_FROM_STASHES");
  } catch (const zv::fatal_trap&) {
  }
  return 0;
}
