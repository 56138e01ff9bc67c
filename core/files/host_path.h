#pragma once
// The boundary between engine paths and the host file system.
//
// Engine paths keep "\" separators and the case they were written in; the data was made on a file
// system that ignores case. host_path() is the one place that turns an engine path into a Linux
// path: "\" becomes "/", and each component is matched against the real folder, exactly first, then
// ignoring ASCII case (the first match in byte order wins when several differ only in case). A
// component that matches nothing is kept as written, and so is the rest of the path after it, so a
// file about to be created gets the name it was given. Folder listings are cached and read again
// when a folder changes; forget_host_folders() drops the cache.
//
// confined_data_path() is the guard for paths that come from data, scripts or the start-up options:
// they must stay under the folder they are put behind.

#include <string>

#include "core/base/pooled_string.h"

namespace zv {

// Linux path for an engine path (relative stays relative to the working folder).
std::string host_path(const char* engine_path);

// Drops every cached folder listing (after files were made or removed behind the engine's back).
void forget_host_folders();
// Drops the listing of the folder that holds host_file (after the engine created a file there).
void forget_host_folder_of(const std::string& host_file);

// The guard for a path that comes from data, scripts or the start-up options, before it is put
// behind the data folder: answers the path with empty components dropped (a leading "\" or a
// doubled "\\" names no folder there, the data folder is always in front). Fatal, naming the file
// and the path, for what would leave that folder: a ".." component, a drive form (second character
// ":" once the empty components are gone), and "/" anywhere (a leading one would make the host path
// absolute, any other splits a name part on Linux).
std::string confined_data_path(const char* path, const char* file);

}  // namespace zv
