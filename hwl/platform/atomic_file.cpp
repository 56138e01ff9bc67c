#include "hwl/platform/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/base/memory.h"
#include "core/files/host_path.h"

namespace zv {
namespace {

bool write_all(int fd, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, p, size);
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// The whole new file under temp, on the disk; false (temp removed) when any step fails.
bool write_temp(const std::string& temp, const void* data, size_t size, mode_t mode) {
  // Whatever an earlier kill left under the name goes first; the new file is made afresh.
  ::unlink(temp.c_str());
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = write_all(fd, data, size) && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

void sync_folder_of(const std::string& file) {
  const size_t slash = file.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : file.substr(0, slash);
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// host_file's present bytes as backup, replaced in one step: a second name for the same file when
// the file system allows it, a copy otherwise.
void keep_as_backup(const std::string& host_file, const std::string& backup) {
  const std::string temp = backup + ".tmp";
  ::unlink(temp.c_str());
  if (::link(host_file.c_str(), temp.c_str()) == 0) {
    if (::rename(temp.c_str(), backup.c_str()) != 0) ::unlink(temp.c_str());
    return;
  }
  const int fd = ::open(host_file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  node_string bytes;
  char chunk[4096];
  ssize_t n;
  while ((n = ::read(fd, chunk, sizeof chunk)) > 0) bytes.append(chunk, static_cast<size_t>(n));
  ::close(fd);
  if (n == 0 && write_temp(temp, bytes.data(), bytes.size(), 0644) && ::rename(temp.c_str(), backup.c_str()) != 0) {
    ::unlink(temp.c_str());
  }
}

}  // namespace

bool write_file_atomically(const std::string& host_file, const void* data, size_t size, bool keep_backup) {
  struct stat old {};
  const bool existed = ::stat(host_file.c_str(), &old) == 0 && S_ISREG(old.st_mode);
  // A rename would replace a file that may not be written (read-only, as the player can mark it):
  // such a file is left as it was. Without any write bit it counts as read-only for every user.
  if (existed && ((old.st_mode & 0222) == 0 || ::access(host_file.c_str(), W_OK) != 0)) return false;
  const std::string temp = host_file + ".tmp";
  bool ok = write_temp(temp, data, size, existed ? (old.st_mode & 07777) : 0644);
  if (ok && existed && keep_backup) keep_as_backup(host_file, host_file + ".bak");
  if (ok && ::rename(temp.c_str(), host_file.c_str()) != 0) {
    ::unlink(temp.c_str());
    ok = false;
  }
  if (ok) sync_folder_of(host_file);
  forget_host_folder_of(host_file.c_str());
  return ok;
}

}  // namespace zv
