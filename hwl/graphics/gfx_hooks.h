#pragma once
// gfx_hooks: the program's file and memory hooks for the renderer. Texture, mesh and font files
// come from the file manager (packages first, then the disk); memory from the engine's allocator;
// the print slots stay empty, so the renderer prints to the debugger output and a critical error
// ends the process.

#include "hwl/graphics/gfx_api.h"

namespace zv {

// A name with a drive ("X:\...") loses its first 10 characters when it contains "\data", else its
// first 3 when it contains "d:\"; the rest is split at its last "\" and "." and looked up through
// file_manager::instance. The record gets the manager's own bytes, which stay in its keeping. Names
// of more than 63 characters after trimming, and files found nowhere, answer false (data null)
// after "Error: Could not find memory image %s.".
bool hook_gfx_read_file(const char* name, gfxFileBuf* record, uint32_t flags);
// Hands the bytes back to the file manager, which keeps them until the level is reset.
void hook_release_file(gfxFileBuf* record);
void* hook_alloc(int32_t size, int32_t alignment);
void hook_free(void* block);

gfxFileHooks gfx_program_file_hooks();

}  // namespace zv
