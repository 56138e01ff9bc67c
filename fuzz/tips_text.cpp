// A level's tips text: lines split at LF with a CR dropped, short lines skipped.
#include "fuzz/fuzz_files.h"
#include "world/game/tips_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool hooked = (zv::fuzzing::scratch_data_folder("tips_text"), true);  // report hooks
  (void)hooked;
  try {
    const auto tips = zv::tips_from_text(reinterpret_cast<const char*>(data), static_cast<int32_t>(size), 13);
    for (const zv::pooled_string& tip : tips) {
      if (tip.length() < 2) __builtin_trap();
    }
  } catch (const zv::fatal_trap&) {
  }
  return 0;
}
