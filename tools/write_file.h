#pragma once
// How every data-authoring tool writes its output: each file whole, in binary, the caller's folders
// already made. A file that cannot be written whole is reported, never taken for written.

#include <fstream>
#include <string>

namespace zv::tools {

// Writes bytes as the file path (created or truncated); false when any of it fails to reach the file.
inline bool write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out.flush());
}

}  // namespace zv::tools
