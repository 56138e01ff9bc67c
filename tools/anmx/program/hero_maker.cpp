// hero_maker DATA_FOLDER: writes the sample game's hero (his conglomerate, extension file, animation
// table, AI file, skinned mesh and clips, and the entities his goal makes for itself) below the
// game's data folder.
#include <cstdio>

#include "tools/anmx/hero.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: hero_maker DATA_FOLDER\n");
    return 2;
  }
  if (!zv::tools::hero::write_all(argv[1])) {
    std::fprintf(stderr, "hero_maker: cannot write below %s\n", argv[1]);
    return 1;
  }
  return 0;
}
