#pragma once
// Writer of ".pkg" package files, byte for byte as the engine reads them (core/files/package.h):
// header (directory count, file count, data size), each directory record (name[64], count) with its
// index list, the file records (name[40], size, offset), then the data area; integers 32-bit
// little-endian. A layout is written as it stands, so a test can also describe a broken package;
// names longer than their field are cut to it (a name that fills its field has no zero).

#include <cstdint>
#include <string>
#include <vector>

namespace zv::tools {

// One file to pack: directory as the engine asks for it ("TEXTURES\"), name with extension.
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

// Directories in order of first appearance, each listing its files; data packed in file order.
pkg_layout pkg_layout_of(const std::vector<pkg_file>& files);
// The package file's bytes for a layout.
std::string pkg_bytes(const pkg_layout& layout);
std::string pkg_bytes(const std::vector<pkg_file>& files);
// Overwrites the 32-bit little-endian word at offset (the string grows when needed).
void patch_u32(std::string& bytes, size_t offset, uint32_t value);
// Writes bytes to a host path; false when the file cannot be written.
bool write_bytes(const std::string& host_path, const std::string& bytes);
bool write_pkg(const std::string& host_path, const std::vector<pkg_file>& files);

}  // namespace zv::tools
