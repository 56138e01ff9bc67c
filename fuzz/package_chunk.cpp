// Chunk files served from a package: the input is one entry of the shared package, opened the
// plain way (tag test, then either form) through the package's entry reads.
#include <string>

#include "fuzz/chunk_harness.h"
#include "tools/pkg/pkg_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string& folder = zv::fuzzing::scratch_data_folder("package_chunk");
  const std::optional<std::string> package = zv::tools::pkg_bytes(
      {{"ENTS\\", "INPUT.CHK", std::string(reinterpret_cast<const char*>(data), size)}});
  if (!package || !zv::fuzzing::write_scratch_file(folder + "COMMON.pkg", reinterpret_cast<const uint8_t*>(package->data()),
                                                   package->size())) {
    return 0;
  }
  try {
    zv::file_manager files(zv::file_manager_modes{true, false});
    files.set_root_name(zv::pooled_string(folder.c_str()));
    files.select_package(zv::pooled_string("COMMON"));
    zv::chunk_file file;
    file.open(zv::pooled_string("ents\\input.chk"), zv::chunk_file::open_read);
    zv::fuzzing::read_values(file);
  } catch (const zv::fatal_trap&) {
  }
  return 0;
}
