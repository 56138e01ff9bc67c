// The path file reader, then a few look-ups through the groups it made.
#include <cstdint>
#include <string>

#include "core/base/error_report.h"
#include "core/files/file_manager.h"
#include "core/files/os_file.h"
#include "fuzz/fuzz_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& folder = zv::fuzzing::scratch_data_folder("paths");
  // The manager below reads this file from disk, so a failed write ends the run rather than
  // letting an earlier run's path file be read in its place.
  if (!zv::fuzzing::write_scratch_file(folder + "zv_paths.txt", data, size)) return 0;
  try {
    zv::file_manager fm(zv::file_manager_modes{false, false});
    fm.set_root_name(zv::pooled_string(folder.c_str()));
    fm.load_path_file(zv::pooled_string("zv_paths.txt"));
    fm.set_level_package(zv::pooled_string("M1\\m1"), zv::pooled_string("m1"));
    for (const char* name : {"WALL.TGA", "CRATE.ENT", "ZV_PATHS.TXT", "LEVEL.SCN"}) {
      const int32_t h = fm.open(name, "");
      // A negative handle means nothing was opened, so only a handle of zero or more is closed.
      if (h >= 0) fm.close(h);
      fm.exists(name, "NOWHERE\\");
    }
  } catch (const zv::fatal_trap&) {
  }
  return 0;
}
