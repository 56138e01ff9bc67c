/*
 * Connects the sound layer's file and memory callbacks to the engine: a read is answered with the
 * file manager's bytes, which go back to it on release, and blocks come from the engine's aligned
 * allocator.
 */
#include "hwl/sound/sound_hooks.h"

#include "core/base/memory.h"
#include "core/files/file_manager.h"
#include "core/text/split_path.h"

namespace zv {

namespace {

void release_file(audFileData* record) {
  if (file_manager::instance != nullptr) file_manager::instance->release_data(record->data);
}

void* alloc(size_t size, size_t alignment) {
  // The allocator takes the alignment first, the reverse of the hook's order, and both as int.
  return mem_alloc_aligned(static_cast<int>(alignment), static_cast<int>(size));
}

void free_block(void* block) { mem_free(block); }

}  // namespace

bool hook_aud_read_file(const char* name, audFileData* record, int flags) {
  // Cleared before the early returns, so a failed read leaves null data; the size is written only
  // on success.
  record->data = nullptr;
  if (file_manager::instance == nullptr || name == nullptr) return false;
  path_parts parts;
  split_path(parts, pooled_string(name));
  int32_t size = 0;
  const uint8_t* bytes = file_manager::instance->load_parts(parts, size);
  if (bytes == nullptr) return false;
  record->data = const_cast<uint8_t*>(bytes);
  record->size = static_cast<uint32_t>(size);
  return true;
}

audFileHooks aud_program_file_hooks() {
  audFileHooks hooks;
  hooks.read_file = hook_aud_read_file;
  hooks.release_file = release_file;
  hooks.alloc = alloc;
  hooks.free = free_block;
  return hooks;
}

}  // namespace zv
