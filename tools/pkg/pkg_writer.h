#pragma once
// Writer of ".pkg" package files, byte for byte as the engine reads them (core/files/package.h):
// header (directory count, file count, data size), each directory record (name[64], count) with its
// index list, the file records (name[40], size, offset), then the data area; integers 32-bit
// little-endian.
//
// Two levels. pkg_bytes(files) is the writer of real packages: it refuses files that the engine
// would refuse or never find (see pkg_refusal). pkg_layout / pkg_bytes(layout) write a layout as it
// stands, so a test can also describe a broken package: a name that fills its field is written
// without its zero, a longer one is cut to the field.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zv::tools {

// One file to pack: directory as the engine asks for it ("TEXTURES\", or "" for the top), name with
// extension ("WALL.TGA").
struct pkg_file {
  std::string directory;
  std::string name;
  std::string bytes;
};

struct pkg_layout {
  struct directory {
    std::string name;
    std::vector<uint32_t> indices;  // into files
  };
  struct file {
    std::string name;
    uint32_t size = 0;
    uint32_t offset = 0;  // from the start of the data area
  };
  std::vector<directory> directories;
  std::vector<file> files;
  std::string data;
};

// Why files cannot make a package that reads back name for name, or "" when they can. Refused: a
// file name of 40 characters or more, or a directory of 64 or more (no room for the zero); a zero
// byte, a lower-case letter or a "/" in either (the engine asks in upper case with "\" folders);
// a directory that does not end in "\"; an empty file name; a name listed twice in one directory
// (only the first would ever be found); more than 2 GB in all.
std::string pkg_refusal(const std::vector<pkg_file>& files);

// Directories in order of first appearance, each listing its files; data packed in file order.
// Names are taken as given (no checks).
pkg_layout pkg_layout_of(const std::vector<pkg_file>& files);
// The package file's bytes for a layout, as it stands.
std::string pkg_bytes(const pkg_layout& layout);
// The package of files; nothing (and the reason in *why when given) when pkg_refusal refuses them.
std::optional<std::string> pkg_bytes(const std::vector<pkg_file>& files, std::string* why = nullptr);
// Overwrites the 32-bit little-endian word at offset (the string grows when needed).
void patch_u32(std::string& bytes, size_t offset, uint32_t value);
// Writes bytes to a host path; false when the file cannot be written.
bool write_bytes(const std::string& host_path, const std::string& bytes);
// The package of files written to a host path; false when refused (reason in *why) or not written.
bool write_pkg(const std::string& host_path, const std::vector<pkg_file>& files, std::string* why = nullptr);

// The files of a host folder as a package holds them: every regular file below it, in byte order of
// its path; folders become "\"-terminated directories, and names and folders are upper-cased (the
// engine matches disk names ignoring case). False, with the reason in why, when the folder cannot
// be read.
bool pkg_files_of_folder(const std::string& host_folder, std::vector<pkg_file>& files, std::string& why);

}  // namespace zv::tools
