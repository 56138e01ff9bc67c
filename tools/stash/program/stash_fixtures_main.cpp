// stash_fixtures: writes the stash loader's fixture files.
//   stash_fixtures FOLDER
#include <cstdio>
#include <filesystem>

#include "tools/stash/stash_writer.h"
#include "tools/write_file.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: stash_fixtures FOLDER\n");
    return 2;
  }
  for (const auto& [relative, bytes] : zv::tools::stash_fixture_files()) {
    const std::filesystem::path path = std::filesystem::path(argv[1]) / relative;
    // heroes/ZELVY.pcstash needs its folder made first; one that already exists is no error.
    std::filesystem::create_directories(path.parent_path());
    // The first failure ends the run, and files written before it stay in place.
    if (!zv::tools::write_file(path, bytes)) {
      std::fprintf(stderr, "stash_fixtures: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
