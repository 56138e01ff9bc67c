#pragma once
// Shared by the chunk-file harnesses: a file manager over a scratch folder (whose set-up also turns
// the engine's intended fatal error into a fatal_trap the harness catches; a crash or a sanitizer
// report is still a finding), and a reader that reaches every value read.

#include <cstdint>
#include <memory>
#include <string>

#include "core/files/chunk_file.h"
#include "core/files/file_manager.h"
#include "fuzz/fuzz_files.h"

namespace zv::fuzzing {

// A file manager whose root is the harness's scratch folder, with the one input file in it.
class scratch_files {
public:
  explicit scratch_files(const char* tag) : folder_(scratch_data_folder(tag)) {
    files_ = std::make_unique<file_manager>(file_manager_modes{false, false});
    files_->set_root_name(pooled_string(folder_.c_str()));
  }
  // Puts the prefix and the bytes into the input file; answers its engine name.
  const char* write(const uint8_t* data, size_t size, const std::string& prefix = "") {
    files_->reset_level();  // forget the previous run's record and handle
    std::string bytes = prefix;
    bytes.append(reinterpret_cast<const char*>(data), size);
    write_scratch_file(folder_ + "input.chk", reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    return "input.chk";
  }

private:
  std::string folder_;
  std::unique_ptr<file_manager> files_;
};

// A reader that lets the keywords decide which value follows, so every value reader is reached
// and mutated keywords lead elsewhere; it stops at the end of the file.
inline void read_values(chunk_file& file) {
  for (int steps = 0; steps < 20000 && !file.at_end(); ++steps) {
    chunk_id id;
    file.read_id(id);
    if (id == chunk_end_id) continue;
    unsigned sum = 0;
    for (const char* p = id.c_str(); *p; ++p) sum += static_cast<unsigned char>(*p);
    switch (sum % 8) {
      case 0: { int32_t v; file.read_int(v); break; }
      case 1: { int16_t v; file.read_short(v); break; }
      case 2: { uint32_t v; file.read_uint(v); break; }
      case 3: { bool v; file.read_bool(v); break; }
      case 4: { float v; file.read_float(v); break; }
      case 5: { float v[4]; file.read_vector4(v); break; }
      case 6: { pooled_string v; file.read_string(v); break; }
      default: break;
    }
  }
  file.get_dir();
  file.get_filename();
}

}  // namespace zv::fuzzing
