#include "core/files/host_path.h"

#include <dirent.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/base/error_report.h"

namespace zv {
namespace {

char fold(char c) {
  const auto u = static_cast<unsigned char>(c);
  return (u >= 'a' && u <= 'z') ? static_cast<char>(u - 'a' + 'A') : c;
}

std::string folded(const std::string& s) {
  std::string out(s);
  for (char& c : out) c = fold(c);
  return out;
}

// One folder's entries: exact names, and the first name (byte order) of each case-folded name.
struct folder_listing {
  struct timespec mtime {};
  // A change made in the same clock tick as the folder's last one keeps its time stamp, so a
  // listing read within a second of that stamp may miss it (it is "racy") and is read again on a
  // miss.
  bool racy = false;
  ino_t inode = 0;
  dev_t device = 0;
  std::vector<std::string> names;  // sorted
  std::unordered_map<std::string, std::string> by_folded;
};

std::unordered_map<std::string, folder_listing>& listings() {
  static std::unordered_map<std::string, folder_listing> cache;
  return cache;
}

bool same_stamp(const folder_listing& l, const struct stat& st) {
  return l.inode == st.st_ino && l.device == st.st_dev && l.mtime.tv_sec == st.st_mtim.tv_sec &&
         l.mtime.tv_nsec == st.st_mtim.tv_nsec;
}

// The listing of a host folder ("" is the working folder), read again when the folder changed or
// when fresh is asked for. Null when it is not a readable folder.
const folder_listing* listing_of(const std::string& folder, bool fresh) {
  const std::string where = folder.empty() ? "." : folder;
  struct stat st {};
  if (::stat(where.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    listings().erase(folder);
    return nullptr;
  }
  auto it = listings().find(folder);
  if (!fresh && it != listings().end() && same_stamp(it->second, st)) return &it->second;

  DIR* dir = ::opendir(where.c_str());
  if (dir == nullptr) return nullptr;
  folder_listing l;
  l.mtime = st.st_mtim;
  l.inode = st.st_ino;
  l.device = st.st_dev;
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
  l.racy = now.tv_sec - st.st_mtim.tv_sec <= 1;
  while (const dirent* e = ::readdir(dir)) {
    const std::string n = e->d_name;
    if (n != "." && n != "..") l.names.push_back(n);
  }
  ::closedir(dir);
  std::sort(l.names.begin(), l.names.end());
  for (const std::string& n : l.names) l.by_folded.emplace(folded(n), n);  // first one stays
  return &(listings()[folder] = std::move(l));
}

// The real name of component in folder: exact first, then ignoring case; empty when none.
std::string match_in(const std::string& folder, const std::string& component) {
  const std::string key = folded(component);
  for (bool fresh : {false, true}) {
    const folder_listing* l = listing_of(folder, fresh);
    if (l == nullptr) return {};
    if (std::binary_search(l->names.begin(), l->names.end(), component)) return component;
    auto it = l->by_folded.find(key);
    if (it != l->by_folded.end()) return it->second;
    if (!l->racy || fresh) break;
  }
  return {};
}

[[noreturn]] void refuse(const char* path, const char* file, const char* why) {
  fatal_errorf("Refused path '%s' for file '%s': %s", path, file ? file : "", why);
}

}  // namespace

std::string host_path(const char* engine_path) {
  std::string path = engine_path ? engine_path : "";
  std::replace(path.begin(), path.end(), '\\', '/');
  if (path.empty()) return path;

  // The common case: the path exists exactly as written.
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) return path;

  std::string out;
  size_t pos = 0;
  if (path[0] == '/') {
    out = "/";
    pos = 1;
  }
  bool matching = true;
  while (pos <= path.size()) {
    size_t end = path.find('/', pos);
    if (end == std::string::npos) end = path.size();
    std::string component = path.substr(pos, end - pos);
    const bool last = end == path.size();
    if (!component.empty()) {
      if (matching && component != "." && component != "..") {
        const std::string folder = out.empty() ? std::string() : out;
        std::string real = match_in(folder, component);
        if (real.empty()) {
          matching = false;  // the rest cannot exist: keep it as written
        } else {
          component = real;
        }
      }
      out += component;
      if (!last) out += '/';
    } else if (!last && !out.empty() && out.back() != '/') {
      out += '/';
    }
    pos = end + 1;
  }
  return out;
}

void forget_host_folders() { listings().clear(); }

void forget_host_folder_of(const std::string& host_file) {
  const size_t slash = host_file.rfind('/');
  if (slash == std::string::npos) {
    listings().erase(std::string());
  } else {
    listings().erase(host_file.substr(0, slash + 1));
  }
}

std::string confined_data_path(const char* path, const char* file) {
  const char* p = path ? path : "";
  if (p[0] == '/') refuse(p, file, "absolute path");
  if (std::strchr(p, '/') != nullptr) refuse(p, file, "'/' inside a name");
  std::string out;
  for (const char* c = p; *c != '\0';) {
    const char* end = std::strchr(c, '\\');
    const size_t n = end ? static_cast<size_t>(end - c) : std::strlen(c);
    if (n == 2 && c[0] == '.' && c[1] == '.') refuse(p, file, "'..' in the path");
    if (n > 0) {
      out.append(c, n);
      if (end != nullptr) out += '\\';
    }
    if (end == nullptr) break;
    c = end + 1;
  }
  if (out.size() >= 2 && out[1] == ':') refuse(p, file, "absolute path");
  return out;
}

}  // namespace zv
