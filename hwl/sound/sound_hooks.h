#pragma once
// The program's hook table for the sound layer: sound files come from the file manager (packages
// first, then the disk), memory from the engine's allocator; messages go to the layer's default.

#include "hwl/sound/aud_api.h"

namespace zv {

// Looks the name up through file_manager::instance (split at its last "\" and "."); the record
// gets the manager's own bytes, which stay in its keeping. False, with the data null, when the
// file is nowhere (or no file manager exists). No message: the layer reports.
bool hook_aud_read_file(const char* name, audFileData* record, int flags);

// The table the program installs with audSetFileHooks: read file, release file (nothing to give
// back), no print hooks, aligned engine allocation and its free.
audFileHooks aud_program_file_hooks();

}  // namespace zv
