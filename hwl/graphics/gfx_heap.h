#pragma once
// gfx_heap: the renderer's aligned work heap for per-frame records (the scratch meshes' vertices).
// Heap 0 holds 32768 elements of 56 bytes in one static block aligned to 16 bytes, fixed for the
// life of the process: allocation is a bump of the used count, the end of every frame returns it to
// its saved mark, shutdown and level unload empty it. Main thread only.

#include <cstdint>

namespace zv {

struct gfx_heap_record {
  uint8_t* base;
  uint32_t element_size;
  uint32_t used;
  uint32_t saved;
  uint32_t capacity;
};

// count elements of heap `type`, or null with "Aligned Heap Overflow!  Type = %i" when they do not
// fit (an allocation that ends exactly at the capacity fits); keep raises the saved mark too, so the
// elements survive the next restore. Types other than 0 answer null.
void* gfx_heap_alloc(uint32_t count, int type, bool keep);
// Heap 0's used and saved counts become 0.
void gfx_heap_reset();
// The heap's used count goes back to its saved mark.
void gfx_heap_restore(int type);
// saved = used, and its query (nothing calls them).
void gfx_heap_mark(int type);
uint32_t gfx_heap_saved(int type);
const gfx_heap_record& gfx_heap(int type);

}  // namespace zv
