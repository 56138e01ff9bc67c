#include "hwl/graphics/gfx_heap.h"

#include "hwl/graphics/gfx_api.h"

namespace zv {
namespace {

constexpr uint32_t heap0_elements = 32768;
constexpr uint32_t heap0_element_size = 56;
alignas(16) uint8_t heap0_storage[heap0_elements * heap0_element_size];
gfx_heap_record heaps[1] = {{heap0_storage, heap0_element_size, 0, 0, heap0_elements}};

}  // namespace

void* gfx_heap_alloc(uint32_t count, int type, bool keep) {
  if (type != 0) return nullptr;
  gfx_heap_record& h = heaps[0];
  if (static_cast<uint64_t>(h.used) + count > h.capacity) {
    gfxPrintf("Aligned Heap Overflow!  Type = %i\n", type);
    return nullptr;
  }
  void* block = h.base + static_cast<size_t>(h.used) * h.element_size;
  h.used += count;
  if (keep) h.saved += count;
  return block;
}

void gfx_heap_reset() { heaps[0].used = heaps[0].saved = 0; }

void gfx_heap_restore(int type) {
  if (type == 0) heaps[0].used = heaps[0].saved;
}

void gfx_heap_mark(int type) {
  if (type == 0) heaps[0].saved = heaps[0].used;
}

uint32_t gfx_heap_saved(int type) { return type == 0 ? heaps[0].saved : 0; }

const gfx_heap_record& gfx_heap(int) { return heaps[0]; }

}  // namespace zv
