#include "core/files/host_path.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "core/base/error_report.h"

namespace zv {
namespace {

struct text_hash {
  size_t operator()(const node_string& s) const { return std::hash<std::string_view>{}(s); }
};

char fold(char c) {
  const auto u = static_cast<unsigned char>(c);
  return (u >= 'a' && u <= 'z') ? static_cast<char>(u - 'a' + 'A') : c;
}

node_string folded(std::string_view s) {
  node_string out(s);
  for (char& c : out) c = fold(c);
  return out;
}

node_string slashes(const char* engine_path) {
  node_string path = engine_path ? engine_path : "";
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

// One folder's entries: exact names, and the first name (byte order) of each case-folded name.
struct folder_listing {
  ino_t inode = 0;
  dev_t device = 0;
  struct timespec mtime {};
  time_t read_at = 0;  // clock seconds when the listing was read
  uint64_t look = 0;   // the look in which the stamp was last read (0: none)
  node_vector<node_string> names;  // sorted
  node_unordered_map<node_string, node_string, text_hash> by_folded;
};

node_unordered_map<node_string, folder_listing, text_hash>& listings() {
  static node_unordered_map<node_string, folder_listing, text_hash> cache;
  return cache;
}

uint64_t forget_count = 1;
uint64_t folder_reads = 0;

// The look in progress (0 outside any) and how deep looks are nested.
uint64_t current_look = 0;
uint64_t looks_begun = 0;
int look_depth = 0;

time_t clock_seconds() {
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
  return now.tv_sec;
}

bool same_stamp(const folder_listing& l, const struct stat& st) {
  return l.inode == st.st_ino && l.device == st.st_dev && l.mtime.tv_sec == st.st_mtim.tv_sec &&
         l.mtime.tv_nsec == st.st_mtim.tv_nsec;
}

// Whether an unchanged stamp proves the listing current. A change keeps the stamp only when it
// falls in the stamp's own clock tick: a listing read well after that tick saw it, and while the
// stamp still lies ahead of the clock every change gets an earlier stamp.
bool proves_current(const folder_listing& l) {
  const time_t stamp = l.mtime.tv_sec;
  return l.read_at > stamp + 1 || clock_seconds() < stamp - 1;
}

// How far a cached listing is believed.
enum class trust {
  cached,     // as cached, when there is one: the caller checks the answer itself
  stamped,    // while the folder's stamp is unchanged
  read_again  // read the folder now
};

// The listing of a host folder ("" is the working folder; others end in "/"). Null when it is not
// a readable folder. unproven tells that the listing may be older than the folder.
const folder_listing* listing_of(const node_string& folder, trust level, bool& unproven) {
  auto it = listings().find(folder);
  if (level != trust::read_again && current_look != 0 && it != listings().end() && it->second.look == current_look) {
    unproven = !proves_current(it->second);  // its stamp was read in this look already
    return &it->second;
  }
  if (level == trust::cached && it != listings().end()) {
    unproven = true;
    return &it->second;
  }
  const char* where = folder.empty() ? "." : folder.c_str();
  struct stat st {};
  if (::stat(where, &st) != 0 || !S_ISDIR(st.st_mode)) {
    if (it != listings().end()) listings().erase(it);
    return nullptr;
  }
  if (level != trust::read_again && it != listings().end() && same_stamp(it->second, st)) {
    it->second.look = current_look;
    unproven = !proves_current(it->second);
    return &it->second;
  }
  DIR* dir = ::opendir(where);
  if (dir == nullptr) return nullptr;
  ++folder_reads;
  folder_listing l;
  l.inode = st.st_ino;
  l.device = st.st_dev;
  l.mtime = st.st_mtim;
  l.read_at = clock_seconds();
  l.look = current_look;
  while (const dirent* e = ::readdir(dir)) {
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) l.names.emplace_back(e->d_name);
  }
  ::closedir(dir);
  std::sort(l.names.begin(), l.names.end());
  for (const node_string& n : l.names) l.by_folded.emplace(folded(n), n);  // the first one stays
  unproven = false;  // just read
  return &(listings()[folder] = std::move(l));
}

// The real name of component in folder: exact first, then ignoring case; empty when none. Starting
// from a cached listing, a miss looks again under the folder's stamp, and reads the folder again
// when the stamp cannot prove the listing current.
node_string match_in(const node_string& folder, std::string_view component, trust first) {
  const node_string exact(component);
  const node_string key = folded(component);
  for (trust level = first;; level = static_cast<trust>(static_cast<int>(level) + 1)) {
    bool unproven = false;
    const folder_listing* l = listing_of(folder, level, unproven);
    if (l == nullptr) return {};
    if (std::binary_search(l->names.begin(), l->names.end(), exact)) return exact;
    auto it = l->by_folded.find(key);
    if (it != l->by_folded.end()) return it->second;
    if (!unproven || level == trust::read_again) return {};
  }
}

// Matches each component of path (host form, "/"-separated, no leading "/") below folder, which
// is "" or ends in "/". Unmatched components and everything after the first are kept as written
// when keep_unmatched, else the result is empty.
node_string match_components(node_string folder, const node_string& path, bool keep_unmatched, trust first) {
  node_string out;
  size_t pos = 0;
  bool matching = true;
  while (pos <= path.size()) {
    size_t end = path.find('/', pos);
    if (end == node_string::npos) end = path.size();
    std::string_view component(path.data() + pos, end - pos);
    const bool last = end == path.size();
    if (!component.empty()) {
      node_string real(component);
      if (matching && component != "." && component != "..") {
        real = match_in(folder, component, first);
        if (real.empty()) {
          if (!keep_unmatched) return {};
          matching = false;  // the rest cannot exist: keep it as written
          real = component;
        }
      }
      out += real;
      folder += real;
      if (!last) {
        out += '/';
        folder += '/';
      }
    } else if (!last && !out.empty() && out.back() != '/') {
      out += '/';
      folder += '/';
    }
    pos = end + 1;
  }
  return out;
}

// openat2 with RESOLVE_BENEATH: refuses in the kernel whatever leaves the folder. Missing on old
// kernels and in some sandboxes; then every open is checked by its real path instead.
bool beneath_available = true;

int open_beneath(int folder, const char* path, int oflags) {
  struct open_how how {};
  how.flags = static_cast<uint64_t>(oflags);
  how.mode = (oflags & O_CREAT) ? 0666 : 0;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  const long fd = ::syscall(SYS_openat2, folder, path, &how, sizeof how);
  if (fd < 0 && (errno == ENOSYS || errno == E2BIG)) beneath_available = false;
  return static_cast<int>(fd);
}

// The real path of an open descriptor, or empty.
node_string real_path_of(int fd) {
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char target[PATH_MAX];
  const ssize_t n = ::readlink(link, target, sizeof target - 1);
  if (n <= 0) return {};
  return node_string(target, static_cast<size_t>(n));
}

node_string real_path(const node_string& host) {
  char* real = ::realpath(host.empty() ? "." : host.c_str(), nullptr);
  if (real == nullptr) return {};
  node_string out = real;
  std::free(real);
  return out;
}

// Where a create through path makes its file: the links it names followed (at most 40, as the
// kernel does) to a name that is no link. Empty when the links go round.
node_string creation_target(node_string path) {
  for (int hop = 0; hop < 40; ++hop) {
    char target[PATH_MAX];
    const ssize_t n = ::readlink(path.c_str(), target, sizeof target - 1);
    if (n < 0) return path;
    node_string next(target, static_cast<size_t>(n));
    if (next.empty() || next[0] != '/') next = path.substr(0, path.rfind('/') + 1) + next;
    path = std::move(next);
  }
  return {};
}

bool inside(const node_string& real, const node_string& root) {
  // root ends in "/"; the root itself counts as inside.
  return real.compare(0, root.size(), root) == 0 || real + "/" == root;
}

}  // namespace

node_string host_path(const char* engine_path) {
  node_string path = slashes(engine_path);
  if (path.empty()) return path;

  // The common case: the path exists exactly as written.
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) return path;
  if (path[0] == '/') return "/" + match_components("/", path.substr(1), true, trust::stamped);
  return match_components("", path, true, trust::stamped);
}

uint64_t host_folder_reads() { return folder_reads; }

host_folder_look::host_folder_look() {
  if (look_depth++ == 0) current_look = ++looks_begun;
}

host_folder_look::~host_folder_look() {
  if (--look_depth == 0) current_look = 0;
}

void forget_host_folders() {
  listings().clear();
  ++forget_count;
}

void forget_host_folder_of(const char* host_file) {
  std::string_view file(host_file ? host_file : "");
  const size_t slash = file.rfind('/');
  listings().erase(slash == std::string_view::npos ? node_string() : node_string(file.substr(0, slash + 1)));
}

void refuse_data_path(const char* path, const char* file, const char* why) {
  fatal_errorf("Refused path '%s' for file '%s': %s", path ? path : "", file ? file : "", why);
}

node_string confined_data_path(const char* path, const char* file) {
  const char* p = path ? path : "";
  if (p[0] == '/') refuse_data_path(p, file, "absolute path");
  if (std::strchr(p, '/') != nullptr) refuse_data_path(p, file, "'/' inside a name");
  node_string out;
  for (const char* c = p; *c != '\0';) {
    const char* end = std::strchr(c, '\\');
    const size_t n = end ? static_cast<size_t>(end - c) : std::strlen(c);
    if (n == 2 && c[0] == '.' && c[1] == '.') refuse_data_path(p, file, "'..' in the path");
    if (n > 0) {
      out.append(c, n);
      if (end != nullptr) out += '\\';
    }
    if (end == nullptr) break;
    c = end + 1;
  }
  if (out.size() >= 2 && out[1] == ':') refuse_data_path(p, file, "absolute path");
  return out;
}

// ---- host_root ----

size_t host_root::text_hash::operator()(const node_string& s) const { return std::hash<std::string_view>{}(s); }

host_root::~host_root() { close_folder(); }

void host_root::close_folder() {
  if (folder_ >= 0) ::close(folder_);
  folder_ = -1;
  real_.clear();
  found_case_.clear();
}

void host_root::set(const char* engine_root) {
  close_folder();
  engine_ = engine_root ? engine_root : "";
  engine_name_ = engine_.c_str();
  forget_count_ = 0;
}

bool host_root::ready() {
  if (folder_ >= 0 && forget_count_ == forget_count) return true;
  close_folder();
  forget_count_ = forget_count;
  node_string host = host_path(engine_.c_str());
  if (host.empty()) host = ".";
  const int fd = ::open(host.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  real_ = real_path_of(fd);
  if (real_.empty()) real_ = real_path(host);
  if (real_.empty()) {
    ::close(fd);
    return false;
  }
  if (real_.back() != '/') real_ += '/';
  folder_ = fd;
  return true;
}

int host_root::open(const char* relative, int oflags, const char* file) {
  if (!ready()) return -1;
  if (relative == nullptr || relative[0] == '\\' || relative[0] == '/' || relative[0] == '\0') {
    return -1;  // the root itself, or not below it
  }
  // The host form on the stack: the common open, as written or in a case found before, takes no
  // string from the heap.
  char host[PATH_MAX];
  size_t length = 0;
  for (; relative[length] != '\0'; ++length) {
    if (length + 1 == sizeof host) {
      errno = ENAMETOOLONG;
      return -1;
    }
    host[length] = relative[length] == '\\' ? '/' : relative[length];
  }
  host[length] = '\0';
  // A file about to be created takes the case of what is already there.
  if (oflags & O_CREAT) {
    const node_string real = match_below(node_string(host, length), true, false);
    const int fd = open_below(real.c_str(), oflags, relative, file);
    if (fd >= 0) forget_host_folder_of((real_ + real).c_str());
    return fd;
  }
  if (!found_case_.empty()) {
    auto it = found_case_.find(folded(std::string_view(host, length)));
    if (it != found_case_.end()) {
      const int fd = open_below(it->second.c_str(), oflags, relative, file);
      if (fd >= 0 || (errno != ENOENT && errno != ENOTDIR)) return fd;
      found_case_.erase(it);
    }
  }
  int fd = open_below(host, oflags, relative, file);
  if (fd >= 0 || (errno != ENOENT && errno != ENOTDIR)) return fd;
  const node_string path(host, length);
  // Another case: the listings as cached first (an answer that opens is right; a miss there has
  // been looked at under the folders' stamps already), then, when that answer failed, as they are.
  const node_string cached = match_below(path, false, true);
  if (cached.empty()) {
    errno = ENOENT;
    return -1;
  }
  if (cached != path) {
    fd = open_below(cached.c_str(), oflags, relative, file);
    if (fd >= 0) {
      found_case_[folded(path)] = cached;
      return fd;
    }
    if (errno != ENOENT && errno != ENOTDIR) return -1;
  }
  const node_string real = match_below(path, false, false);
  if (real.empty() || real == cached || real == path) {
    errno = ENOENT;
    return -1;
  }
  fd = open_below(real.c_str(), oflags, relative, file);
  if (fd >= 0) found_case_[folded(path)] = real;
  return fd;
}

node_string host_root::match_below(const node_string& host_relative, bool create, bool cached) {
  return match_components(real_, host_relative, create, cached ? trust::cached : trust::stamped);
}

int host_root::open_below(const char* host_relative, int oflags, const char* relative, const char* file) {
  // Non-blocking, so a FIFO never holds the program; it is refused below with everything that is
  // not a regular file (where the flag means nothing).
  const int flags = oflags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
  int fd = -1;
  if (beneath_available) {
    fd = open_beneath(folder_, host_relative, flags);
    // Refused as leaving the folder: an absolute link may still land inside; the real path tells.
    if (fd < 0 && errno == EXDEV) fd = open_checked(host_relative, flags, relative, file);
  }
  if (!beneath_available) fd = open_checked(host_relative, flags, relative, file);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    errno = EISDIR;
    return -1;
  }
  return fd;
}

int host_root::open_checked(const char* host_relative, int oflags, const char* relative, const char* file) {
  static const char* const outside = "a link leads outside the data folder";
  if (oflags & O_CREAT) {
    // Check where the file would land before it is made.
    const node_string full = real_ + host_relative;
    const size_t slash = full.rfind('/');
    const node_string parent = real_path(full.substr(0, slash));
    if (parent.empty()) return -1;
    if (!inside(parent + "/", real_)) refuse_data_path(relative, file, outside);
    const node_string existing = real_path(full);
    if (!existing.empty() && !inside(existing, real_)) refuse_data_path(relative, file, outside);
    if (existing.empty()) {
      // A link to a name not made yet makes the file where it points, which must be inside too.
      const node_string target = creation_target(full);
      if (target.empty()) return -1;
      const node_string target_folder = real_path(target.substr(0, target.rfind('/')));
      if (target_folder.empty()) return -1;
      if (!inside(target_folder + "/", real_)) refuse_data_path(relative, file, outside);
    }
  }
  const int fd = ::openat(folder_, host_relative, oflags, 0666);
  if (fd < 0) return -1;
  node_string real = real_path_of(fd);
  if (real.empty()) real = real_path(real_ + host_relative);
  if (!inside(real, real_)) {
    ::close(fd);
    refuse_data_path(relative, file, outside);
  }
  return fd;
}

}  // namespace zv
