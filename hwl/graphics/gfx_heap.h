#pragma once
// gfx_heap: the renderer's aligned work heap for per-frame records (the scratch meshes' vertices).
// Heap 0 starts as 32768 elements of 56 bytes in one static block aligned to 16 bytes; a frame that
// needs more grows it by further blocks (gfx_block_chain: a "GFX WARNING:" line once a level, counts
// along the blocks, nothing handed out moves). Allocation is a bump of the used count, the end of
// every frame returns it to its saved mark, shutdown and level unload empty it and give back what it
// grew by. Main thread only.

#include <cstdint>

namespace zv {

// base is the first block; used, saved and capacity count elements along all blocks.
struct gfx_heap_record {
  uint8_t* base;
  uint32_t element_size;
  uint32_t used;
  uint32_t saved;
  uint32_t capacity;
};

// count elements of heap `type`; null with "Aligned Heap Overflow!  Type = %i" only past the
// heap's limit of 4M elements. keep raises the saved mark too, so the elements survive the next
// restore. Types other than 0 answer null.
void* gfx_heap_alloc(uint32_t count, int type, bool keep);
// Heap 0's used and saved counts become 0 and it goes back to its starting size.
void gfx_heap_reset();
// The heap's used count goes back to its saved mark.
void gfx_heap_restore(int type);
// saved = used, and its query (nothing calls them).
void gfx_heap_mark(int type);
uint32_t gfx_heap_saved(int type);
const gfx_heap_record& gfx_heap(int type);

}  // namespace zv
