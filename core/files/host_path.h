#pragma once
// The boundary between engine paths and the host file system.
//
// Rules of the room:
// - Engine paths keep "\" separators and the case they were written in; the data was made on a
//   file system that ignores case. This layer is the one place where an engine path becomes a Linux
//   path: "\" turns into "/", and each component is matched against the real folder, exactly first,
//   then ignoring ASCII case (the first match in byte order wins when several differ only in case).
//   A component that matches nothing is kept as written, and so is the rest of the path after it,
//   so a file about to be created gets the name it was given.
// - Folder listings are cached. A cached listing is read again when its folder's stamp (inode and
//   modification time) changes, and on a miss while the stamp is too close to the clock to prove
//   that nothing changed since (a change in the same tick keeps the stamp); a stamp in the future
//   proves it until the clock gets there. Within one host_folder_look a stamp is read once.
//   forget_host_folders() drops every cache.
// - Data paths (from data, scripts and the start-up options) are confined twice: by text, through
//   confined_data_path() before they are put behind the data folder, and by link, through host_root,
//   which opens them only when the file they reach lies inside the real data folder.
// - Only regular files are opened; a folder, FIFO or device never is, and opening never blocks.
// - Main thread only.

#include "core/base/memory.h"
#include "core/base/pooled_string.h"

namespace zv {

// Linux path for an engine path (relative stays relative to the working folder).
node_string host_path(const char* engine_path);

// Drops every cached folder listing and resolved root (after files were made or removed behind the
// engine's back).
void forget_host_folders();
// Drops the listing of the folder that holds host_file (after the engine created a file there).
void forget_host_folder_of(const char* host_file);
// Folder listings read from the disk so far (tests watch the cache with it).
uint64_t host_folder_reads();

// One look at the disk, such as a request probing the folders its file may be in: while one lives,
// a folder's stamp, once read, is believed for the rest of it, so a request that misses in several
// folders of one parent reads that parent's stamp once. What changes during the look is seen by
// the next one. Looks nest; the outermost one counts.
class host_folder_look {
public:
  host_folder_look();
  ~host_folder_look();
  host_folder_look(const host_folder_look&) = delete;
  host_folder_look& operator=(const host_folder_look&) = delete;
};

// The guard for a path that comes from data, scripts or the start-up options, before it is put
// behind the data folder: answers the path with empty components dropped (a leading "\" or a
// doubled "\\" names no folder there, the data folder is always in front). Fatal, naming the file
// and the path, for what would leave that folder: a ".." component, a drive form (second character
// ":" once the empty components are gone), and "/" anywhere (a leading one would make the host path
// absolute, any other splits a name part on Linux).
node_string confined_data_path(const char* path, const char* file);

// The engine's form of "Refused path '<path>' for file '<file>': <why>", fatal.
[[noreturn]] void refuse_data_path(const char* path, const char* file, const char* why);

// A folder that files are opened under (the data folder, the file manager's data root), confined
// by link: a file is opened only when it lies inside the folder's real path. The folder is resolved
// once (case ignored, links followed) and kept until set() or forget_host_folders(); a folder that
// does not exist yet is looked for again at each open. Paths below it that were found in another
// case are remembered, so the next open of the same path costs one system call.
class host_root {
public:
  host_root() = default;
  ~host_root();
  host_root(const host_root&) = delete;
  host_root& operator=(const host_root&) = delete;

  void set(const char* engine_root);  // "" is the working folder
  const char* engine() const { return engine_.c_str(); }
  const pooled_string& engine_name() const { return engine_name_; }  // the same text, shared

  // Opens the engine path relative (below the root, "\"-separated) with the POSIX open flags oflags
  // (O_RDONLY, O_WRONLY|O_CREAT|O_TRUNC, ...). Answers the descriptor of a regular file, or -1. A
  // path that leads outside the root through a link is fatal: "Refused path '<relative>' for file
  // '<file>': a link leads outside the data folder".
  int open(const char* relative, int oflags, const char* file);

private:
  bool ready();
  int open_below(const char* host_relative, int oflags, const char* relative, const char* file);
  int open_checked(const char* host_relative, int oflags, const char* relative, const char* file);
  node_string match_below(const node_string& host_relative, bool create, bool cached);
  void close_folder();

  node_string engine_;
  pooled_string engine_name_;
  node_string real_;  // the root's real path, ending in "/"
  int folder_ = -1;   // O_PATH descriptor of the root, -1 while it is missing
  uint64_t forget_count_ = 0;
  // Folded path below the root -> the real-case path that opened, for paths not written as on disk.
  struct text_hash {
    size_t operator()(const node_string& s) const;
  };
  node_unordered_map<node_string, node_string, text_hash> found_case_;
};

}  // namespace zv
