// glider_rider_maker DATA_FOLDER: writes the sample game's glider-riding character (his files beside
// the hero's figure), his glider and his bladewing below the game's data folder.
#include <cstdio>

#include "tools/anmx/glider_rider.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: glider_rider_maker DATA_FOLDER\n");
    return 2;
  }
  if (!zv::tools::glider_rider::write_all(argv[1])) {
    std::fprintf(stderr, "glider_rider_maker: cannot write below %s\n", argv[1]);
    return 1;
  }
  return 0;
}
