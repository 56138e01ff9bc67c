#pragma once
// atomic_file: files that the program rewrites whole (the settings file Game.ini, the save file)
// are replaced so that a crash, a kill or a full disk at any moment leaves either the old file or
// the new one under the name, never a half-written one.
//
// The bytes go to "<name>.tmp" in the same folder, are flushed to the disk (fsync) and the
// temporary file is renamed over the name; the folder is flushed afterwards so the rename lasts.
// Paths are host paths. Main thread only.

#include <cstddef>
#include <string>

namespace zv {

// Replaces host_file with size bytes of data. With keep_backup the file being replaced stays as
// host_file + ".bak" (itself replaced in one step, so it too is always whole). False when the new
// bytes could not be written whole, or when the file exists and may not be written (no write bit,
// or no write access for this user); the old file is then untouched and no temporary file is left.
// A temporary file that an earlier kill left behind is removed by the next write.
// A backup that cannot be made does not stop the save.
bool write_file_atomically(const std::string& host_file, const void* data, size_t size, bool keep_backup = false);

}  // namespace zv
