// The localised text table: keys, quoted values, escapes and line ends.
#include "core/config/localizer.h"
#include "fuzz/fuzz_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool hooked = (zv::fuzzing::scratch_data_folder("localizer"), true);  // report hooks
  (void)hooked;
  try {
    zv::localizer table;
    table.load_text(reinterpret_cast<const char*>(data), static_cast<int32_t>(size));
    zv::pooled_string out;
    for (const auto& entry : table.table()) table.resolve(zv::pooled_string("$") + entry.first, out);
  } catch (const zv::fatal_trap&) {
  }
  return 0;
}
