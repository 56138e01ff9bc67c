// Stash asset lists and aux lists: the input is built as an asset list over a few asset files for
// the platform its first byte picks, the stash that comes out is loaded back, and the input is read
// as an aux list too.
#include <cstdint>
#include <string>

#include "core/files/file_manager.h"
#include "core/stash/stash.h"
#include "core/stash/stash_build.h"
#include "fuzz/fuzz_files.h"
#include "fuzz/stash_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zv::fuzzing::quiet_renderer();
  const std::string& folder = zv::fuzzing::scratch_data_folder("stash_asset_list");
  static zv::file_manager* files = [&] {
    auto* fm = new zv::file_manager(zv::file_manager_modes{false, false});
    // The root in the engine's form: asset names are split at backslashes.
    fm->set_root_name(zv::pooled_string((folder.substr(0, folder.size() - 1) + "\\").c_str()));
    zv::file_manager::instance = fm;
    std::filesystem::create_directories(folder + "a");
    const std::string bytes(300, 'x');
    for (const char* name : {"a/t.tm2", "a/m.anmb", "a/s.snmb", "a/x.xbmesh", "a/w.wav", "heroes_x.tm2"}) {
      zv::fuzzing::write_scratch_file(folder + name, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }
    return fm;
  }();
  (void)files;
  if (size == 0 || !zv::fuzzing::write_scratch_file(folder + "in.lst", data + 1, size - 1)) return 0;
  try {
    if (zv::stash_build(data[0] % zv::stash_platform_count, "in.lst", "out.pcstash", zv::stash_main_index)) {
      zv::stash_alloc_buffer(1 << 20);
      if (zv::stash_load("out.pcstash", "in.lst")) {
        for (auto& [name, entry] : zv::stash_current().main_index) {
          uint8_t* bytes = nullptr;
          uint32_t n = 0;
          zv::stash_entry* found = nullptr;
          zv::stash_find(name, bytes, n, found);
        }
      }
    }
  } catch (const zv::fatal_trap&) {
  }
  zv::stash_shutdown();
  return 0;
}
