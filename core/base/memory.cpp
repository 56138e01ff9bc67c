#include "core/base/memory.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/base/error_report.h"
#include "core/base/sanitizer.h"

namespace zv {

namespace {

[[noreturn]] void malloc_failed() { fatal_errorf("MALLOC FAILED!"); }

// Library and platform threads allocate too (operator new): the count is atomic, relaxed because
// it orders nothing.
constinit std::atomic<uint64_t> g_heap_calls{0};

void count_heap_call() { g_heap_calls.fetch_add(1, std::memory_order_relaxed); }

void* heap_block(size_t size) {
  count_heap_call();
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) malloc_failed();
  return p;
}

void* aligned_heap_block(size_t alignment, size_t size) {
  count_heap_call();
  size_t a = sizeof(void*);
  while (a < alignment) a <<= 1;
  void* p = nullptr;
  if (a == 0 || posix_memalign(&p, a, size == 0 ? 1 : size) != 0) p = nullptr;
  return p;
}

constinit node_pool g_nodes{};

}  // namespace

// Named by the library's link options, so that every program linking the core gets this file's
// operator new even when it uses nothing else from it.
extern "C" void zv_memory_anchor() {}

void* mem_alloc(int size) {
  if (size < 0) malloc_failed();
  return heap_block(static_cast<size_t>(size));
}

void* mem_alloc_aligned(int alignment, int size) {
  void* p = size < 0 ? nullptr : aligned_heap_block(alignment > 0 ? static_cast<size_t>(alignment) : 8, static_cast<size_t>(size));
  if (p == nullptr) fatal_errorf("memalign failed");
  return p;
}

void mem_free(void* block) { std::free(block); }

void* sys_malloc(size_t size) { return heap_block(size); }

void sys_free(void* block) { std::free(block); }

uint64_t mem_heap_calls() { return g_heap_calls.load(std::memory_order_relaxed); }

#if !defined(NDEBUG)
bool on_main_thread() {
  // Asked once per thread; after a fork the forking thread is the child's main thread, as here.
  static thread_local int main_thread = -1;
  if (main_thread < 0) main_thread = gettid() == getpid() ? 1 : 0;
  return main_thread == 1;
}

void main_thread_violation(const char* what) { fatal_errorf("%s used off the main thread", what); }
#endif

int mem_get_heap_mark() { return 0; }

void mem_check_heap_mark(int heap_mark, int verbose) {}

int mem_print_usage() { return -1; }

void node_alloc_too_large() { malloc_failed(); }

// --- node_pool ---

// Free nodes are poisoned for the sanitizer; their link is opened only to be read or written.
void node_pool::push(int size_class, void* p, size_t size) {
  free_node* node = static_cast<free_node*>(p);
  asan_unpoison(node, sizeof(free_node));
  node->next = free_lists_[size_class];
  free_lists_[size_class] = node;
  asan_poison(node, size);
}

node_pool::free_node* node_pool::next_of(const free_node* node) {
  asan_unpoison(node, sizeof(free_node));
  free_node* next = node->next;
  asan_poison(node, sizeof(free_node));
  return next;
}

void* node_pool::allocate(size_t n) {
  check_main_thread("node_allocator");
  if (n > max_node) {
    if (n > static_cast<size_t>(std::numeric_limits<int>::max())) malloc_failed();
    void* p = mem_alloc(static_cast<int>(n));
    std::memset(p, 0, n);
    return p;
  }
  free_node*& head = free_lists_[class_of(n)];
  if (free_node* node = head) {
    head = next_of(node);
    asan_unpoison(node, n);  // the rest of the rounded node stays poisoned
    return node;
  }
  void* node = refill(rounded(n));
  asan_poison(node, rounded(n));
  asan_unpoison(node, n);
  return node;
}

void node_pool::deallocate(void* p, size_t n) {
  check_main_thread("node_allocator");
  if (p == nullptr) return;
  if (n > max_node) {
    mem_free(p);
    return;
  }
  push(class_of(n), p, rounded(n));
}

void* node_pool::refill(size_t size) {
  int count = refill_count;
  char* run = chunk_alloc(size, count);
  asan_unpoison(run, size);
  if (count == 1) return run;
  // Nodes 2 to count go onto the list in address order.
  for (int i = count - 1; i >= 1; --i) push(class_of(size), run + static_cast<size_t>(i) * size, size);
  return run;
}

char* node_pool::chunk_alloc(size_t size, int& count) {
  for (;;) {
    const size_t request = size * static_cast<size_t>(count);
    const size_t left = chunk_left();
    if (left >= request) {
      char* run = chunk_start_;
      chunk_start_ += request;
      return run;
    }
    if (left >= size) {
      count = static_cast<int>(left / size);
      char* run = chunk_start_;
      chunk_start_ += static_cast<size_t>(count) * size;
      return run;
    }
    // The leftover is a multiple of 8: it goes to the class of its own size.
    if (left > 0) push(class_of(left), chunk_start_, left);
    const size_t bytes = 2 * request + ((heap_size_ / 16 + 7) & ~size_t{7});
    if (bytes > static_cast<size_t>(std::numeric_limits<int>::max()) - sizeof(chunk_header)) malloc_failed();
    // The header, invisible to the size rules, only lets a test pool give its chunks back.
    chunk_header* chunk = static_cast<chunk_header*>(mem_alloc(static_cast<int>(sizeof(chunk_header) + bytes)));
    chunk->next = chunks_;
    chunk->bytes = bytes;
    chunks_ = chunk;
    heap_size_ += bytes;
    chunk_start_ = reinterpret_cast<char*>(chunk + 1);
    chunk_end_ = chunk_start_ + bytes;
    asan_poison(chunk_start_, bytes);  // nothing of a new chunk is in use yet
  }
}

size_t node_pool::free_nodes(int size_class) const {
  size_t n = 0;
  for (const free_node* node = free_lists_[size_class]; node != nullptr; node = next_of(node)) ++n;
  return n;
}

void node_pool::release_chunks() {
  while (chunks_ != nullptr) {
    chunk_header* next = chunks_->next;
    asan_unpoison(chunks_ + 1, chunks_->bytes);
    mem_free(chunks_);
    chunks_ = next;
  }
  for (free_node*& head : free_lists_) head = nullptr;
  chunk_start_ = chunk_end_ = nullptr;
  heap_size_ = 0;
}

// --- node_allocator ---

void* node_allocator::allocate(size_t n) { return g_nodes.allocate(n); }
void node_allocator::deallocate(void* p, size_t n) { g_nodes.deallocate(p, n); }
void* node_allocator::refill(size_t size) { return g_nodes.refill(size); }
char* node_allocator::chunk_alloc(size_t size, int& count) { return g_nodes.chunk_alloc(size, count); }
node_pool& node_allocator::pool() { return g_nodes; }

}  // namespace zv

// --- global allocation operators: heap blocks, exhaustion is fatal ---

void* operator new(std::size_t size) { return zv::sys_malloc(size); }
void* operator new[](std::size_t size) { return zv::sys_malloc(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  zv::count_heap_call();
  return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return ::operator new(size, tag); }
void* operator new(std::size_t size, std::align_val_t align) {
  void* p = zv::aligned_heap_block(static_cast<size_t>(align), size);
  if (p == nullptr) zv::malloc_failed();
  return p;
}
void* operator new[](std::size_t size, std::align_val_t align) { return ::operator new(size, align); }

void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
