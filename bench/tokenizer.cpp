// Tokenizing a 50 MB text chunk file through chunk_file and the file manager, against a bare
// whitespace tokenizer over the same bytes (read whole with stdio) that reads its numbers with
// glibc's strtof, with a std::from_chars loop and with fast_float. All report MB/s; the ratio to
// the from_chars loop is the figure to watch (chunk_file / bare from_chars, goal at least 0.9),
// taken within one run by BM_side_by_side.
// For scale, the same values in the binary form ("NIBF"), read through the chunk file's 2048-byte
// window.

#include <benchmark/benchmark.h>
#include <fast_float/fast_float.h>
#include <stdlib.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/files/chunk_file.h"
#include "core/files/file_manager.h"
#include "tools/chunk/nibf_writer.h"

namespace {

constexpr size_t target_bytes = 50u * 1000u * 1000u;

// A mesh-like chunk file: keywords, floats, integers and quoted names, as the loaders see them.
struct generated_file {
  std::string folder;
  size_t size = 0;
  size_t binary_size = 0;
  int64_t values = 0;  // keywords and values in either file

  generated_file() {
    char pattern[] = "/tmp/zv_bench_tokenizer_XXXXXX";
    folder = mkdtemp(pattern) ? pattern : ".";
    std::FILE* f = std::fopen((folder + "/big.txt").c_str(), "wb");
    std::string block;
    unsigned seed = 12345;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 8) & 0xffff; };
    char line[160];
    zv::nibf_writer binary;
    auto f3 = [&binary](const char* key, float x, float y, float z) {
      binary.id(key);
      binary.float32(x);
      binary.float32(y);
      binary.float32(z);
    };
    while (size < target_bytes) {
      block.clear();
      for (int i = 0; i < 64; ++i) {
        unsigned a = next() % 200, b = next() % 1000, c = next() % 50, d = next() % 10000, e = next() % 10,
                 g = next() % 100;
        std::snprintf(line, sizeof line, "vertex %u.%03u -%u.%04u %u.%02ue-2\n", a, b, c, d, e, g);
        block += line;
        f3("vertex", a + b / 1000.0f, -(c + d / 10000.0f), (e + g / 100.0f) / 100.0f);
        unsigned u = next() % 100, v = next() % 100, index = next();
        std::snprintf(line, sizeof line, "normal 0 1 0\nuv 0.%u 0.%u\nindex %u\n", u, v, index);
        block += line;
        f3("normal", 0, 1, 0);
        binary.id("uv");
        binary.float32(u / 100.0f);
        binary.float32(v / 100.0f);
        binary.id("index");
        binary.int32(static_cast<int32_t>(index));
        values += 14;
        if (i % 8 == 0) {
          unsigned lid = next() % 512, flags = next() % 64;
          std::snprintf(line, sizeof line, "name \"crate_lid_%u\"\nflags %u\n", lid, flags);
          block += line;
          binary.id("name");
          binary.string("crate_lid_" + std::to_string(lid));
          binary.id("flags");
          binary.int32(static_cast<int32_t>(flags));
          values += 4;
        }
      }
      block += "chunkend\n";
      binary.id("chunkend");
      values += 1;
      std::fwrite(block.data(), 1, block.size(), f);
      size += block.size();
    }
    std::fclose(f);
    binary.save(folder + "/big.nibf");
    binary_size = binary.bytes().size();
  }
  ~generated_file() {
    std::remove((folder + "/big.txt").c_str());
    std::remove((folder + "/big.nibf").c_str());
    std::remove(folder.c_str());
  }
};

generated_file& big_file() {
  static generated_file file;
  return file;
}

// A mesh loader's loop over either file.
double read_mesh_like(zv::chunk_file& file) {
  double checksum = 0;
  zv::chunk_id id;
  zv::pooled_string name;
  float f;
  int32_t n;
  for (;;) {
    if (file.at_end()) break;
    file.read_id(id);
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
  return checksum;
}

void read_through_chunk_file(benchmark::State& state, const char* name, size_t bytes) {
  generated_file& big = big_file();
  zv::file_manager files(zv::file_manager_modes{false, false});
  files.set_root_name(zv::pooled_string((big.folder + "\\").c_str()));
  double checksum = 0;
  for (auto _ : state) {
    files.reset_level();  // the file is free again
    zv::chunk_file file;
    file.open(zv::pooled_string(name), zv::chunk_file::open_read);
    checksum += read_mesh_like(file);
  }
  benchmark::DoNotOptimize(checksum);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  state.SetItemsProcessed(state.iterations() * big.values);
}

void chunk_file_tokenizer(benchmark::State& state) { read_through_chunk_file(state, "big.txt", big_file().size); }
BENCHMARK(chunk_file_tokenizer)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void chunk_file_binary(benchmark::State& state) {
  read_through_chunk_file(state, "big.nibf", big_file().binary_size);
}
BENCHMARK(chunk_file_binary)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The bare tokenizer: white space splits tokens; a token that starts like a number is read by
// number(start, end), any other counts its length. One pass over the file read whole into bytes.
template <class Number>
double bare_pass(std::vector<char>& bytes, Number number) {
  generated_file& big = big_file();
  double checksum = 0;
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
      checksum += number(start, p);
    } else {
      checksum += static_cast<double>(p - start);
    }
  }
  return checksum;
}

float from_chars_number(const char* start, const char* end) {
  float value = 0;
  std::from_chars(start, end, value);
  return value;
}

template <class Number>
void bare_tokenizer(benchmark::State& state, Number number) {
  generated_file& big = big_file();
  std::vector<char> bytes(big.size + 1);
  double checksum = 0;
  for (auto _ : state) checksum += bare_pass(bytes, number);
  benchmark::DoNotOptimize(checksum);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * big.size));
  state.SetItemsProcessed(state.iterations() * big.values);
}

void bare_strtof_tokenizer(benchmark::State& state) {
  bare_tokenizer(state, [](const char* start, const char*) { return std::strtof(start, nullptr); });
}
BENCHMARK(bare_strtof_tokenizer)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void bare_from_chars_tokenizer(benchmark::State& state) { bare_tokenizer(state, from_chars_number); }
BENCHMARK(bare_from_chars_tokenizer)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void bare_fast_float_tokenizer(benchmark::State& state) {
  bare_tokenizer(state, [](const char* start, const char* end) {
    float value = 0;
    fast_float::from_chars(start, end, value);
    return value;
  });
}
BENCHMARK(bare_fast_float_tokenizer)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// chunk_file and the from_chars loop in turn, one pass each an iteration, each on its own clock: a
// busy machine slows both alike, so the ratio holds where the plain timings above wander. Counter
// chunk_over_from_chars: the from_chars loop's time over chunk_file's (at least 0.9 is the goal;
// above 1 chunk_file is faster).
void BM_side_by_side(benchmark::State& state) {
  using clock = std::chrono::steady_clock;
  generated_file& big = big_file();
  zv::file_manager files(zv::file_manager_modes{false, false});
  files.set_root_name(zv::pooled_string((big.folder + "\\").c_str()));
  std::vector<char> bytes(big.size + 1);
  clock::duration chunk{}, bare{};
  double checksum = 0;
  for (auto _ : state) {
    const auto t0 = clock::now();
    {
      files.reset_level();
      zv::chunk_file file;
      file.open(zv::pooled_string("big.txt"), zv::chunk_file::open_read);
      checksum += read_mesh_like(file);
    }
    const auto t1 = clock::now();
    checksum += bare_pass(bytes, from_chars_number);
    const auto t2 = clock::now();
    chunk += t1 - t0;
    bare += t2 - t1;
  }
  benchmark::DoNotOptimize(checksum);
  const double n = static_cast<double>(state.iterations());
  state.counters["chunk_file_ms"] = std::chrono::duration<double, std::milli>(chunk).count() / n;
  state.counters["from_chars_ms"] = std::chrono::duration<double, std::milli>(bare).count() / n;
  state.counters["chunk_over_from_chars"] =
      std::chrono::duration<double>(bare).count() / std::chrono::duration<double>(chunk).count();
}
BENCHMARK(BM_side_by_side)->Unit(benchmark::kMillisecond)->MinTime(4.0);

}  // namespace
