#pragma once
// handle_table: checked 32-bit references to live objects, for the engine's 4-byte script values.
//
// Rules of the room:
// - A handle is the slot index plus one in its low index bits (20 unless the table says otherwise)
//   and the slot's generation in the bits above. Removing an object moves its slot's generation on,
//   so every handle to it finds nothing from then on.
// - A freed slot waits in a first-in first-out queue and is taken again only once reuse_delay other
//   freed slots wait behind it, so one slot comes back with the same generation only after
//   (generation count) x (reuse_delay) removals: a stale handle stays stale for a long time even
//   when objects come and go every frame.
// - 0 is never a handle, nor is the marker 0x7BAD05CF that stands for a script word never written.
// - find() answers null for anything that is not a live handle. The only fatal error is a full
//   table (2^index_bits - 1 live objects), named by the table's text.
// - The table does not own its objects. Main thread only.

#include <cstdint>

#include "core/base/memory.h"

namespace zv {

class handle_table_base {
public:
  static constexpr uint32_t marker = 0x7BAD05CF;

  // what names the objects in the full-table error ("live script strings").
  explicit handle_table_base(const char* what, int index_bits = 20, int reuse_delay = 1024);
  handle_table_base(const handle_table_base&) = delete;
  handle_table_base& operator=(const handle_table_base&) = delete;

  // A new handle for object (not null). Fatal when every slot is live.
  uint32_t add(void* object);
  // Forgets the object of handle; a handle that is not live is ignored.
  void remove(uint32_t handle);
  void* find(uint32_t handle) const {
    const uint32_t index = (handle & index_mask_) - 1;  // 0 wraps to a huge index
    if (index >= slots_.size()) return nullptr;
    const slot& s = slots_[index];
    return s.generation == (handle >> index_bits_) ? s.object : nullptr;
  }
  int live_count() const { return live_; }
  int index_bits() const { return index_bits_; }

private:
  struct slot {
    void* object = nullptr;
    uint32_t generation = 0;
  };
  uint32_t make_handle(uint32_t index, slot& s);

  const char* what_;
  int index_bits_;
  uint32_t index_mask_;
  uint32_t generation_mask_;
  size_t reuse_delay_;
  node_vector<slot> slots_;
  node_deque<uint32_t> free_;
  int live_ = 0;
};

template <class T>
class handle_table : public handle_table_base {
public:
  using handle_table_base::handle_table_base;
  uint32_t add(T* object) { return handle_table_base::add(object); }
  T* find(uint32_t handle) const { return static_cast<T*>(handle_table_base::find(handle)); }
};

}  // namespace zv
