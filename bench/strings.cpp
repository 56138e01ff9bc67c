// Interning names as a loader does: 100k names read with many repeats, each kept as a live string.
// The pooled strings share one buffer per distinct text through the intern table; the baseline is
// a std::unordered_set<std::string> holding the same names.
#include <benchmark/benchmark.h>

#include <string>
#include <unordered_set>
#include <vector>

#include "core/base/pooled_string.h"
#include "core/base/random.h"

namespace {

constexpr int name_count = 100000;

// 256 distinct names, 16 for each of 16 first letters (one intern group each), drawn at random.
const std::vector<std::string>& names() {
  static const std::vector<std::string> list = [] {
    const char* stems[16] = {"_guard", "_light", "_door", "_crate", "_anim", "_sound", "_path", "_node",
                             "_mesh", "_tex", "_fx", "_item", "_ai", "_cam", "_trig", "_zone"};
    std::vector<std::string> vocabulary;
    for (int letter = 0; letter < 16; ++letter) {
      for (int i = 0; i < 16; ++i) vocabulary.push_back(std::string(1, static_cast<char>('a' + letter)) + stems[i] + "_" + std::to_string(i));
    }
    zv::zv_srand(7);
    std::vector<std::string> out;
    out.reserve(name_count);
    for (int i = 0; i < name_count; ++i) out.push_back(vocabulary[static_cast<size_t>(zv::zv_rand() % 256)]);
    return out;
  }();
  return list;
}

void BM_pooled_string_intern(benchmark::State& state) {
  const std::vector<std::string>& list = names();
  std::vector<const char*> texts;
  for (const std::string& s : list) texts.push_back(s.c_str());
  std::vector<zv::pooled_string> kept(texts.size());
  for (auto _ : state) {
    for (size_t i = 0; i < texts.size(); ++i) kept[i] = texts[i];
    benchmark::ClobberMemory();
    state.PauseTiming();
    for (zv::pooled_string& s : kept) s = "";
    state.ResumeTiming();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * name_count);
}
BENCHMARK(BM_pooled_string_intern)->Unit(benchmark::kMillisecond);

void BM_unordered_set_intern(benchmark::State& state) {
  const std::vector<std::string>& list = names();
  std::vector<const char*> texts;
  for (const std::string& s : list) texts.push_back(s.c_str());
  std::unordered_set<std::string> set;
  std::vector<const std::string*> kept(texts.size());  // the handles a loader would keep
  for (auto _ : state) {
    for (size_t i = 0; i < texts.size(); ++i) kept[i] = &*set.insert(texts[i]).first;
    benchmark::ClobberMemory();
    state.PauseTiming();
    set.clear();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * name_count);
}
BENCHMARK(BM_unordered_set_intern)->Unit(benchmark::kMillisecond);

// Equality of two live names: equal texts read from data share a buffer (one pointer compare);
// different texts of the same length compare 8-byte units. The baseline compares std::strings.
void BM_pooled_string_equal_same_text(benchmark::State& state) {
  const zv::pooled_string a("m1_guard_patrol_route_07"), b("m1_guard_patrol_route_07");
  for (auto _ : state) benchmark::DoNotOptimize(a == b);
}
BENCHMARK(BM_pooled_string_equal_same_text);

void BM_std_string_equal_same_text(benchmark::State& state) {
  const std::string a("m1_guard_patrol_route_07"), b("m1_guard_patrol_route_07");
  for (auto _ : state) benchmark::DoNotOptimize(a == b);
}
BENCHMARK(BM_std_string_equal_same_text);

void BM_pooled_string_equal_other_text(benchmark::State& state) {
  const zv::pooled_string a("m1_guard_patrol_route_07"), b("m1_guard_patrol_route_08");
  for (auto _ : state) benchmark::DoNotOptimize(a == b);
}
BENCHMARK(BM_pooled_string_equal_other_text);

void BM_std_string_equal_other_text(benchmark::State& state) {
  const std::string a("m1_guard_patrol_route_07"), b("m1_guard_patrol_route_08");
  for (auto _ : state) benchmark::DoNotOptimize(a == b);
}
BENCHMARK(BM_std_string_equal_other_text);

}  // namespace
