#pragma once
// Shared set-up of the file harnesses: a scratch data folder, and fatal reports turned into a
// zv::fatal_trap that the harness catches (an intended fatal error is not a crash).
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <utility>

#include "core/base/error_report.h"
#include "core/files/file_manager.h"
#include "core/files/os_file.h"

namespace zv::fuzzing {

// Made on the first call and then kept; also becomes the data folder. Ends in "/". It lives in
// memory (/dev/shm) when it can: rewriting a file per input on a disk costs milliseconds, mostly in
// truncating it. Removed at exit.
inline const std::string& scratch_data_folder(const char* tag) {
  static std::string folder;
  if (!folder.empty()) return folder;
  struct stat st {};
  const char* base = (::stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode)) ? "/dev/shm" : "/tmp";
  std::string pattern = std::string(base) + "/zv_fuzz_" + tag + "_XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) abort();
  folder = pattern + "/";
  atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  });
  set_data_folder(pooled_string(folder.c_str()));
  report_hooks hooks;
  hooks.debug_output = [](const char*) {};
  hooks.set_clipboard_text = [](const char*) { return true; };
  hooks.terminate = throw_fatal_trap;
  set_report_hooks(hooks);
  return folder;
}

// The scratch folder, made the working folder too: for harnesses of code that reads and writes
// files of the working folder (the renderer's Game.ini). build.sh passes absolute paths.
inline const std::string& scratch_working_folder(const char* tag) {
  const std::string& folder = scratch_data_folder(tag);
  if (chdir(folder.c_str()) != 0) abort();
  return folder;
}

// Writes the input as a file of the scratch folder; false when that fails.
inline bool write_scratch_file(const std::string& path, const uint8_t* data, size_t size) {
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) return false;
  const bool ok = std::fwrite(data, 1, size, out) == size;
  return std::fclose(out) == 0 && ok;
}

// Writes each (path below root, text) pair, making the folders.
inline void write_scratch_files(const std::string& root, std::initializer_list<std::pair<const char*, const char*>> files) {
  for (const auto& [name, text] : files) {
    const std::string path = root + name;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    write_scratch_file(path, reinterpret_cast<const uint8_t*>(text), std::char_traits<char>::length(text));
  }
}

// A file manager rooted at root that reads the path file text paths; it becomes the instance.
inline file_manager* make_scratch_file_manager(const std::string& root, const char* paths) {
  auto* f = new file_manager(file_manager_modes{false, false});
  f->set_root_name(pooled_string(root.c_str()));
  f->parse_path_text(paths, static_cast<int32_t>(std::char_traits<char>::length(paths)), pooled_string("zv_paths.txt"));
  file_manager::instance = f;
  return f;
}

}  // namespace zv::fuzzing
