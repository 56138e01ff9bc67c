// The file manager under a level's load: opens per second on disk for exact-case, mixed-case and
// missing group folders, each beside a plain open() of the same host paths in the same run (the
// ratio file_manager / plain is the figure to watch, goal within 1.3x, taken within one run by
// BM_side_by_side); opens
// per second against packages of 1 000, 10 000 and 30 000 entries (the file manager's record index
// and the package's pair index are hashed, so the goal is flat: 30 000 within 1.2x of 1 000); and
// the record look-up of files already found (the path every later request of a name takes). For
// the pooled node allocator, a map keyed by packed names on it beside the same map on the default
// allocator.
//
// Every pass asks each name once and then resets the level (outside the timing), so each open
// resolves its file as a level's first request does.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/files/file_manager.h"
#include "core/files/host_path.h"
#include "core/files/os_file.h"
#include "tools/pkg/pkg_writer.h"

namespace {

constexpr int disk_files = 500;
constexpr int future_entries = 3000;

void write_file(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

std::string numbered(const char* pattern, int i) {
  char text[64];
  std::snprintf(text, sizeof text, pattern, i);
  return text;
}

// A data folder: EXACT/T0000.TGA ..., Mixed/t0000.Tga ..., FOUND/T0000.TGA ... behind three missing
// group folders, FUTURE/ with 3000 other files and a time stamp a day ahead, and the packages; the
// other folders stamped an hour ago.
struct data_tree {
  std::string host;    // ends in "/"
  std::string engine;  // the root as the engine names it, ends in "\"

  data_tree() {
    char pattern[] = "/tmp/zv_bench_files_XXXXXX";
    host = std::string(mkdtemp(pattern)) + "/data/";
    engine = host.substr(0, host.size() - 1) + "\\";
    for (int i = 0; i < disk_files; ++i) {
      write_file(host + numbered("EXACT/T%04d.TGA", i), "x");
      write_file(host + numbered("Mixed/t%04d.Tga", i), "x");
      write_file(host + numbered("FOUND/T%04d.TGA", i), "x");
    }
    for (int i = 0; i < future_entries; ++i) write_file(host + numbered("FUTURE/X%04d.DAT", i), "");
    struct timespec ahead[2] = {{time(nullptr) + 86400, 0}, {time(nullptr) + 86400, 0}};
    utimensat(AT_FDCWD, (host + "FUTURE").c_str(), ahead, 0);
    write_file(host + "zv_paths.txt", "[.TGA]\n\\MISS1\\\n\\MISS2\\\n\\MISS3\\\n\\FOUND\\\n");
    for (int entries : {1000, 10000, 30000}) {
      std::vector<zv::tools::pkg_file> files;
      for (int i = 0; i < entries; ++i) files.push_back({"TEXTURES\\", numbered("F%05d.TGA", i), "p"});
      zv::tools::write_pkg(host + numbered("P%d.pkg", entries), files);
    }
    // Stamped an hour ago, as an installed game's folders are: a folder changed in the last second
    // is listed again at every miss, and would be for the first second of each run.
    struct timespec past[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
    for (const char* folder : {"", "EXACT", "Mixed", "FOUND"}) utimensat(AT_FDCWD, (host + folder).c_str(), past, 0);
    zv::set_data_folder(zv::pooled_string(engine.c_str()));
  }
  ~data_tree() {
    std::error_code ec;
    std::filesystem::remove_all(std::filesystem::path(host).parent_path().parent_path(), ec);
  }
};

data_tree& tree() {
  static data_tree t;
  return t;
}

std::unique_ptr<zv::file_manager> make_manager(bool packages) {
  auto fm = std::make_unique<zv::file_manager>(zv::file_manager_modes{packages, false});
  fm->set_root_name(zv::pooled_string(tree().engine.c_str()));
  fm->load_path_file(zv::pooled_string("zv_paths.txt"));
  return fm;
}

// One open and close per iteration of the next of `count` names; a level reset after each pass.
template <class Open>
void opens(benchmark::State& state, zv::file_manager& fm, int count, Open open) {
  int i = 0;
  for (auto _ : state) {
    const int32_t h = open(i);
    if (h < 0) {
      state.SkipWithError("not found");
      break;
    }
    fm.close(h);
    if (++i == count) {
      state.PauseTiming();
      fm.reset_level();
      i = 0;
      state.ResumeTiming();
    }
  }
  state.SetItemsProcessed(state.iterations());
}

void disk_open(benchmark::State& state, const char* hint, const char* pattern) {
  tree();
  auto fm = make_manager(false);
  std::vector<std::string> names;
  for (int i = 0; i < disk_files; ++i) names.push_back(numbered(pattern, i));
  opens(state, *fm, disk_files, [&](int i) { return fm->open(names[static_cast<size_t>(i)].c_str(), hint); });
}

void file_manager_exact_case(benchmark::State& state) { disk_open(state, "EXACT\\", "T%04d.TGA"); }
void file_manager_mixed_case(benchmark::State& state) { disk_open(state, "MIXED\\", "T%04d.TGA"); }
void file_manager_missing_folders(benchmark::State& state) { disk_open(state, "MISS0\\", "T%04d.TGA"); }
void file_manager_future_stamped_folder(benchmark::State& state) { disk_open(state, "FUTURE\\", "T%04d.TGA"); }
BENCHMARK(file_manager_exact_case);
BENCHMARK(file_manager_mixed_case);
BENCHMARK(file_manager_missing_folders);
BENCHMARK(file_manager_future_stamped_folder);

// The same host paths through open(); the missing case probes the four folders the manager tries.
void plain_open(benchmark::State& state, std::vector<const char*> folders, const char* pattern) {
  const std::string& host = tree().host;
  std::vector<std::vector<std::string>> paths(disk_files);
  for (int i = 0; i < disk_files; ++i) {
    for (const char* folder : folders) paths[static_cast<size_t>(i)].push_back(host + folder + numbered(pattern, i));
  }
  int i = 0;
  for (auto _ : state) {
    int fd = -1;
    for (const std::string& p : paths[static_cast<size_t>(i)]) {
      fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd >= 0) break;
    }
    if (fd < 0) {
      state.SkipWithError("not found");
      break;
    }
    ::close(fd);
    if (++i == disk_files) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}

void plain_open_exact_case(benchmark::State& state) { plain_open(state, {"EXACT/"}, "T%04d.TGA"); }
void plain_open_mixed_case(benchmark::State& state) { plain_open(state, {"Mixed/"}, "t%04d.Tga"); }
void plain_open_missing_folders(benchmark::State& state) {
  plain_open(state, {"MISS0/", "MISS1/", "MISS2/", "MISS3/", "FOUND/"}, "T%04d.TGA");
}
void plain_open_future_stamped_folder(benchmark::State& state) {
  plain_open(state, {"FUTURE/", "MISS1/", "MISS2/", "MISS3/", "FOUND/"}, "T%04d.TGA");
}
BENCHMARK(plain_open_exact_case);
BENCHMARK(plain_open_mixed_case);
BENCHMARK(plain_open_missing_folders);
BENCHMARK(plain_open_future_stamped_folder);

// The file manager and open() in turn on the same names, 50 opens each at a time, each side on its
// own clock and first in every other batch: a busy machine slows both alike, so the ratio holds
// where the timings above wander.
// Args: 0 exact case, 1 mixed case, 2 missing folders. Counter manager_over_plain: the file
// manager's time over open()'s (the goal: at most 1.3).
void BM_side_by_side(benchmark::State& state) {
  using clock = std::chrono::steady_clock;
  const int which = static_cast<int>(state.range(0));
  const char* hints[] = {"EXACT\\", "MIXED\\", "MISS0\\"};
  const std::vector<std::vector<const char*>> folders = {
      {"EXACT/"}, {"Mixed/"}, {"MISS0/", "MISS1/", "MISS2/", "MISS3/", "FOUND/"}};
  const char* plain_patterns[] = {"T%04d.TGA", "t%04d.Tga", "T%04d.TGA"};
  tree();
  auto fm = make_manager(false);
  std::vector<std::string> names;
  std::vector<std::vector<std::string>> paths(disk_files);
  for (int i = 0; i < disk_files; ++i) {
    names.push_back(numbered("T%04d.TGA", i));
    for (const char* folder : folders[static_cast<size_t>(which)]) {
      paths[static_cast<size_t>(i)].push_back(tree().host + folder + numbered(plain_patterns[which], i));
    }
  }
  constexpr int batch = 50;
  clock::duration manager{}, plain{};
  int at = 0;
  bool manager_first = true;
  // Each side on its own clock; false when a name was not found.
  auto manager_batch = [&](clock::duration& spent) {
    const auto t0 = clock::now();
    for (int i = at; i < at + batch; ++i) {
      const int32_t h = fm->open(names[static_cast<size_t>(i)].c_str(), hints[which]);
      if (h < 0) return false;
      fm->close(h);
    }
    spent += clock::now() - t0;
    return true;
  };
  auto plain_batch = [&](clock::duration& spent) {
    const auto t0 = clock::now();
    for (int i = at; i < at + batch; ++i) {
      int fd = -1;
      for (const std::string& p : paths[static_cast<size_t>(i)]) {
        fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) break;
      }
      if (fd < 0) return false;
      ::close(fd);
    }
    spent += clock::now() - t0;
    return true;
  };
  for (auto _ : state) {
    // The side that goes second finds the names' folder entries warm in the caches: each side goes
    // first in every other batch.
    const bool found = manager_first ? manager_batch(manager) && plain_batch(plain)
                                     : plain_batch(plain) && manager_batch(manager);
    if (!found) {
      state.SkipWithError("not found");
      return;
    }
    manager_first = !manager_first;
    at += batch;
    if (at == disk_files) {
      // Every name again as a level's first request (not timed).
      fm->reset_level();
      at = 0;
    }
  }
  const double n = static_cast<double>(state.iterations()) * batch;
  state.counters["manager_ns"] = std::chrono::duration<double, std::nano>(manager).count() / n;
  state.counters["plain_ns"] = std::chrono::duration<double, std::nano>(plain).count() / n;
  state.counters["manager_over_plain"] =
      std::chrono::duration<double>(manager).count() / std::chrono::duration<double>(plain).count();
  const char* labels[] = {"exact case", "mixed case", "missing folders"};
  state.SetLabel(labels[which]);
}
BENCHMARK(BM_side_by_side)->DenseRange(0, 2);

// Opens of package entries in a shuffled order; the argument is the package's entry count.
void package_open(benchmark::State& state) {
  const int entries = static_cast<int>(state.range(0));
  tree();
  auto fm = make_manager(true);
  const zv::pooled_string package_name(numbered("P%d", entries).c_str());
  fm->select_package(package_name);
  std::vector<std::pair<std::string, std::string>> names;
  unsigned seed = 7;
  for (int i = 0; i < entries; ++i) {
    seed = seed * 1103515245u + 12345u;
    const int n = static_cast<int>((seed >> 8) % static_cast<unsigned>(entries));
    names.emplace_back(numbered("F%05d.TGA", n), "TEXTURES\\");
  }
  int i = 0;
  for (auto _ : state) {
    const auto& [name, hint] = names[static_cast<size_t>(i)];
    const int32_t h = fm->open(name.c_str(), hint.c_str());
    if (h < 0) {
      state.SkipWithError("not found");
      break;
    }
    fm->close(h);
    if (++i == entries) {
      state.PauseTiming();
      fm->reset_level();
      fm->select_package(package_name);
      i = 0;
      state.ResumeTiming();
    }
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(package_open)->Arg(1000)->Arg(10000)->Arg(30000);

// A map keyed by packed names: with the engine's pooled nodes, and with the default allocator
// beside it.
template <class Map>
void records_map_find(benchmark::State& state) {
  Map records;
  std::vector<zv::packed_name> keys;
  for (int i = 0; i < 2000; ++i) {
    keys.emplace_back(numbered("T%04d.TGA", i).c_str());
    records.emplace(keys.back(), i);
  }
  unsigned seed = 11;
  std::vector<size_t> order(keys.size());
  for (size_t& o : order) o = (seed = seed * 1103515245u + 12345u, (seed >> 8) % keys.size());
  size_t i = 0;
  int64_t sum = 0;
  for (auto _ : state) {
    sum += records.find(keys[order[i]])->second;
    if (++i == order.size()) i = 0;
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations());
}
struct packed_less {
  bool operator()(const zv::packed_name& a, const zv::packed_name& b) const { return a < b; }
};
void records_map_find_pooled(benchmark::State& state) {
  records_map_find<zv::node_map<zv::packed_name, int, packed_less>>(state);
}
void records_map_find_default_allocator(benchmark::State& state) {
  records_map_find<std::map<zv::packed_name, int, packed_less>>(state);
}
BENCHMARK(records_map_find_pooled);
BENCHMARK(records_map_find_default_allocator);

// A name found before: its record is looked up and answered without touching the disk.
void record_lookup(benchmark::State& state) {
  tree();
  auto fm = make_manager(false);
  std::vector<std::string> names;
  for (int i = 0; i < disk_files; ++i) {
    names.push_back(numbered("T%04d.TGA", i));
    fm->exists(names.back().c_str(), "EXACT\\");
  }
  int i = 0;
  bool all = true;
  for (auto _ : state) {
    all &= fm->exists(names[static_cast<size_t>(i)].c_str(), "EXACT\\");
    if (++i == disk_files) i = 0;
  }
  if (!all) state.SkipWithError("not found");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(record_lookup);

}  // namespace
