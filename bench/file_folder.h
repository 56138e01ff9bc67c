#pragma once
// A folder of the files a benchmark writes for the engine to read (AI and entity files), removed
// with it; engine() is its root in the engine's form, for the file manager's root name.

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace zv::bench {

class file_folder {
public:
  explicit file_folder(const std::string& tag)
      : root(std::filesystem::temp_directory_path() / ("zv_bench_" + tag + "_" + std::to_string(getpid()))) {}
  ~file_folder() { std::filesystem::remove_all(root); }
  file_folder(const file_folder&) = delete;
  file_folder& operator=(const file_folder&) = delete;
  void write(const std::string& relative, const std::string& bytes) const {
    const std::filesystem::path path = root / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
  }
  std::string engine() const { return root.string() + "\\"; }

  std::filesystem::path root;
};

}  // namespace zv::bench
