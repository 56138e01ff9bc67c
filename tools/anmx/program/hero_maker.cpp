// hero_maker DATA_FOLDER [COSTUME]: writes the sample game's hero (his conglomerate, extension file,
// animation table, AI file, skinned mesh and clips, and the entities his goal makes for itself)
// below the game's data folder; with a costume's name ("zelvywrestle"), that costume's character
// files and clips alone.
#include <cstdio>
#include <cstring>

#include "tools/anmx/hero.h"

int main(int argc, char** argv) {
  namespace hero = zv::tools::hero;
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: hero_maker DATA_FOLDER [COSTUME]\n");
    return 2;
  }
  if (argc == 3) {
    if (std::strcmp(argv[2], hero::wrestler_costume.name) != 0) {
      std::fprintf(stderr, "hero_maker: no costume named %s\n", argv[2]);
      return 2;
    }
    if (!hero::write_costume(argv[1], hero::wrestler_costume)) {
      std::fprintf(stderr, "hero_maker: cannot write below %s\n", argv[1]);
      return 1;
    }
    return 0;
  }
  if (!hero::write_all(argv[1])) {
    std::fprintf(stderr, "hero_maker: cannot write below %s\n", argv[1]);
    return 1;
  }
  return 0;
}
