// Tokenizing a 50 MB text chunk file through chunk_file and the file manager, against a bare
// whitespace tokenizer with strtof over the same bytes (read whole with stdio). Both report MB/s;
// their ratio is the figure to watch (chunk_file / bare, goal at least 0.7).

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/chunk_file.h"
#include "core/file_manager.h"

namespace {

constexpr size_t target_bytes = 50u * 1000u * 1000u;

// A mesh-like chunk file: keywords, floats, integers and quoted names, as the loaders see them.
struct generated_file {
  std::string folder;
  size_t size = 0;

  generated_file() {
    char pattern[] = "/tmp/zv_bench_tokenizer_XXXXXX";
    folder = mkdtemp(pattern) ? pattern : ".";
    std::FILE* f = std::fopen((folder + "/big.txt").c_str(), "wb");
    std::string block;
    unsigned seed = 12345;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 8) & 0xffff; };
    char line[160];
    while (size < target_bytes) {
      block.clear();
      for (int i = 0; i < 64; ++i) {
        std::snprintf(line, sizeof line, "vertex %d.%03d -%d.%04d %d.%02de-2\n", next() % 200, next() % 1000,
                      next() % 50, next() % 10000, next() % 10, next() % 100);
        block += line;
        std::snprintf(line, sizeof line, "normal 0 1 0\nuv 0.%d 0.%d\nindex %u\n", next() % 100, next() % 100, next());
        block += line;
        if (i % 8 == 0) {
          std::snprintf(line, sizeof line, "name \"crate_lid_%u\"\nflags %u\n", next() % 512, next() % 64);
          block += line;
        }
      }
      block += "chunkend\n";
      std::fwrite(block.data(), 1, block.size(), f);
      size += block.size();
    }
    std::fclose(f);
  }
  ~generated_file() {
    std::remove((folder + "/big.txt").c_str());
    std::remove(folder.c_str());
  }
};

generated_file& big_file() {
  static generated_file file;
  return file;
}

void chunk_file_tokenizer(benchmark::State& state) {
  generated_file& big = big_file();
  zv::file_manager files(zv::file_manager_modes{false, false});
  files.set_root_name(zv::pooled_string((big.folder + "\\").c_str()));
  double checksum = 0;
  for (auto _ : state) {
    files.reset_level();  // the file is free again
    zv::chunk_file file;
    file.open(zv::pooled_string("big.txt"), zv::chunk_file::open_read | zv::chunk_file::text_only);
    zv::chunk_id id;
    zv::pooled_string name;
    float f;
    int32_t n;
    for (;;) {
      file.read_id(id);
      if (id.text[0] == '\0') break;  // the end
      if (id == "vertex" || id == "normal") {
        for (int i = 0; i < 3; ++i) file.read_float(f), checksum += f;
      } else if (id == "uv") {
        for (int i = 0; i < 2; ++i) file.read_float(f), checksum += f;
      } else if (id == "index" || id == "flags") {
        file.read_int(n), checksum += n;
      } else if (id == "name") {
        file.read_string(name), checksum += name.length();
      }
    }
  }
  benchmark::DoNotOptimize(checksum);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * big.size));
}
BENCHMARK(chunk_file_tokenizer)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void bare_strtof_tokenizer(benchmark::State& state) {
  generated_file& big = big_file();
  std::vector<char> bytes(big.size + 1);
  double checksum = 0;
  for (auto _ : state) {
    std::FILE* f = std::fopen((big.folder + "/big.txt").c_str(), "rb");
    size_t got = std::fread(bytes.data(), 1, big.size, f);
    std::fclose(f);
    bytes[got] = '\0';
    const char* p = bytes.data();
    const char* end = p + got;
    while (p < end) {
      while (p < end && (*p == ' ' || *p == '\n' || *p == '\t' || *p == '\r')) ++p;
      if (p >= end) break;
      const char* start = p;
      while (p < end && !(*p == ' ' || *p == '\n' || *p == '\t' || *p == '\r')) ++p;
      if ((*start >= '0' && *start <= '9') || *start == '-' || *start == '.') {
        checksum += std::strtof(start, nullptr);
      } else {
        checksum += static_cast<double>(p - start);
      }
    }
  }
  benchmark::DoNotOptimize(checksum);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * big.size));
}
BENCHMARK(bare_strtof_tokenizer)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
