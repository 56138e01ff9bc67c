/*
 * Packs a list of files into one package: a header of three counts, the directories with their
 * file indices, the file table, then the data joined end to end. From a list, pkg_refusal checks
 * first, pkg_layout_of groups and places the files, and pkg_bytes writes the result. The layout
 * form of pkg_bytes does no checking of its own, so a caller can alter a layout before writing it.
 * A host folder can supply the list through pkg_files_of_folder.
 */
#include "tools/pkg/pkg_writer.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <utility>

namespace zv::tools {
namespace {

constexpr size_t dir_field = 64;
constexpr size_t file_field = 40;

// Lowest byte first on any host: 0x0102 becomes 02 01 00 00.
void put_u32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

// Appends exactly field bytes, cutting a long name and filling a short one with zeros, so the
// records after it keep their places.
void put_name(std::string& out, const std::string& name, size_t field) {
  const size_t n = name.size() < field ? name.size() : field;
  out.append(name, 0, n);
  out.append(field - n, '\0');
}

// What the engine would not take in a name or directory text, or "".
std::string name_fault(const std::string& text, size_t field, const char* what) {
  // A text as long as its field is refused too, which leaves room for a closing zero: 39
  // characters fit in 40 bytes.
  if (text.size() >= field) {
    return std::string(what) + " '" + text + "' is longer than " + std::to_string(field - 1) + " characters";
  }
  for (char c : text) {
    if (c == '\0') return std::string(what) + " holds a zero byte";
    if (c >= 'a' && c <= 'z') return std::string(what) + " '" + text + "' is not upper case";
    if (c == '/') return std::string(what) + " '" + text + "' holds a '/' (folders end in '\\')";
  }
  return {};
}

}  // namespace

// Returns the first fault in list order, or an empty text if the list can be packed.
std::string pkg_refusal(const std::vector<pkg_file>& files) {
  std::set<std::pair<std::string, std::string>> seen;
  uint64_t total = 0;
  for (const pkg_file& f : files) {
    if (f.name.empty()) return "a file without a name in '" + f.directory + "'";
    std::string fault = name_fault(f.name, file_field, "file name");
    if (fault.empty()) fault = name_fault(f.directory, dir_field, "directory");
    if (!fault.empty()) return fault;
    if (!f.directory.empty() && f.directory.back() != '\\') {
      return "directory '" + f.directory + "' does not end in '\\'";
    }
    // Directory and name are compared as a pair, so the same name may appear in two directories.
    if (!seen.emplace(f.directory, f.name).second) return "'" + f.directory + f.name + "' is listed twice";
    total += f.bytes.size();
  }
  // The sum has 64 bits and cannot wrap here as a 32-bit one could; the limit keeps sizes and
  // offsets within their 32-bit fields.
  if (total > 0x7fffffffu) return "more than 2 GB of data";
  return {};
}

pkg_layout pkg_layout_of(const std::vector<pkg_file>& files) {
  pkg_layout layout;
  for (const pkg_file& f : files) {
    pkg_layout::directory* dir = nullptr;
    for (auto& d : layout.directories) {
      if (d.name == f.directory) dir = &d;
    }
    if (dir == nullptr) {
      layout.directories.push_back({f.directory, {}});
      // Taken after the push, which may move the directories already stored.
      dir = &layout.directories.back();
    }
    // Index and offset are the sizes before this file is added, so both must be read before the
    // appends. Files of 10 and 5 bytes get offsets 0 and 10, counted from the start of the data.
    dir->indices.push_back(static_cast<uint32_t>(layout.files.size()));
    layout.files.push_back({f.name, static_cast<uint32_t>(f.bytes.size()), static_cast<uint32_t>(layout.data.size())});
    layout.data += f.bytes;
  }
  return layout;
}

std::string pkg_bytes(const pkg_layout& layout) {
  std::string out;
  put_u32(out, static_cast<uint32_t>(layout.directories.size()));
  put_u32(out, static_cast<uint32_t>(layout.files.size()));
  put_u32(out, static_cast<uint32_t>(layout.data.size()));
  for (const auto& d : layout.directories) {
    put_name(out, d.name, dir_field);
    put_u32(out, static_cast<uint32_t>(d.indices.size()));
    for (uint32_t i : d.indices) put_u32(out, i);
  }
  for (const auto& f : layout.files) {
    put_name(out, f.name, file_field);
    put_u32(out, f.size);
    put_u32(out, f.offset);
  }
  out += layout.data;
  return out;
}

std::optional<std::string> pkg_bytes(const std::vector<pkg_file>& files, std::string* why) {
  std::string refusal = pkg_refusal(files);
  if (!refusal.empty()) {
    if (why != nullptr) *why = refusal;
    return std::nullopt;
  }
  return pkg_bytes(pkg_layout_of(files));
}

void patch_u32(std::string& bytes, size_t offset, uint32_t value) {
  // Writing past the end lengthens the bytes with zeros first.
  if (bytes.size() < offset + 4) bytes.resize(offset + 4, '\0');
  for (int i = 0; i < 4; ++i) bytes[offset + static_cast<size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xff);
}

bool write_bytes(const std::string& host_path, const std::string& bytes) {
  std::FILE* f = std::fopen(host_path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // The file is closed even after a short write, and a failing close counts as failure because
  // buffered bytes may be written only then.
  return std::fclose(f) == 0 && ok;
}

bool write_pkg(const std::string& host_path, const std::vector<pkg_file>& files, std::string* why) {
  std::optional<std::string> bytes = pkg_bytes(files, why);
  if (!bytes) return false;
  if (!write_bytes(host_path, *bytes)) {
    if (why != nullptr) *why = "cannot write " + host_path;
    return false;
  }
  return true;
}

bool pkg_files_of_folder(const std::string& host_folder, std::vector<pkg_file>& files, std::string& why) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (!fs::is_directory(host_folder, ec)) {
    why = "not a folder: " + host_folder;
    return false;
  }
  std::vector<fs::path> paths;
  for (fs::recursive_directory_iterator it(host_folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_regular_file(ec)) paths.push_back(it->path().lexically_relative(host_folder));
  }
  if (ec) {
    why = "cannot read " + host_folder + ": " + ec.message();
    return false;
  }
  // Directory iteration has no fixed order; sorting makes the package order repeatable.
  std::sort(paths.begin(), paths.end());
  auto upper = [](std::string s) {
    for (char& c : s) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return s;
  };
  files.clear();
  for (const fs::path& relative : paths) {
    pkg_file f;
    // "a/b/c.txt" becomes directory "A\B\" and name "C.TXT"; a file directly in the folder gets an
    // empty directory.
    for (const fs::path& part : relative.parent_path()) f.directory += upper(part.string()) + "\\";
    f.name = upper(relative.filename().string());
    std::ifstream in(fs::path(host_folder) / relative, std::ios::binary);
    if (!in) {
      why = "cannot read " + (fs::path(host_folder) / relative).string();
      return false;
    }
    f.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    files.push_back(std::move(f));
  }
  return true;
}

}  // namespace zv::tools
