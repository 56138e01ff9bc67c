// Stash archives: a main stash, its aux list and the same bytes as an aux stash in a slot, then
// every lookup and reader operation on what was loaded.
#include <cstdint>
#include <string>

#include "core/stash/stash.h"
#include "core/stash/stash_build.h"
#include "fuzz/fuzz_files.h"
#include "fuzz/stash_harness.h"

namespace {

void exercise(zv::stash_index_map& index) {
  int n = 0;
  for (auto& [name, entry] : index) {
    if (++n > 32) break;
    uint8_t* data = nullptr;
    uint32_t size = 0;
    zv::stash_entry* found = nullptr;
    if (zv::stash_find(name, data, size, found)) {
      volatile uint8_t sum = 0;
      for (uint32_t i = 0; i < size; ++i) sum = static_cast<uint8_t>(sum + data[i]);
    }
    zv::stash_exists(name);
    zv::stash_file reader;
    if (reader.open(name)) {
      char buf[61];
      while (reader.read(buf, sizeof buf) > 0) {
      }
      reader.seek(-7, 2);
      reader.read(buf, 13);
      reader.seek(1 << 30, 1);
      reader.read(buf, 13);
      reader.seek(-(1 << 30), 0);
      reader.read(buf, 1);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zv::fuzzing::quiet_renderer();
  const std::string& folder = zv::fuzzing::scratch_data_folder("stash");
  static bool made = [&] {
    std::filesystem::create_directories(folder + "heroes");
    // One aux stash of each kind, named after the input file, with room for what it may hold.
    const std::string list = "A,FUZZ,0,4096,\r\nB,FUZZ,1,2048,\r\nC,FUZZ,2,1024,\r\n";
    return zv::fuzzing::write_scratch_file(folder + "aux.txt", reinterpret_cast<const uint8_t*>(list.data()),
                                          list.size());
  }();
  if (!made || !zv::fuzzing::write_scratch_file(folder + "FUZZ.pcstash", data, size) ||
      !zv::fuzzing::write_scratch_file(folder + "heroes/FUZZ.pcstash", data, size)) {
    return 0;
  }
  try {
    zv::stash_alloc_buffer(65536);
    if (zv::stash_load("FUZZ.pcstash", "aux.txt")) {
      exercise(zv::stash_current().main_index);
      const char* names[] = {"A", "B", "C"};
      for (int k = 0; k < zv::stash_aux_kinds; ++k) {
        if (zv::aux_slot_count(k) > 0) zv::aux_stash_load_slot(k, names[k], 0);
        exercise(zv::stash_current().slots[k][0].entries);
      }
      zv::stash_release_temp();
    }
  } catch (const zv::fatal_trap&) {
  }
  zv::stash_shutdown();
  return 0;
}
