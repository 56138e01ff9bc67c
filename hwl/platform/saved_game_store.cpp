/*
 * Carries out the saved-game folder operations with host file calls. The save_folder functions
 * turn the engine path into a host path on every call; those that take a file name pass it through
 * stays_in_folder before they test, open or replace the file. A write makes the folder first and
 * then hands the bytes to write_file_atomically. add_saved_game_services puts these functions in
 * the platform table. The store object itself just switches the flag that exists() reads, and the
 * folder operations do not consult it.
 */
#include "hwl/platform/saved_game_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/base/debug_print.h"
#include "core/files/host_path.h"
#include "core/files/os_file.h"
#include "hwl/platform/atomic_file.h"
#include "hwl/platform/platform_api.h"

namespace zv {
namespace {

bool g_store_exists = false;
saved_game_store* g_store = nullptr;

// Trailing slashes go because save_folder_usable finds the parent at the last slash: from "a/b/"
// it would get "a/b" instead of "a". A lone "/" stays.
std::string host_folder(const pooled_string& folder) {
  std::string host(host_path(folder.c_str()).c_str());
  while (host.size() > 1 && host.back() == '/') host.pop_back();
  return host;
}

std::string host_file(const pooled_string& folder, const char* name) {
  return std::string(host_path((folder + name).c_str()).c_str());
}

// A name in the folder that is a link leading out of it is refused, as data paths refuse links that
// leave the data folder. A name that does not exist yet is fine (a write makes it there).
bool stays_in_folder(const pooled_string& folder, const std::string& file) {
  struct stat link_info {};
  if (::lstat(file.c_str(), &link_info) != 0) return true;
  if (!S_ISLNK(link_info.st_mode)) return true;
  // realpath follows the link to its end; a link whose target is missing gives null and so counts
  // as outside.
  char* real_file = ::realpath(file.c_str(), nullptr);
  char* real_folder = ::realpath(host_folder(folder).c_str(), nullptr);
  bool inside = false;
  if (real_file != nullptr && real_folder != nullptr) {
    // The added slash makes the prefix match a whole folder name: "/g/SavedGames1/" does not match
    // "/g/SavedGames10/x".
    const std::string root = std::string(real_folder) + "/";
    inside = std::strncmp(real_file, root.c_str(), root.size()) == 0;
  }
  std::free(real_file);
  std::free(real_folder);
  return inside;
}

bool folder_stats(const pooled_string& folder, struct statvfs& st) {
  struct stat info {};
  const std::string host = host_folder(folder);
  return ::stat(host.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && ::statvfs(host.c_str(), &st) == 0;
}

}  // namespace

void add_saved_game_services(platform_services& t) {
  t.create_saved_game_store = [] {
    // A second call keeps the store already made instead of losing its pointer.
    if (g_store == nullptr) g_store = new saved_game_store;
  };
  t.destroy_saved_game_store = [] {
    delete g_store;
    // Null again, so a later create makes a new store and a second destroy deletes nothing.
    g_store = nullptr;
  };
  t.open_save_folder = saved_game_store::open_folder;
  t.free_save_folder = saved_game_store::free_folder;
  t.save_folder_usable = save_folder_usable;
  t.save_folder_free_clusters = save_folder_free_clusters;
  t.save_folder_cluster_size = save_folder_cluster_size;
  t.save_folder_file_exists = save_folder_file_exists;
  t.save_folder_read_file = save_folder_read_file;
  t.save_folder_write_file = save_folder_write_file;
}

saved_game_store::saved_game_store() { g_store_exists = true; }

saved_game_store::~saved_game_store() { g_store_exists = false; }

bool saved_game_store::exists() { return g_store_exists; }

pooled_string* saved_game_store::open_folder(int port) {
  if (port < 0 || port >= saved_game_ports) return nullptr;
  return new pooled_string(pooled_string(get_root_folder()) + pooled_string::format("SavedGames%d\\", port));
}

void saved_game_store::free_folder(pooled_string* folder) { delete folder; }

bool save_folder_usable(const pooled_string& folder) {
  const std::string host = host_folder(folder);
  struct stat info {};
  if (::stat(host.c_str(), &info) == 0) {
    return S_ISDIR(info.st_mode) && ::access(host.c_str(), R_OK | W_OK | X_OK) == 0;
  }
  // errno still belongs to the stat above. A failure other than a missing path, such as a parent
  // that may not be searched, makes the folder unusable.
  if (errno != ENOENT) return false;
  // Not made yet: the first write makes it in its parent.
  const size_t slash = host.find_last_of('/');
  // The parent of "/g/SavedGames0" is "/g", that of "/SavedGames0" is "/", and a bare name has
  // ".".
  const std::string parent = slash == std::string::npos ? std::string(".") : host.substr(0, slash == 0 ? 1 : slash);
  return ::stat(parent.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && ::access(parent.c_str(), W_OK | X_OK) == 0;
}

int save_folder_free_clusters(const pooled_string& folder) {
  struct statvfs st {};
  if (!folder_stats(folder, st)) return -1;
  // f_bavail counts blocks of f_frsize bytes, the unit save_folder_cluster_size returns, so the
  // two multiply to free bytes: 5000 clusters of 4096 are 20,480,000. Larger counts are capped at
  // INT_MAX, so the result cannot turn negative and look like the failure value.
  return st.f_bavail > static_cast<fsblkcnt_t>(INT_MAX) ? INT_MAX : static_cast<int>(st.f_bavail);
}

int save_folder_cluster_size(const pooled_string& folder) {
  struct statvfs st {};
  if (!folder_stats(folder, st) || st.f_frsize == 0) return 512;
  return st.f_frsize > static_cast<unsigned long>(INT_MAX) ? INT_MAX : static_cast<int>(st.f_frsize);
}

bool save_folder_file_exists(const pooled_string& folder, const char* name) {
  struct stat info {};
  const std::string file = host_file(folder, name);
  return stays_in_folder(folder, file) && ::stat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool save_folder_write_file(const pooled_string& folder, const char* name, const void* data, uint32_t size) {
  const std::string dir = host_folder(folder);
  ::mkdir(dir.c_str(), 0755);  // an existing folder is fine; only the last level is made
  forget_host_folder_of(dir.c_str());
  const std::string file = host_file(folder, name);
  const bool ok = stays_in_folder(folder, file) && write_file_atomically(file, data, size, true);
  if (!ok) debug_print("Backup file save failed");
  return ok;
}

uint32_t save_folder_read_file(const pooled_string& folder, const char* name, void* buffer, uint32_t capacity) {
  const std::string file = host_file(folder, name);
  if (!stays_in_folder(folder, file)) return 0;
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  struct stat info {};
  uint32_t result = 0;
  // fstat asks about the descriptor already open, so the size belongs to the very file that is
  // read.
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
    const uint64_t size = static_cast<uint64_t>(info.st_size);
    if (buffer == nullptr) {
      result = size > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(size);
    } else {
      // At most the buffer's worth: a longer file counts by its first bytes.
      const size_t want = static_cast<size_t>(size < capacity ? size : capacity);
      size_t done = 0;
      while (done < want) {
        const ssize_t n = ::read(fd, static_cast<char*>(buffer) + done, want - done);
        // An error or an early end of the file stops the loop; the total then falls short and the
        // result is 0, although the buffer may already hold some bytes.
        if (n <= 0) break;
        done += static_cast<size_t>(n);
      }
      result = done == want ? static_cast<uint32_t>(done) : 0;
    }
  }
  ::close(fd);
  return result;
}

}  // namespace zv
