// The save file as the settings read it from save port 0's folder: the reader, the byte sum, the
// check before a save, the slot queries, a chosen load and the most recent load. Only the outcomes
// the settings promise: a file shorter than 4792 bytes or without the stamp lists no slot and has
// no most recent game (a longer one is read as its first 4792 bytes; load_game answers true for
// any file, loading nothing from one it cannot use).
// ZV_SAVE_IMAGE_SEEDS=<folder> writes the seed files (a fresh file, a cut one, a longer one, a
// wrong stamp, slots at levels 0 and 24, last_slot 8) there and ends.
#include <cstdlib>
#include <filesystem>
#include <string>

#include "frontend/settings/game_settings.h"
#include "frontend/testing/save_fixtures.h"
#include "fuzz/fuzz_files.h"
#include "hwl/platform/platform_api.h"
#include "hwl/platform/saved_game_store.h"
#include "world/game/save_device_table.h"

namespace {

using zv::save_file_image;

using zv::testing_support::image_bytes;
using zv::testing_support::image_with_slots;

void write_seeds(const char* folder) {
  std::filesystem::create_directories(folder);
  const std::string good = image_bytes(image_with_slots({{3, 5}, {6, 23}}, 3));
  std::string stamp = good;
  stamp[7] = '4';
  const std::pair<const char*, std::string> seeds[] = {
      {"fresh", image_bytes(save_file_image())},
      {"slot_3", good},
      {"cut_4791", good.substr(0, 4791)},
      {"longer_4800", good + std::string(8, '\0')},
      {"wrong_stamp", stamp},
      {"levels_0_and_24", image_bytes(image_with_slots({{0, 0}, {1, 24}, {2, 1}}, 1))},
      {"last_slot_8", image_bytes(image_with_slots({{3, 5}}, 8))},
  };
  for (const auto& [name, bytes] : seeds) {
    const std::string path = std::string(folder) + "/" + name;
    zv::fuzzing::write_scratch_file(path, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  }
}

struct port_zero {
  port_zero() {
    const std::string& root = zv::fuzzing::scratch_data_folder("save_image");
    std::filesystem::create_directories(root + "SavedGames0");
    zv::set_root_folder(zv::pooled_string(root.c_str()));
    zv::platform_services ps = zv::get_platform_services();
    zv::add_saved_game_services(ps);
    zv::set_platform_services(ps);
    file = root + "SavedGames0/zelvn.sav";
  }
  zv::save_device_table table;
  std::string file;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (const char* seeds = std::getenv("ZV_SAVE_IMAGE_SEEDS")) {
    write_seeds(seeds);
    std::exit(0);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static port_zero port;
  if (!zv::fuzzing::write_scratch_file(port.file, data, size)) return 0;
  port.table.refresh(0);
  zv::game_settings settings;
  const int slot = size > 0 ? data[0] % 8 : 0;
  const int read = settings.read_save_file(0);
  const bool valid = size >= save_file_image::size && settings.old_file_flags[0] == 0;
  if (read < 0 || read > static_cast<int>(save_file_image::size)) std::abort();
  settings.save_file_checksum(0);
  settings.check_to_save(0, slot);
  const int used = settings.get_saved_games(0);
  for (int k = -1; k <= 8; ++k) {
    const int level = settings.get_game_level(k);
    if (level != -1 && (level < 1 || level >= zv::game_settings::level_count)) std::abort();
  }
  settings.check_disk_space();
  const int recent = settings.load_most_recent();
  settings.load_game(0, slot);
  if (!valid && (used != 0 || recent != -1)) std::abort();
  if (recent != -1 && (recent < 1 || recent > 30)) std::abort();
  return 0;
}
