#include "tools/pkg/pkg_writer.h"

#include <cstdio>

namespace zv::tools {
namespace {

void put_u32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

void put_name(std::string& out, const std::string& name, size_t field) {
  const size_t n = name.size() < field ? name.size() : field;
  out.append(name, 0, n);
  out.append(field - n, '\0');
}

}  // namespace

pkg_layout pkg_layout_of(const std::vector<pkg_file>& files) {
  pkg_layout layout;
  for (const pkg_file& f : files) {
    pkg_layout::directory* dir = nullptr;
    for (auto& d : layout.directories) {
      if (d.name == f.directory) dir = &d;
    }
    if (dir == nullptr) {
      layout.directories.push_back({f.directory, {}});
      dir = &layout.directories.back();
    }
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
    put_name(out, d.name, 64);
    put_u32(out, static_cast<uint32_t>(d.indices.size()));
    for (uint32_t i : d.indices) put_u32(out, i);
  }
  for (const auto& f : layout.files) {
    put_name(out, f.name, 40);
    put_u32(out, f.size);
    put_u32(out, f.offset);
  }
  out += layout.data;
  return out;
}

std::string pkg_bytes(const std::vector<pkg_file>& files) { return pkg_bytes(pkg_layout_of(files)); }

void patch_u32(std::string& bytes, size_t offset, uint32_t value) {
  if (bytes.size() < offset + 4) bytes.resize(offset + 4, '\0');
  for (int i = 0; i < 4; ++i) bytes[offset + static_cast<size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xff);
}

bool write_bytes(const std::string& host_path, const std::string& bytes) {
  std::FILE* f = std::fopen(host_path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

bool write_pkg(const std::string& host_path, const std::vector<pkg_file>& files) {
  return write_bytes(host_path, pkg_bytes(files));
}

}  // namespace zv::tools
