// The player's settings.
// - Game info lookup: get_num (the table's own hash index) of a name of the 199-entry table at the
//   first, the middle and the last entry (INVERT_GLIDER_CONTROLS), beside the linear search in
//   table order over the packed names (199 comparisons at the last) and a std::unordered_map from
//   the same packed names to the same entries (hashing the four words), each reading the same
//   field, in the same run.
// - Save: save_game of slot 3 to save port 0's folder in a scratch folder (reading the file back
//   into the image, the slot copy, the byte sum, the crash-safe write), beside a plain write of
//   4792 bytes through the same folders; the ratio is the image's share beyond the write.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <unordered_map>

#include "core/files/os_file.h"
#include "frontend/settings/game_info.h"
#include "frontend/settings/game_settings.h"
#include "hwl/platform/platform_api.h"
#include "hwl/platform/saved_game_store.h"
#include "world/game/save_device_table.h"

namespace {

using namespace zv;

const int positions[] = {0, game_info_count / 2, game_info_count - 1};

struct packed_hash {
  size_t operator()(const packed_name& n) const {
    uint64_t h = 0x9E3779B97F4A7C15ull;
    for (uint64_t w : n.words) h = (h ^ w) * 0x100000001B3ull;
    return static_cast<size_t>(h ^ (h >> 29));
  }
};

void BM_GetNum(benchmark::State& state) {
  game_settings settings;
  const packed_name name(game_info_at(positions[state.range(0)]).name);
  float v = 0.0f;
  for (auto _ : state) {
    benchmark::DoNotOptimize(settings.get_num(name, v));
    benchmark::DoNotOptimize(v);
  }
  state.SetLabel(game_info_at(positions[state.range(0)]).name);
}
BENCHMARK(BM_GetNum)->DenseRange(0, 2);

void BM_GetNumLinear(benchmark::State& state) {
  game_settings settings;
  const packed_name name(game_info_at(positions[state.range(0)]).name);
  float v = 0.0f;
  for (auto _ : state) {
    const int i = find_game_info_in_order(name);
    if (i >= 0) v = read_game_info(settings.current, game_info_at(i));
    benchmark::DoNotOptimize(v);
  }
  state.SetLabel(game_info_at(positions[state.range(0)]).name);
}
BENCHMARK(BM_GetNumLinear)->DenseRange(0, 2);

void BM_GetNumHashMap(benchmark::State& state) {
  game_settings settings;
  std::unordered_map<packed_name, int, packed_hash> index;
  for (int i = 0; i < game_info_count; ++i) index.emplace(game_info_packed(i), i);
  const packed_name name(game_info_at(positions[state.range(0)]).name);
  float v = 0.0f;
  for (auto _ : state) {
    const auto it = index.find(name);
    if (it != index.end()) v = read_game_info(settings.current, game_info_at(it->second));
    benchmark::DoNotOptimize(v);
  }
  state.SetLabel(game_info_at(positions[state.range(0)]).name);
}
BENCHMARK(BM_GetNumHashMap)->DenseRange(0, 2);

// A scratch folder as the root, the real saved-game folders and the save-device table on port 0.
struct save_world {
  save_world() {
    char pattern[] = "/tmp/zv_bench_settings_XXXXXX";
    folder = mkdtemp(pattern);
    set_root_folder(pooled_string((folder + "\\").c_str()));
    platform_services ps = get_platform_services();
    add_saved_game_services(ps);
    set_platform_services(ps);
    table.refresh(0);
  }
  ~save_world() {
    table.release();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
  std::string folder;
  save_device_table table;
};

void BM_SaveGame(benchmark::State& state) {
  save_world world;
  game_settings settings;
  settings.save_game(0, 3);  // the file exists from here: no warning in the loop
  for (auto _ : state) benchmark::DoNotOptimize(settings.save_game(0, 3));
}
BENCHMARK(BM_SaveGame)->Unit(benchmark::kMicrosecond);

void BM_PlainWrite4792(benchmark::State& state) {
  save_world world;
  static uint8_t bytes[save_file_image::size] = {};
  const platform_services& ps = get_platform_services();
  for (auto _ : state)
    benchmark::DoNotOptimize(ps.save_folder_write_file(*world.table.port.folder, "zelvn.sav", bytes, sizeof bytes));
}
BENCHMARK(BM_PlainWrite4792)->Unit(benchmark::kMicrosecond);

}  // namespace
