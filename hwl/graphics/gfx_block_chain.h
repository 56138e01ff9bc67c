#pragma once
// gfx_block_chain: the storage behind the renderer's per-frame bump allocators (the render list's
// arena, the aligned work heap, the scratch meshes' vertices).
//
// Rules of the room:
// - Storage is a chain of blocks: the first is the owner's fixed block (its starting size, the
//   console's memory budget); later blocks come from the heap (mem_alloc_aligned) when a frame
//   needs more, each at least twice the one before, and are kept for later frames until
//   release_extra. Nothing already handed out ever moves.
// - A position counts units along the chain as if the blocks were laid end to end. A request that
//   does not fit in what is left of its block starts at the next block (aligned there); the rest of
//   the block is left unused for the frame. A position may go back (to a saved mark) at any time.
// - Growth stops at the chain's limit of units: take answers null then. The first take that goes
//   past the starting size prints "GFX WARNING: <name> past its budget of <bytes> bytes; it grows to
//   hold the frame." once, until release_extra (the level's end) arms it again.
// - Main thread only.

#include <cstddef>
#include <cstdint>

namespace zv {

class gfx_block_chain {
public:
  // first: units * unit_size bytes aligned to 16, owned by the caller. limit: the most units the
  // chain may hold in all. name: the store's name in the budget warning.
  gfx_block_chain(const char* name, uint8_t* first, size_t units, size_t unit_size, size_t limit);
  gfx_block_chain(const gfx_block_chain&) = delete;
  gfx_block_chain& operator=(const gfx_block_chain&) = delete;
  ~gfx_block_chain();

  // count units at position rounded up to a multiple of align (positions count along the chain
  // from its start, and every block starts at a multiple of 16 units); position moves behind them.
  // Null (position unchanged) when the chain cannot hold them.
  uint8_t* take(size_t& position, size_t count, size_t align) {
    const size_t start = align_up(position, align);
    if (position >= current_start_ && start <= current_end_ && count <= current_end_ - start) {
      position = start + count;
      return current_base_ + (start - current_start_) * unit_size_;
    }
    return take_slow(position, count, align);
  }

  // The units in all blocks.
  size_t capacity() const;
  // Gives every block but the first back (nothing handed out may still be in use) and arms the
  // budget warning again.
  void release_extra();

private:
  static size_t align_up(size_t position, size_t align) {
    if (align <= 1) return position;
    if ((align & (align - 1)) == 0) return (position + align - 1) & ~(align - 1);
    return (position + align - 1) / align * align;
  }

  struct block {
    uint8_t* base;
    size_t start;  // position of its first unit
    size_t units;
  };
  static constexpr int max_blocks = 24;

  uint8_t* take_slow(size_t& position, size_t count, size_t align);
  void enter(int index);
  void drop_from(int index);

  block blocks_[max_blocks];
  int block_count_ = 1;
  int current_ = 0;
  size_t current_start_ = 0, current_end_ = 0;
  uint8_t* current_base_ = nullptr;
  const char* name_;
  size_t unit_size_;
  size_t limit_;
  bool past_budget_ = false;
};

}  // namespace zv
