// stash_fixtures: writes the stash loader's fixture files.
//   stash_fixtures FOLDER
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "tools/stash/stash_writer.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: stash_fixtures FOLDER\n");
    return 2;
  }
  for (const auto& [relative, bytes] : zv::tools::stash_fixture_files()) {
    const std::filesystem::path path = std::filesystem::path(argv[1]) / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
      std::fprintf(stderr, "stash_fixtures: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
