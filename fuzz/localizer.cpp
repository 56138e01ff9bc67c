// The localised text table as the game loads it: the file "locales\english.lng" (zero bytes, a
// byte-order mark), then keys, quoted values, escapes and line ends.
#include <filesystem>

#include "core/config/localizer.h"
#include "fuzz/fuzz_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string& folder = []() -> const std::string& {
    const std::string& f = zv::fuzzing::scratch_data_folder("localizer");  // also the data folder
    std::filesystem::create_directories(f + "locales");
    return f;
  }();
  if (!zv::fuzzing::write_scratch_file(folder + "locales/english.lng", data, size)) return 0;
  try {
    zv::localizer table;
    table.load();
    zv::pooled_string out;
    for (const auto& entry : table.table()) table.resolve(zv::pooled_string("$") + entry.first, out);
  } catch (const zv::fatal_trap&) {
  }
  return 0;
}
