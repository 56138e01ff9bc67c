#include "hwl/graphics/gfx_heap.h"

#include "hwl/graphics/gfx_api.h"
#include "hwl/graphics/gfx_block_chain.h"

namespace zv {
namespace {

constexpr uint32_t heap0_elements = 32768;
constexpr uint32_t heap0_element_size = 56;
// Elements beyond which heap 0 stops growing (224 MB): no frame a level can describe comes near it.
constexpr uint32_t heap0_limit = 1u << 22;
alignas(16) uint8_t heap0_storage[heap0_elements * heap0_element_size];
gfx_block_chain heap0_blocks("Aligned heap 0", heap0_storage, heap0_elements, heap0_element_size, heap0_limit);
gfx_heap_record heaps[1] = {{heap0_storage, heap0_element_size, 0, 0, heap0_elements}};

}  // namespace

void* gfx_heap_alloc(uint32_t count, int type, bool keep) {
  if (type != 0) return nullptr;
  gfx_heap_record& h = heaps[0];
  size_t position = h.used;
  void* block = heap0_blocks.take(position, count, 1);
  if (block == nullptr) {
    gfxPrintf("Aligned Heap Overflow!  Type = %i\n", type);
    return nullptr;
  }
  // A request that did not fit in the rest of a block starts the next one; a kept one keeps the
  // skipped tail with it.
  if (keep) h.saved += static_cast<uint32_t>(position) - h.used;
  h.used = static_cast<uint32_t>(position);
  h.capacity = static_cast<uint32_t>(heap0_blocks.capacity());
  return block;
}

void gfx_heap_reset() {
  heaps[0].used = heaps[0].saved = 0;
  heap0_blocks.release_extra();
  heaps[0].capacity = heap0_elements;
}

void gfx_heap_restore(int type) {
  if (type == 0) heaps[0].used = heaps[0].saved;
}

void gfx_heap_mark(int type) {
  if (type == 0) heaps[0].saved = heaps[0].used;
}

uint32_t gfx_heap_saved(int type) { return type == 0 ? heaps[0].saved : 0; }

const gfx_heap_record& gfx_heap(int) { return heaps[0]; }

}  // namespace zv
