/*
 * Adapts the renderer's four file and memory hooks to the engine's file manager and allocator, and
 * bundles them into one table for installation. A read lends out bytes that the release hook later
 * passes back to the same manager.
 */
#include "hwl/graphics/gfx_hooks.h"

#include <cstring>

#include "core/base/memory.h"
#include "core/files/file_manager.h"
#include "core/text/split_path.h"

namespace zv {

bool hook_gfx_read_file(const char* name, gfxFileBuf* record, uint32_t) {
  const char* trimmed = name;
  if (name[0] != '\0' && name[1] == ':' && name[2] == '\\') {
    // The length test keeps the cut inside the string; a shorter name falls through, so "d:\data"
    // becomes "data".
    if (std::strstr(name, "\\data") != nullptr && std::strlen(name) >= 10) trimmed = name + 10;
    else if (std::strstr(name, "d:\\") != nullptr) trimmed = name + 3;
  }
  // Cleared first so that each failing path leaves null; size is written only on success.
  record->data = nullptr;
  // The trimmed name is kept in 64 characters; a longer one cannot be a name the renderer asks for.
  const size_t length = std::strlen(trimmed);
  if (length < 64 && file_manager::instance != nullptr) {
    char local[64];
    // At most 63 characters plus the terminator fill the 64 bytes.
    std::memcpy(local, trimmed, length + 1);
    path_parts parts;
    split_path(parts, pooled_string(local));
    int32_t size = 0;
    const uint8_t* bytes = file_manager::instance->load_parts(parts, size);
    if (bytes != nullptr) {
      record->data = const_cast<uint8_t*>(bytes);
      record->size = size;
      return true;
    }
  }
  gfxPrintf("Error: Could not find memory image %s.\n", trimmed);
  return false;
}

void hook_release_file(gfxFileBuf* record) {
  if (file_manager::instance != nullptr) file_manager::instance->release_data(record->data);
}

// The allocator takes alignment first, the reverse of the hook's order.
void* hook_alloc(int32_t size, int32_t alignment) { return mem_alloc_aligned(alignment, size); }

void hook_free(void* block) { mem_free(block); }

gfxFileHooks gfx_program_file_hooks() {
  gfxFileHooks h;
  h.read_file = hook_gfx_read_file;
  h.release_file = hook_release_file;
  h.alloc = hook_alloc;
  h.free = hook_free;
  return h;
}

}  // namespace zv
