#include "core/base/memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <thread>

#include "core/base/clamped_int.h"
#include "core/base/error_report.h"
#include "core/base/pooled_string.h"
#include "core/base/sanitizer.h"

// Huge requests must come back as null from the sanitizer's heap, so that the engine's own
// exhaustion report is what ends the program.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }

namespace zv {
namespace {

// A fresh pool whose chunks go back to the heap at the end of the test.
struct test_pool {
  node_pool pool;
  ~test_pool() { pool.release_chunks(); }
};

uintptr_t address(const void* p) { return reinterpret_cast<uintptr_t>(p); }

TEST(NodeAllocator, size_classes_by_byte_count) {
  struct row {
    size_t bytes;
    int size_class;
    size_t rounded;
  } rows[] = {
      {0, 0, 8},   {1, 0, 8},    {8, 0, 8},    {9, 1, 16},   {16, 1, 16},
      {17, 2, 24}, {24, 2, 24},  {100, 12, 104}, {120, 14, 120}, {128, 15, 128},
  };
  for (const row& r : rows) {
    EXPECT_EQ(node_pool::class_of(r.bytes), r.size_class) << r.bytes;
    EXPECT_EQ(node_pool::rounded(r.bytes), r.rounded) << r.bytes;
    test_pool t;
    void* p = t.pool.allocate(r.bytes);
    // The first request of a class takes a chunk of 2 x 20 nodes and keeps 19 on its list.
    EXPECT_EQ(t.pool.heap_size(), 2 * 20 * r.rounded) << r.bytes;
    EXPECT_EQ(t.pool.free_nodes(r.size_class), 19u) << r.bytes;
    EXPECT_EQ(t.pool.chunk_left(), 20 * r.rounded) << r.bytes;
    t.pool.deallocate(p, r.bytes);
    EXPECT_EQ(t.pool.free_nodes(r.size_class), 20u) << r.bytes;
    EXPECT_EQ(t.pool.free_head(r.size_class), p) << r.bytes;
  }
}

TEST(NodeAllocator, blocks_over128_bytes_come_from_the_heap_zero_filled) {
  test_pool t;
  unsigned char* p = static_cast<unsigned char*>(t.pool.allocate(129));
  for (int i = 0; i < 129; ++i) EXPECT_EQ(p[i], 0) << i;
  EXPECT_EQ(t.pool.heap_size(), 0u);
  t.pool.deallocate(p, 129);
  t.pool.deallocate(nullptr, 16);
  EXPECT_EQ(t.pool.free_nodes(1), 0u);
}

TEST(NodeAllocator, refill_hands_out_nodes_in_address_order) {
  test_pool t;
  char* first = static_cast<char*>(t.pool.allocate(24));
  for (int i = 1; i < 20; ++i) {
    char* next = static_cast<char*>(t.pool.allocate(24));
    EXPECT_EQ(next, first + 24 * i);
  }
  EXPECT_EQ(t.pool.free_nodes(2), 0u);
  // The 21st node is the start of the next run, cut from the rest of the same chunk.
  EXPECT_EQ(static_cast<char*>(t.pool.allocate(24)), first + 24 * 20);
  EXPECT_EQ(t.pool.free_nodes(2), 19u);
  EXPECT_EQ(t.pool.chunk_left(), 0u);
}

TEST(NodeAllocator, a_short_chunk_gives_fewer_nodes) {
  test_pool t;
  t.pool.allocate(8);  // chunk of 320 bytes; 160 left
  int count = 6;
  t.pool.chunk_alloc(8, count);  // 48 bytes: 112 left, room for 7 nodes of 16
  ASSERT_EQ(t.pool.chunk_left(), 112u);
  const size_t heap = t.pool.heap_size();
  char* first = static_cast<char*>(t.pool.allocate(16));
  EXPECT_EQ(t.pool.free_nodes(1), 6u);  // 7 nodes, not 20
  EXPECT_EQ(t.pool.chunk_left(), 0u);
  EXPECT_EQ(t.pool.heap_size(), heap);
  EXPECT_EQ(static_cast<const char*>(t.pool.free_head(1)), first + 16);
}

TEST(NodeAllocator, remainder_goes_to_its_own_class_before_a_new_chunk) {
  test_pool t;
  t.pool.allocate(8);  // chunk of 320 bytes; 160 left
  int count = 17;
  t.pool.chunk_alloc(8, count);  // 136 bytes: 24 left
  ASSERT_EQ(t.pool.chunk_left(), 24u);
  const size_t heap_before = t.pool.heap_size();
  t.pool.allocate(32);  // 24 bytes cannot hold one 32-byte node
  EXPECT_EQ(t.pool.free_nodes(2), 1u);  // the 24-byte remainder, on the 24-byte list
  // 2 x 640 + ((320 / 16 + 7) & ~7) = 1280 + 24.
  EXPECT_EQ(t.pool.heap_size() - heap_before, 1304u);
  EXPECT_EQ(t.pool.chunk_left(), 1304u - 640u);
  EXPECT_EQ(t.pool.free_nodes(3), 19u);
}

TEST(NodeAllocator, each_new_chunk_grows_with_the_heap_size) {
  test_pool t;
  // Chunk sizes for runs of 20 x 128 bytes: 2 x 2560 + ((heap_size / 16 + 7) & ~7).
  const size_t expected[] = {5120, 5440, 5784, 6144};
  for (size_t bytes : expected) {
    int rest = static_cast<int>(t.pool.chunk_left() / 8);
    if (rest > 0) t.pool.chunk_alloc(8, rest);  // use the chunk up
    const size_t before = t.pool.heap_size();
    int count = 20;
    t.pool.chunk_alloc(128, count);
    EXPECT_EQ(count, 20);
    EXPECT_EQ(t.pool.heap_size() - before, bytes);
    EXPECT_EQ(t.pool.chunk_left(), bytes - 2560);
  }
}

TEST(NodeAllocator, free_link_is_pointer_sized_in_the_smallest_class) {
  test_pool t;
  void* a = t.pool.allocate(8);
  void* b = t.pool.allocate(8);
  EXPECT_EQ(address(b) - address(a), 8u);
  EXPECT_EQ(address(a) % 8, 0u);
  std::memset(a, 0xab, 8);
  t.pool.deallocate(a, 8);
  t.pool.deallocate(b, 8);
  EXPECT_EQ(t.pool.free_head(0), b);
  EXPECT_EQ(t.pool.allocate(8), b);
  EXPECT_EQ(t.pool.allocate(8), a);
}

TEST(NodeAllocator, containers_use_the_global_pool) {
  node_pool& pool = node_allocator::pool();
  node_list<int> values;
  values.push_back(1);
  const size_t node_bytes = sizeof(*values.begin()) + 2 * sizeof(void*);  // a list node
  const int size_class = node_pool::class_of(node_bytes);
  const size_t free_before = pool.free_nodes(size_class);
  values.push_back(2);
  EXPECT_EQ(pool.free_nodes(size_class), free_before - 1);
  values.pop_back();
  EXPECT_EQ(pool.free_nodes(size_class), free_before);
  for (int i = 0; i < 20; ++i) values.push_back(i);
  values.clear();  // twenty nodes now wait on the class's list
  const uint64_t heap_before = mem_heap_calls();
  for (int i = 0; i < 20; ++i) values.push_back(i);
  values.clear();
  EXPECT_EQ(mem_heap_calls(), heap_before);

  node_map<int, std::string> names{{2, "two"}, {1, "one"}};
  EXPECT_EQ(names.begin()->second, "one");
  node_vector<double> big(100, 1.5);  // 800 bytes: a zero-filled heap block
  EXPECT_EQ(big[99], 1.5);
  struct alignas(32) wide {
    float v[8];
  };
  node_vector<wide> aligned(3);
  EXPECT_EQ(address(aligned.data()) % 32, 0u);
}

TEST(Memory, guarded_allocation) {
  for (int alignment : {1, 8, 16, 32, 64, 128, 48}) {
    void* p = mem_alloc_aligned(alignment, 100);
    size_t expected = 8;
    while (expected < static_cast<size_t>(alignment)) expected <<= 1;
    EXPECT_EQ(address(p) % expected, 0u) << alignment;
    mem_free(p);
  }
  void* p = mem_alloc(64);
  std::memset(p, 1, 64);
  mem_free(p);
  mem_free(nullptr);
  ::operator delete(nullptr);
  delete[] static_cast<int*>(nullptr);
  int* q = new int[4]{1, 2, 3, 4};
  EXPECT_EQ(q[3], 4);
  delete[] q;
  EXPECT_EQ(mem_get_heap_mark(), 0);
  mem_check_heap_mark(0, 1);
  EXPECT_EQ(mem_print_usage(), -1);
}

void quiet_clipboard() {
  report_hooks hooks;
  hooks.set_clipboard_text = [](const char*) { return true; };
  set_report_hooks(hooks);
}

volatile size_t g_huge = static_cast<size_t>(1) << 62;

TEST(MemoryDeathTest, exhaustion_is_fatal) {
  EXPECT_EXIT({ quiet_clipboard(); (void)::operator new(g_huge); }, ::testing::ExitedWithCode(255), "MALLOC FAILED!\n$");
  EXPECT_EXIT({ quiet_clipboard(); (void)::operator new[](g_huge); }, ::testing::ExitedWithCode(255), "MALLOC FAILED!\n$");
  EXPECT_EXIT({ quiet_clipboard(); (void)mem_alloc(-1); }, ::testing::ExitedWithCode(255), "MALLOC FAILED!\n$");
  EXPECT_EXIT({ quiet_clipboard(); (void)sys_malloc(g_huge); }, ::testing::ExitedWithCode(255), "MALLOC FAILED!\n$");
  EXPECT_EXIT({ quiet_clipboard(); (void)mem_alloc_aligned(64, -1); }, ::testing::ExitedWithCode(255), "^memalign failed\n$");
  EXPECT_EXIT({ quiet_clipboard(); (void)node_alloc<int>().allocate(g_huge); }, ::testing::ExitedWithCode(255), "MALLOC FAILED!\n$");
}

// Under AddressSanitizer the pool poisons its free nodes and opens a node only for the bytes asked,
// so these are reported as for any heap block.
#if defined(ZV_ASAN)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif

volatile int g_sink;

TEST(NodeAllocatorDeathTest, a_read_of_a_freed_vector_element_is_reported) {
  if (!sanitized) GTEST_SKIP() << "needs AddressSanitizer";
  auto read_after_growth = [] {
    node_vector<int> v(3, 1);  // 12 bytes in a 16-byte node
    const int* first = v.data();
    v.reserve(8);  // moves to a 32-byte node; the old one goes back to its list
    g_sink = *first;
  };
  EXPECT_DEATH(read_after_growth(), "use-after-poison");
}

TEST(NodeAllocatorDeathTest, a_write_past_the_bytes_asked_is_reported) {
  if (!sanitized) GTEST_SKIP() << "needs AddressSanitizer";
  struct row {
    size_t bytes;
    size_t offset;
    const char* name;
  };
  const row rows[] = {
      {16, 16, "past a 16-byte node, into the free one after it"},
      {12, 12, "past 12 bytes, inside the rounded node"},
      {1, 7, "the end of the smallest node"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_DEATH(
        {
          node_pool pool;
          char* p = static_cast<char*>(pool.allocate(r.bytes));
          p[r.offset] = 1;
        },
        "use-after-poison");
  }
  // The bytes asked for are all open.
  test_pool t;
  char* p = static_cast<char*>(t.pool.allocate(12));
  std::memset(p, 7, 12);
  t.pool.deallocate(p, 12);
}

// The count is bumped by library threads too; lost updates would make it short.
TEST(Memory, heap_calls_are_counted_from_every_thread) {
  constexpr int per_thread = 20000;
  const uint64_t before = mem_heap_calls();
  auto work = [] {
    for (int i = 0; i < per_thread; ++i) ::operator delete(::operator new(16));
  };
  std::thread a(work), b(work);
  a.join();
  b.join();
  EXPECT_GE(mem_heap_calls() - before, 2u * per_thread);
}

// Made on the main thread; the rows below only share it.
const pooled_string& main_thread_text() {
  static const pooled_string text("a text the main thread holds");
  return text;
}

TEST(MemoryDeathTest, pools_used_off_the_main_thread_are_fatal_in_debug_builds) {
#if defined(NDEBUG)
  GTEST_SKIP() << "a debug check";
#endif
  main_thread_text();
  struct row {
    void (*use)();
    const char* report;
  };
  const row rows[] = {
      {[] { node_vector<int> v(1); }, "^node_allocator used off the main thread\n"},
      {[] { pooled_string s("a text made off the main thread"); }, "^string pool used off the main thread\n"},
      {[] { pooled_string copy(main_thread_text()); }, "^string pool used off the main thread\n"},
      {[] { pooled_string same("a text the main thread holds"); }, "^string pool used off the main thread\n"},
  };
  for (const row& r : rows) {
    EXPECT_EXIT(
        {
          std::thread t(r.use);
          t.join();
        },
        ::testing::ExitedWithCode(255), r.report);
  }
  std::thread plain([] { delete new int(1); });  // operator new is any thread's
  plain.join();
}

TEST(ClampedInt, set_and_set_max) {
  enum class op { set, set_max };
  struct row {
    clamped_int start;
    op what;
    int v;
    clamped_int expected;
  } rows[] = {
      {{50, 0, 100}, op::set, 150, {100, 0, 100}},
      {{50, 0, 100}, op::set, -5, {0, 0, 100}},
      {{50, 0, 100}, op::set, 70, {70, 0, 100}},
      {{50, 0, 100}, op::set, 100, {100, 0, 100}},
      {{5, 10, 0}, op::set, 5, {10, 10, 0}},  // min above max: the lower bound wins
      {{50, 0, 100}, op::set_max, -10, {0, -10, 0}},  // below min: the bounds swap roles
      {{50, 0, 100}, op::set_max, 30, {30, 0, 30}},
      {{50, 0, 100}, op::set_max, 200, {50, 0, 200}},
      {{50, 0, 100}, op::set_max, 0, {0, 0, 0}},
      {{-20, -50, 100}, op::set_max, -30, {-30, -50, -30}},
  };
  for (const row& r : rows) {
    clamped_int c = r.start;
    if (r.what == op::set) {
      c.set(r.v);
    } else {
      c.set_max(r.v);
    }
    EXPECT_EQ(c.value, r.expected.value) << r.v;
    EXPECT_EQ(c.min, r.expected.min) << r.v;
    EXPECT_EQ(c.max, r.expected.max) << r.v;
  }
}

}  // namespace
}  // namespace zv
