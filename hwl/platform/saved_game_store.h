#pragma once
// saved_game_store: the disk side of saved games. Each save port (0 and 1) has a plain folder
// "SavedGames%d\" under the root folder (the working folder with its backslash); the save-device
// table measures, tests for, reads and writes the save file there through the functions below.
//
// Rules of the room:
// - Folders are engine paths ("\"-terminated) held in heap strings that open_folder makes and
//   free_folder destroys; the folder itself is made by the first write, not before.
// - Writes are crash-safe: the new file is written beside the old one, flushed to the disk and
//   renamed over it, and the file it replaces is kept as "<name>.bak". A kill or a full disk at any
//   moment leaves the old save or the new one, whole, and never a half-written file.
// - Reads never go past the caller's buffer: of a file larger than the buffer, the first bytes
//   that fill it are read (the save file's reader judges what it got).
// - A name in a save folder that is a link leading out of the folder is refused by every operation
//   (not there, nothing read, not written), as data paths refuse links that leave the data folder.
// - A temporary file that a kill left during a save is removed by the next save and never read.
// - Failures are told by results only (null folder, -1 free clusters, false, 0 bytes); nothing is
//   shown to the player here.
// - One store, made by the application and destroyed with it. Main thread only.

#include <cstdint>

#include "core/base/pooled_string.h"

namespace zv {

constexpr int saved_game_ports = 2;

class saved_game_store {
public:
  saved_game_store();           // the store exists from here
  virtual ~saved_game_store();  // to here

  // A new folder string for port 0 or 1 (root folder + "SavedGames%d\"), null for any other port.
  static pooled_string* open_folder(int port);
  // Destroys a folder string; null is ignored.
  static void free_folder(pooled_string* folder);

  static bool exists();
};

// Puts the store's making and the folder operations into the platform services that the game loop
// calls (hwl/platform/platform_api.h).
struct platform_services;
void add_saved_game_services(platform_services& services);

// True when the folder can hold the save file: it is a folder that can be read and written, or it
// does not exist yet and the folder it would be made in can be written.
bool save_folder_usable(const pooled_string& folder);
// Free clusters on the folder's file system, -1 when the system cannot tell (no such folder yet).
int save_folder_free_clusters(const pooled_string& folder);
// Bytes of one cluster of the folder's file system; 512 when the system cannot tell.
int save_folder_cluster_size(const pooled_string& folder);
// True when folder + name exists and is not a folder.
bool save_folder_file_exists(const pooled_string& folder, const char* name);
// Makes the folder (its last level) and replaces folder + name with size bytes of data, crash-safely
// as above; false when the file cannot be made or written whole (the old file then stays).
bool save_folder_write_file(const pooled_string& folder, const char* name, const void* data, uint32_t size);
// Without a buffer: the file's size. With one: the number of bytes read, at most capacity (the
// file's first bytes). 0 when the file cannot be opened, is empty or cannot be read.
uint32_t save_folder_read_file(const pooled_string& folder, const char* name, void* buffer, uint32_t capacity);

}  // namespace zv
