// The ".pkg" loader and entry reads, straight and through the file manager's package mode.
#include <cstdint>
#include <string>

#include "core/base/error_report.h"
#include "core/files/file_manager.h"
#include "core/files/os_file.h"
#include "core/files/package.h"
#include "fuzz/fuzz_files.h"

namespace {

// Looks each entry up by its own name and folder, reads it through in pieces of up to 97 bytes,
// then seeks and reads again. The limit of 64 keeps a file with a huge entry count from making the
// run long.
void exercise_entries(zv::package& p) {
  char buf[97];
  for (int32_t e = 0; e < p.entry_count() && e < 64; ++e) {
    p.find_entry(p.get_entry_name(e), p.get_entry_dir(e));
    p.open_entry(e);
    while (p.read(e, buf, sizeof buf) > 0) {
    }
    p.seek(e, -5, 2);
    p.read(e, buf, 13);
    // 1 << 30 fits an int32_t with either sign, so the far offsets reach seek unchanged.
    p.seek(e, 1 << 30, 1);
    p.read(e, buf, 13);
    p.seek(e, -(1 << 30), 0);
    p.read(e, buf, 1);
    p.close_entry(e);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& folder = zv::fuzzing::scratch_data_folder("pkg");
  if (!zv::fuzzing::write_scratch_file(folder + "FUZZ.pkg", data, size)) return 0;
  try {
    zv::package p;
    p.set_name(zv::pooled_string("FUZZ"));
    if (p.load()) exercise_entries(p);
  } catch (const zv::fatal_trap&) {
  }
  // With a try block of its own, this half still runs after a fatal report from the direct load,
  // and p has been destroyed by then.
  try {
    zv::file_manager fm(zv::file_manager_modes{true, false});
    fm.set_root_name(zv::pooled_string(folder.c_str()));
    fm.select_package(zv::pooled_string("fuzz"));
    const zv::package* p = fm.get_package(fm.current_package_index());
    // A null p ends the loop before its first pass.
    for (int32_t e = 0; p != nullptr && e < p->entry_count() && e < 16; ++e) {
      const zv::pooled_string name = p->get_entry_name(e);
      const zv::pooled_string dir = p->get_entry_dir(e);
      const int32_t h = fm.open(name.c_str(), dir.c_str());
      if (h >= 0) {
        char buf[64];
        while (fm.read(h, buf, sizeof buf) > 0) {
        }
        fm.close(h);
      }
      int32_t n = 0;
      fm.load(name.c_str(), dir.c_str(), n);
    }
  } catch (const zv::fatal_trap&) {
  }
  return 0;
}
