#pragma once
// buffer_cache_entry: one record of the world's cache of 16 vertex blocks, keyed by three ints.
// Units of 240 bytes are handed out from a shared block of the renderer. The world makes the
// records empty and releases them with itself; nothing fills them during play.

namespace zv {

// A reference-counted block of the renderer, as far as the cache needs it: it can be closed for
// writing and is destroyed when its last reference is released.
class ref_block {
public:
  virtual ~ref_block() = default;
  virtual void close() {}
  void add_ref() { ++ref_count; }
  void release() {
    if (--ref_count <= 0) delete this;
  }
  int ref_count = 1;
};

class buffer_cache_entry {
public:
  static constexpr int unit_bytes = 240;

  buffer_cache_entry() = default;  // all zero, no block
  // Closes an open block, then releases it.
  ~buffer_cache_entry();
  buffer_cache_entry(const buffer_cache_entry&) = delete;
  buffer_cache_entry& operator=(const buffer_cache_entry&) = delete;

  int key_a = 0;
  int key_b = 0;
  int key_c = 0;
  unsigned age = 0;
  ref_block* block = nullptr;  // one reference held by the entry
  int used_units = 0;
  bool open = false;
};

}  // namespace zv
