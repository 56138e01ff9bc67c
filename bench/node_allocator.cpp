// The container node path: allocate and free small blocks of mixed sizes (8 to 128 bytes), the
// pooled free lists against the C heap, plus a list of ints through both allocators.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <list>
#include <vector>

#include "core/base/memory.h"

namespace {

// Number of blocks or list elements alive at once in each iteration. One item in the reported rate
// is therefore an allocate and free pair, not a single call.
constexpr int batch = 1000;

// Since 37 and 121 share no factor, any 121 consecutive indices give each size from 8 to 128 once:
// i = 0, 1, 2, 3, 4 gives 8, 45, 82, 119, 35.
size_t size_at(int i) { return static_cast<size_t>(8 + (i * 37) % 121); }

void BM_node_allocator_mixed(benchmark::State& state) {
  std::vector<void*> blocks(batch);
  for (auto _ : state) {
    for (int i = 0; i < batch; ++i) blocks[static_cast<size_t>(i)] = zv::node_allocator::allocate(size_at(i));
    benchmark::ClobberMemory();
    // Deallocation takes the size as well, so it is recomputed from the same index and must equal
    // the size allocated.
    for (int i = 0; i < batch; ++i) zv::node_allocator::deallocate(blocks[static_cast<size_t>(i)], size_at(i));
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * batch);
}
BENCHMARK(BM_node_allocator_mixed);

void BM_malloc_mixed(benchmark::State& state) {
  std::vector<void*> blocks(batch);
  for (auto _ : state) {
    for (int i = 0; i < batch; ++i) blocks[static_cast<size_t>(i)] = std::malloc(size_at(i));
    benchmark::ClobberMemory();
    for (int i = 0; i < batch; ++i) std::free(blocks[static_cast<size_t>(i)]);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * batch);
}
BENCHMARK(BM_malloc_mixed);

template <class List>
void fill_and_drain(benchmark::State& state) {
  // Declared outside the timing loop: each pass drains it, so the next one starts from an empty
  // list.
  List values;
  for (auto _ : state) {
    for (int i = 0; i < batch; ++i) values.push_back(i);
    benchmark::DoNotOptimize(values.back());
    while (!values.empty()) values.pop_front();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * batch);
}

void BM_list_node_alloc(benchmark::State& state) { fill_and_drain<zv::node_list<int>>(state); }
BENCHMARK(BM_list_node_alloc);

void BM_list_std_allocator(benchmark::State& state) { fill_and_drain<std::list<int>>(state); }
BENCHMARK(BM_list_std_allocator);

}  // namespace
