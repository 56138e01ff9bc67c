#pragma once
// The whole of a program `NAME DATA_FOLDER` that writes one character's files below the game's data
// folder: 2 on a wrong command line, 1 when a file cannot be written, 0 when all are.

#include <cstdio>
#include <string>

namespace zv::tools {

inline int maker_main(int argc, char** argv, const char* name, bool (*write_all)(const std::string& data_folder)) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DATA_FOLDER\n", name);
    return 2;
  }
  if (!write_all(argv[1])) {
    std::fprintf(stderr, "%s: cannot write below %s\n", name, argv[1]);
    return 1;
  }
  return 0;
}

}  // namespace zv::tools
