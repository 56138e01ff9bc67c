#include "core/files/os_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <climits>

#include "core/base/error_report.h"
#include "core/files/host_path.h"

namespace zv {
namespace {

constexpr int data_folder_max = 383;
constexpr int root_folder_max = 255;

char data_folder[data_folder_max + 1] = "";
char root_folder[root_folder_max + 1] = "";

void copy_folder(char* into, int max, const pooled_string& folder, const char* what) {
  if (folder.length() > max) fatal_errorf("%s folder longer than %d characters: %s", what, max, folder.c_str());
  std::memcpy(into, folder.c_str(), static_cast<size_t>(folder.length()) + 1);
}

// Relative names are data paths: they are opened only inside the real data folder.
host_root& data_root() {
  static host_root root;
  return root;
}

// The open flags as POSIX open() flags; -1 when none of the four is set.
int posix_flags(int32_t flags) {
  if (flags & os_open_read) return O_RDONLY;
  if (flags & os_open_create) return O_WRONLY | O_CREAT | O_TRUNC;
  if (flags & os_open_read_write) return O_RDWR | O_CREAT;
  if (flags & os_open_write_keep) return O_WRONLY | O_CREAT;
  return -1;
}

// The host path of an engine name, with the data folder in front when it is relative.
node_string host_for(const pooled_string& engine_name) {
  if (is_absolute_path(engine_name.c_str())) return host_path(engine_name.c_str());
  node_string full = data_folder;
  full += engine_name.c_str();
  return host_path(full.c_str());
}

// Opens a host path as os_file does: regular files only, never blocking on a FIFO. -1 otherwise.
int open_regular(const char* host, int oflags) {
  const int fd = ::open(host, oflags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0666);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

bool is_absolute_path(const char* path) {
  if (path == nullptr || path[0] == '\0') return false;
  return path[0] == '\\' || path[0] == '/' || path[1] == ':';
}

os_file::os_file() = default;

os_file::os_file(const pooled_string& name, int32_t flags) { open(name, flags); }

os_file::~os_file() {
  if (is_open_) close();
}

void os_file::open(const pooled_string& name, int32_t flags) {
  // An object that is still open would otherwise leak its descriptor.
  if (is_open_) close();
  const bool absolute = is_absolute_path(name.c_str());
  name_ = absolute ? name : pooled_string(data_folder) + name;
  name_joined_ = true;
  flags_ = flags;
  const int oflags = posix_flags(flags);
  if (oflags < 0) return;
  int fd = -1;
  if (!absolute && data_folder[0] != '\0') {
    fd = data_root().open(name.c_str(), oflags, name.c_str());
  } else {
    // Absolute names are the program's own (the working folder, tools, tests): used as given.
    const node_string host = host_path(name_.c_str());
    fd = open_regular(host.c_str(), oflags);
    if (fd >= 0 && (oflags & O_CREAT)) forget_host_folder_of(host.c_str());
  }
  adopt(fd);
}

void os_file::open_under(host_root& root, const char* relative, int32_t flags) {
  if (is_open_) close();
  flags_ = flags;
  const int oflags = posix_flags(flags);
  const char* slash = std::strrchr(relative, '\\');
  const char* file = slash ? slash + 1 : relative;  // for a report
  const int fd = oflags < 0 ? -1 : root.open(relative, oflags, file);
  // The name is kept only for a file that opened: probes of missing files take no string buffer.
  if (fd >= 0) {
    name_root_ = root.engine_name();
    name_ = relative;
    name_joined_ = false;
  } else {
    if (name_.length() != 0 || !name_joined_) name_ = pooled_string();
    name_joined_ = true;
  }
  adopt(fd);
}

const pooled_string& os_file::get_name() const {
  if (!name_joined_) {
    name_ = name_root_ + name_;
    name_joined_ = true;
  }
  return name_;
}

void os_file::adopt(int fd) {
  drop_ahead();
  kernel_at_ = 0;
  if (fd < 0) return;
  fd_ = fd;
  is_open_ = true;
  at_end_ = false;
  advise_ = true;
}

void os_file::close() {
  unmap();
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  is_open_ = false;
  at_end_ = true;
  drop_ahead();
  ahead_.reset();
}

int32_t os_file::read_some(char* out, int32_t count) {
  for (;;) {
    const ssize_t got = ::read(fd_, out, static_cast<size_t>(count));
    if (got >= 0) {
      kernel_at_ += got;
      return static_cast<int32_t>(got);
    }
    if (errno != EINTR) fatal_error(pooled_string("Something weird about file ") + get_name());
  }
}

int32_t os_file::read(void* buffer, int32_t count) {
  if (!is_open_) fatal_error(pooled_string("Something weird about file ") + get_name());
  if (advise_) {
    // Asked for at the first read, so files that are only probed or closed unread cost no call.
    ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
    advise_ = false;
  }
  if (count < 0) count = 0;
  auto* out = static_cast<char*>(buffer);
  int32_t total = 0;
  while (total < count) {
    if (ahead_at_ < ahead_end_) {
      const int32_t take = std::min(count - total, ahead_end_ - ahead_at_);
      std::memcpy(out + total, ahead_.get() + ahead_at_, static_cast<size_t>(take));
      ahead_at_ += take;
      total += take;
      continue;
    }
    // A read as large as the block goes straight to the caller's buffer.
    if (!reads_ahead() || count - total >= read_ahead) {
      drop_ahead();  // the block no longer lies just behind the descriptor
      const int32_t got = read_some(out + total, count - total);
      if (got == 0) break;
      total += got;
      continue;
    }
    if (!ahead_) ahead_.reset(new char[read_ahead]);
    const int32_t got = read_some(ahead_.get(), read_ahead);
    if (got == 0) break;
    ahead_at_ = 0;
    ahead_end_ = got;
  }
  at_end_ = total < count;
  return total;
}

int32_t os_file::write(const void* buffer, int32_t count) {
  if (!is_open_ || count <= 0) return 0;
  const auto* in = static_cast<const char*>(buffer);
  int32_t total = 0;
  while (total < count) {
    const ssize_t put = ::write(fd_, in + total, static_cast<size_t>(count - total));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) break;
    total += static_cast<int32_t>(put);
  }
  return total;
}

int32_t os_file::get_size() const {
  if (!is_open_) return -1;
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return -1;
  // Sizes and offsets are 32-bit through the engine: a bigger file would be read as a smaller one.
  if (st.st_size > INT32_MAX) {
    fatal_errorf("File %s is too large: %lld bytes, the engine reads files of at most %d", get_name().c_str(),
                 static_cast<long long>(st.st_size), INT32_MAX);
  }
  return static_cast<int32_t>(st.st_size);
}

int32_t os_file::seek(int32_t offset, int32_t mode) {
  if (!is_open_) return -1;
  if (reads_ahead() && mode != 2) {
    // Where the caller stands is behind the descriptor by the bytes read ahead.
    const int64_t here = kernel_at_ - (ahead_end_ - ahead_at_);
    const int64_t target = mode == 1 ? here + offset : offset;
    if (target < 0) return -1;  // as lseek refuses it, nothing moves
    const int64_t block_start = kernel_at_ - ahead_end_;
    if (target >= block_start && target <= kernel_at_) {
      ahead_at_ = static_cast<int32_t>(target - block_start);  // still inside the block read
      return static_cast<int32_t>(static_cast<uint32_t>(target));
    }
    const off_t at = ::lseek(fd_, static_cast<off_t>(target), SEEK_SET);
    if (at < 0) return -1;
    drop_ahead();
    kernel_at_ = at;
    return static_cast<int32_t>(static_cast<uint32_t>(at));
  }
  const int whence = mode == 1 ? SEEK_CUR : mode == 2 ? SEEK_END : SEEK_SET;
  const off_t at = ::lseek(fd_, offset, whence);
  if (at < 0) return -1;
  drop_ahead();
  kernel_at_ = at;
  return static_cast<int32_t>(static_cast<uint32_t>(at));
}

int32_t os_file::tell() const {
  if (!is_open_) return -1;
  if (reads_ahead()) return static_cast<int32_t>(static_cast<uint32_t>(kernel_at_ - (ahead_end_ - ahead_at_)));
  const off_t at = ::lseek(fd_, 0, SEEK_CUR);
  if (at < 0) return -1;
  return static_cast<int32_t>(static_cast<uint32_t>(at));
}

bool os_file::map_read_only(const void*& data, int32_t& size) {
  data = nullptr;
  size = 0;
  if (!is_open_ || flags_ != os_open_read) return false;
  if (view_ == nullptr) {
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || st.st_size == 0) return false;
    void* view = ::mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd_, 0);
    if (view == MAP_FAILED) return false;
    view_ = view;
    view_size_ = st.st_size;
  }
  data = view_;
  size = static_cast<int32_t>(static_cast<uint32_t>(view_size_));
  return true;
}

bool os_file::unmap() {
  if (view_ == nullptr) return false;
  ::munmap(view_, static_cast<size_t>(view_size_));
  view_ = nullptr;
  view_size_ = 0;
  return true;
}

void set_data_folder(const pooled_string& folder) {
  copy_folder(data_folder, data_folder_max, folder, "Data");
  data_root().set(data_folder);
}
const char* get_data_folder() { return data_folder; }
void set_root_folder(const pooled_string& folder) { copy_folder(root_folder, root_folder_max, folder, "Root"); }
const char* get_root_folder() { return root_folder; }

bool path_is_file(const pooled_string& name) {
  struct stat st {};
  return ::stat(host_for(name).c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool path_is_folder(const pooled_string& name) {
  struct stat st {};
  return ::stat(host_for(name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::FILE* fopen_flags(const char* name, int32_t flags) {
  static const char* const modes[2][3] = {{"rb", "wb", "ab"}, {"r", "w", "a"}};  // no text mode here
  const int kind = flags & 3;
  if (kind == 3 || name == nullptr) return nullptr;
  const node_string host = host_path(name);
  std::FILE* stream = std::fopen(host.c_str(), modes[(flags & 4) ? 1 : 0][kind]);
  if (stream != nullptr && kind != 0) forget_host_folder_of(host.c_str());
  return stream;
}

void stdio_close(std::FILE* stream) {
  if (stream != nullptr) std::fclose(stream);
}

int32_t stdio_read(std::FILE* stream, void* buffer, int32_t count) {
  if (stream == nullptr || count <= 0) return 0;
  return static_cast<int32_t>(std::fread(buffer, 1, static_cast<size_t>(count), stream));
}

int32_t stdio_write(std::FILE* stream, const void* buffer, int32_t count) {
  if (stream == nullptr || count <= 0) return 0;
  return static_cast<int32_t>(std::fwrite(buffer, 1, static_cast<size_t>(count), stream));
}

int32_t stdio_seek(std::FILE* stream, int32_t offset, int32_t mode) {
  if (stream == nullptr) return -1;
  const int whence = mode == 0 ? SEEK_CUR : mode == 2 ? SEEK_END : SEEK_SET;
  return std::fseek(stream, offset, whence);
}

int32_t stdio_size(std::FILE* stream) {
  struct stat st {};
  if (stream == nullptr || ::fstat(fileno(stream), &st) != 0 || st.st_size > INT32_MAX) return -1;
  return static_cast<int32_t>(st.st_size);
}

}  // namespace zv
