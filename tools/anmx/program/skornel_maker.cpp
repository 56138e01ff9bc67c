// skornel_maker DATA_FOLDER: writes the sample game's skornel (its figure, table and clips) and its
// feather missile below the game's data folder.
#include <cstdio>

#include "tools/anmx/skornel_figure.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: skornel_maker DATA_FOLDER\n");
    return 2;
  }
  if (!zv::tools::skornel_figure::write_all(argv[1])) {
    std::fprintf(stderr, "skornel_maker: cannot write below %s\n", argv[1]);
    return 1;
  }
  return 0;
}
