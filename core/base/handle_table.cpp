/*
 * Hands out slot numbers tagged with a generation, so that a handle outliving its object stops
 * matching. Adding prefers a long-freed slot, then a new one, then any free one; removing advances
 * the generation and queues the slot.
 */
#include "core/base/handle_table.h"

#include "core/base/error_report.h"

namespace zv {

// Clamping to 8..24 bits keeps the shifts defined; 20 index bits leave a generation mask of 0xFFF.
handle_table_base::handle_table_base(const char* what, int index_bits, int reuse_delay)
    : what_(what),
      index_bits_(index_bits < 8 ? 8 : (index_bits > 24 ? 24 : index_bits)),
      index_mask_((1u << index_bits_) - 1),
      generation_mask_(0xFFFFFFFFu >> index_bits_),
      reuse_delay_(reuse_delay < 0 ? 0 : static_cast<size_t>(reuse_delay)) {}

uint32_t handle_table_base::make_handle(uint32_t index, slot& s) {
  uint32_t handle = (s.generation << index_bits_) | (index + 1);
  if (handle == marker) {  // a handle must never read as a word never written
    // Stored in the slot, not just the handle, so later lookups still match.
    s.generation = (s.generation + 1) & generation_mask_;
    handle = (s.generation << index_bits_) | (index + 1);
  }
  return handle;
}

uint32_t handle_table_base::add(void* object) {
  uint32_t index;
  if (free_.size() > reuse_delay_) {
    index = free_.front();
    free_.pop_front();
  } else if (slots_.size() < index_mask_) {
    index = static_cast<uint32_t>(slots_.size());
    slots_.push_back(slot{});
  } else if (!free_.empty()) {  // full: reuse sooner rather than fail
    index = free_.front();
    free_.pop_front();
  } else {
    fatal_errorf("too many %s (%u)", what_, index_mask_);
  }
  slot& s = slots_[index];
  s.object = object;
  ++live_;
  return make_handle(index, s);
}

void handle_table_base::remove(uint32_t handle) {
  const uint32_t index = (handle & index_mask_) - 1;
  if (index >= slots_.size()) return;
  slot& s = slots_[index];
  // The object test keeps an already free slot from being queued twice.
  if (!s.object || s.generation != (handle >> index_bits_)) return;
  s.object = nullptr;
  s.generation = (s.generation + 1) & generation_mask_;
  free_.push_back(index);
  --live_;
}

}  // namespace zv
