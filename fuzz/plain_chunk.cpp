// The plain open of a chunk file, as most loaders ask for it: the tag test, then the binary form or
// the same file again as text, and every value reader on whichever form it found.
#include "fuzz/chunk_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static zv::fuzzing::scratch_files scratch("plain_chunk");
  const char* name = scratch.write(data, size);
  try {
    zv::chunk_file file;
    file.open(zv::pooled_string(name), zv::chunk_file::open_read);
    zv::fuzzing::read_values(file);
  } catch (const zv::fatal_trap&) {
  }
  return 0;
}
