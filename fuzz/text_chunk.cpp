// The text form of chunk files: the token grammar, comments and every value reader.
#include "fuzz/chunk_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static zv::fuzzing::scratch_files scratch("text_chunk");
  const char* name = scratch.write(data, size);
  try {
    zv::chunk_file file;
    file.open(zv::pooled_string(name), zv::chunk_file::open_read | zv::chunk_file::text_only);
    if (!file.not_open()) zv::fuzzing::read_values(file);
  } catch (const zv::fatal_trap&) {
  }
  return 0;
}
