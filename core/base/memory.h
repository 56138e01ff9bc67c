#pragma once
// Memory: every block of the program comes from the platform heap through three thin layers.
//
// - mem_alloc / mem_alloc_aligned / mem_free: loaders, banks and container blocks over 128 bytes.
//   Exhaustion is the fatal error "MALLOC FAILED!" (aligned: "memalign failed"); no caller tests the
//   result. mem_alloc_aligned honours its alignment and mem_free takes its blocks back.
// - The global operator new / new[]: objects straight from the heap; exhaustion is the same fatal
//   "MALLOC FAILED!" (never a null pointer). delete of null does nothing.
// - node_allocator: the pool behind every standard container. Blocks of up to 128 bytes come from
//   sixteen free lists (8, 16 ... 128 bytes), refilled twenty nodes at a time from large chunks that
//   are never given back. Nodes carry no size: deallocate must be told the byte count allocated.
//
// The container rule: engine code (every folder but the platform layer's SDL/GL/AL/FFmpeg glue
// and the tools) holds its data in the node_* aliases below, never in a std container with the
// default allocator, so every container node is counted, pooled and seen by the sanitizers the
// same way. Fixed-size std::array and non-owning views are fine. Tests and the test helpers of
// core/testing are not engine code: they keep the std types that GoogleTest and std::filesystem use.
//
// Under AddressSanitizer the pools poison what is free and open exactly the bytes asked for, so a
// use after free or a write past a node is reported as for any heap block.
//
// Main thread only; nothing here is locked (debug builds check it, see check_main_thread). The heap
// counter is the one thing other threads may touch.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <list>
#include <map>
#include <deque>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace zv {

void* mem_alloc(int size);
void* mem_alloc_aligned(int alignment, int size);  // alignment rounded up to a power of two, at least 8
void mem_free(void* block);                        // null is ignored

// Plain heap calls of the mesh loaders and the text-file reader (checked like mem_alloc).
void* sys_malloc(size_t size);
void sys_free(void* block);

// Number of blocks taken from the heap so far by any of the above (and operator new), from any
// thread: lets tests show that a path makes no heap call.
uint64_t mem_heap_calls();

// The engine's unlocked pools (container nodes, string buffers, packed-name texts) belong to the
// main thread. Debug builds check it at each use: another thread is a fatal error naming the pool.
#if defined(NDEBUG)
inline void check_main_thread(const char*) {}
#else
bool on_main_thread();
[[noreturn]] void main_thread_violation(const char* what);
inline void check_main_thread(const char* what) {
  if (!on_main_thread()) main_thread_violation(what);
}
#endif

// Memory debugging hooks of the level loader, the frame advance and the entity maker: no effect.
int mem_get_heap_mark();                          // 0
void mem_check_heap_mark(int heap_mark, int verbose);
int mem_print_usage();                            // -1

// The free lists and the current chunk behind node_allocator. The program has one (all of
// node_allocator's operations use it); tests build their own to watch the refill and growth rules.
class node_pool {
public:
  static constexpr int class_count = 16;
  static constexpr size_t max_node = 128;
  static constexpr int refill_count = 20;

  // Size class of a request of n bytes (n <= 128); a request of 0 is served by the 8-byte class.
  static constexpr int class_of(size_t n) { return n == 0 ? 0 : static_cast<int>((n + 7) / 8 - 1); }
  static constexpr size_t rounded(size_t n) { return n == 0 ? 8 : (n + 7) & ~size_t{7}; }

  void* allocate(size_t n);           // n > 128: mem_alloc, zero-filled; otherwise a pooled node
  void deallocate(void* p, size_t n);
  void* refill(size_t size);          // one node of `size`; the rest of the run goes to its list
  // A run of `count` nodes of `size` bytes from the current chunk (count lowered when it holds
  // fewer); a new chunk is taken when not even one node fits.
  char* chunk_alloc(size_t size, int& count);

  // Inspection, for tests and memory reports.
  size_t free_nodes(int size_class) const;
  const void* free_head(int size_class) const { return free_lists_[size_class]; }
  size_t chunk_left() const { return static_cast<size_t>(chunk_end_ - chunk_start_); }
  size_t heap_size() const { return heap_size_; }

  // Gives every chunk back to the heap. Only for pools whose nodes are all dead (tests); the
  // program's own pool is never released.
  void release_chunks();

private:
  struct free_node {
    free_node* next;  // pointer-sized: the smallest class holds it on 64-bit
  };
  struct chunk_header {
    chunk_header* next;
    size_t bytes;  // the chunk's size after the header (also keeps its bytes 16-byte aligned)
  };
  void push(int size_class, void* p, size_t size);
  static free_node* next_of(const free_node* node);

  free_node* free_lists_[class_count] = {};
  char* chunk_start_ = nullptr;
  char* chunk_end_ = nullptr;
  size_t heap_size_ = 0;
  chunk_header* chunks_ = nullptr;
};

// The program's pooled allocator (one global pool, static operations).
struct node_allocator {
  static void* allocate(size_t n);
  static void deallocate(void* p, size_t n);
  static void* refill(size_t size);
  static char* chunk_alloc(size_t size, int& count);
  static node_pool& pool();
};

// Standard allocator over node_allocator. Types aligned beyond 8 bytes take aligned heap blocks,
// since pooled nodes are only 8-byte aligned.
template <class T>
class node_alloc {
public:
  using value_type = T;

  node_alloc() noexcept = default;
  template <class U>
  node_alloc(const node_alloc<U>&) noexcept {}  // NOLINT: rebinding

  T* allocate(size_t n) {
    if (n > std::numeric_limits<size_t>::max() / sizeof(T)) fail();
    const size_t bytes = n * sizeof(T);
    if constexpr (alignof(T) > 8) {
      if (bytes > static_cast<size_t>(std::numeric_limits<int>::max())) fail();
      return static_cast<T*>(mem_alloc_aligned(static_cast<int>(alignof(T)), static_cast<int>(bytes)));
    } else {
      return static_cast<T*>(node_allocator::allocate(bytes));
    }
  }
  void deallocate(T* p, size_t n) noexcept {
    if constexpr (alignof(T) > 8) {
      mem_free(p);
    } else {
      node_allocator::deallocate(p, n * sizeof(T));
    }
  }

  template <class U>
  bool operator==(const node_alloc<U>&) const noexcept { return true; }

private:
  [[noreturn]] static void fail();
};

[[noreturn]] void node_alloc_too_large();
template <class T>
void node_alloc<T>::fail() { node_alloc_too_large(); }

template <class T>
using node_vector = std::vector<T, node_alloc<T>>;
template <class T>
using node_list = std::list<T, node_alloc<T>>;
template <class K, class V, class Less = std::less<K>>
using node_map = std::map<K, V, Less, node_alloc<std::pair<const K, V>>>;
template <class K, class Less = std::less<K>>
using node_set = std::set<K, Less, node_alloc<K>>;
template <class K, class V, class Less = std::less<K>>
using node_multimap = std::multimap<K, V, Less, node_alloc<std::pair<const K, V>>>;
template <class T>
using node_deque = std::deque<T, node_alloc<T>>;
template <class K, class V, class Hash = std::hash<K>, class Eq = std::equal_to<K>>
using node_unordered_map = std::unordered_map<K, V, Hash, Eq, node_alloc<std::pair<const K, V>>>;
template <class K, class Hash = std::hash<K>, class Eq = std::equal_to<K>>
using node_unordered_set = std::unordered_set<K, Hash, Eq, node_alloc<K>>;
// Scratch text of the engine's own (host paths, formatted reports); pooled_string is the engine's
// string type for everything that is kept or compared.
using node_string = std::basic_string<char, std::char_traits<char>, node_alloc<char>>;

}  // namespace zv
