// The legal text of the start-up screens: split into the lines the legal page shows.
#include <cstdint>

#include "core/base/error_report.h"
#include "fuzz/fuzz_files.h"
#include "world/game/startup_screens.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zv::fuzzing::scratch_data_folder("legal_text");  // for its report hooks
  try {
    const auto lines = zv::legal_text_lines(data, static_cast<int32_t>(size));
    for (const auto& line : lines) {
      if (line.empty()) abort();  // empty lines are dropped
    }
  } catch (const zv::fatal_trap&) {
  }
  return 0;
}
