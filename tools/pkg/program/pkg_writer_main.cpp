// pkg_writer: packs a folder into a ".pkg" file the engine reads.
//   pkg_writer FOLDER OUTPUT.pkg
// Every file below FOLDER goes in under its folder path, upper-cased ("Textures/wall.tga" becomes
// WALL.TGA in TEXTURES\); a name the engine could not find is refused and nothing is written.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/pkg/pkg_writer.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: pkg_writer FOLDER OUTPUT.pkg\n");
    return 2;
  }
  std::vector<zv::tools::pkg_file> files;
  std::string why;
  if (!zv::tools::pkg_files_of_folder(argv[1], files, why) || !zv::tools::write_pkg(argv[2], files, &why)) {
    std::fprintf(stderr, "pkg_writer: %s\n", why.c_str());
    return 1;
  }
  std::printf("%s: %zu files\n", argv[2], files.size());
  return 0;
}
