/*
 * Hands out runs of units from a chain of blocks and adds a block when the present one cannot hold
 * a request. The inline take works from cached bounds of the current block; take_slow finds or
 * makes the right block, and enter refreshes those bounds. Positions belong to the callers, so one
 * that was moved back leads take_slow to an earlier block.
 */
#include "hwl/graphics/gfx_block_chain.h"

#include "core/base/memory.h"
#include "hwl/graphics/gfx_api.h"

namespace zv {

gfx_block_chain::gfx_block_chain(const char* name, uint8_t* first, size_t units, size_t unit_size, size_t limit)
    : name_(name), unit_size_(unit_size), limit_(limit < units ? units : limit) {
  blocks_[0] = {first, 0, units};
  enter(0);
}

gfx_block_chain::~gfx_block_chain() { drop_from(1); }

size_t gfx_block_chain::capacity() const {
  const block& last = blocks_[block_count_ - 1];
  return last.start + last.units;
}

void gfx_block_chain::enter(int index) {
  current_ = index;
  current_start_ = blocks_[index].start;
  current_end_ = blocks_[index].start + blocks_[index].units;
  current_base_ = blocks_[index].base;
}

// The index must be at least 1, because block 0 belongs to the owner. If the current block goes,
// the cached bounds move to the last one left, or take would hand out freed memory.
void gfx_block_chain::drop_from(int index) {
  for (int i = index; i < block_count_; ++i) mem_free(blocks_[i].base);
  if (block_count_ > index) block_count_ = index;
  if (current_ >= block_count_) enter(block_count_ - 1);
}

void gfx_block_chain::release_extra() {
  drop_from(1);
  enter(0);
  past_budget_ = false;
}

uint8_t* gfx_block_chain::take_slow(size_t& position, size_t count, size_t align) {
  // The block the position is in; the end of the last block counts as its own.
  int b = 0;
  while (b + 1 < block_count_ && position >= blocks_[b + 1].start) ++b;
  const block& here = blocks_[b];
  const size_t start = align_up(position, align);
  const size_t here_end = here.start + here.units;
  if (start <= here_end && count <= here_end - start) {
    enter(b);
    position = start + count;
    return here.base + (start - here.start) * unit_size_;
  }
  // The next block, made (or made again, larger) when it cannot hold the request: nothing behind
  // the position is in use.
  const int next = b + 1;
  const size_t next_start = here_end;
  const size_t offset = align_up(next_start, align) - next_start;
  if (offset > limit_ || count > limit_ - offset) return nullptr;
  const size_t needed = offset + count;
  // A kept block that is too small goes together with all blocks behind it, as their start
  // positions depend on its size.
  if (next < block_count_ && blocks_[next].units < needed) drop_from(next);
  if (next == block_count_) {
    // With 64 units here and 200 needed, doubling gives only 128, so 200 is taken and rounded up
    // to 208. Near the limit the size is rounded down to a multiple of 16 instead, which can leave
    // less than needed and so answer null.
    size_t units = here.units * 2 > needed ? here.units * 2 : needed;
    units = (units + 15) / 16 * 16;
    if (next_start < limit_ && units > limit_ - next_start) units = (limit_ - next_start) / 16 * 16;
    if (next == max_blocks || next_start >= limit_ || units < needed) return nullptr;
    blocks_[next] = {static_cast<uint8_t*>(mem_alloc_aligned(16, static_cast<int>(units * unit_size_))), next_start, units};
    block_count_ = next + 1;
  }
  if (!past_budget_) {
    past_budget_ = true;
    gfxPrintf("GFX WARNING: %s past its budget of %d bytes; it grows to hold the frame.\n", name_,
              static_cast<int>(blocks_[0].units * unit_size_));
  }
  enter(next);
  position = next_start + offset + count;
  return current_base_ + offset * unit_size_;
}

}  // namespace zv
