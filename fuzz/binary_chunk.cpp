// The binary ("NIBF") form of chunk files: every value layout, strings, ids and short files.
#include <cstring>

#include "fuzz/chunk_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static zv::fuzzing::scratch_files scratch("binary_chunk");
  // Inputs without the tag get it, so the time goes into the binary reader.
  bool tagged = size >= 4 && std::memcmp(data, "NIBF", 4) == 0;
  const char* name = scratch.write(data, size, tagged ? "" : "NIBF");
  try {
    zv::chunk_file file;
    file.open(zv::pooled_string(name), zv::chunk_file::open_read | zv::chunk_file::binary_only);
    zv::fuzzing::read_values(file);
  } catch (const zv::fatal_trap&) {
  }
  return 0;
}
