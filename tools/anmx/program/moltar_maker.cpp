// moltar_maker DATA_FOLDER: writes the pit room's moltar (the walker's figure with a table, clips,
// hit points and sound groups of its own) and its machete below the game's data folder.
#include <cstdio>

#include "tools/anmx/moltar_walker.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: moltar_maker DATA_FOLDER\n");
    return 2;
  }
  if (!zv::tools::moltar_walker::write_all(argv[1])) {
    std::fprintf(stderr, "moltar_maker: cannot write below %s\n", argv[1]);
    return 1;
  }
  return 0;
}
