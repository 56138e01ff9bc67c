// walker_maker DATA_FOLDER: writes the sample character WALKER (its char file, extension file,
// animation table, skinned mesh, clips and lip-sync line) below the game's data folder, and the
// yard's web foes and the robot yard's animal built on it.
// walker_maker DATA_FOLDER origin: writes only the story level's enemy body on WALKER.
#include <cstdio>
#include <cstring>

#include "tools/anmx/walker.h"
#include "tools/anmx/web_foes.h"
#include "tools/anmx/yard_animal.h"

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[2], "origin") == 0) {
    if (zv::tools::walker::write_origin_soldier(argv[1])) return 0;
    std::fprintf(stderr, "walker_maker: cannot write below %s\n", argv[1]);
    return 1;
  }
  if (argc != 2) {
    std::fprintf(stderr, "usage: walker_maker DATA_FOLDER [origin]\n");
    return 2;
  }
  if (!zv::tools::walker::write_all(argv[1]) || !zv::tools::walker::write_web_foes(argv[1]) ||
      !zv::tools::walker::write_yard_animal(argv[1])) {
    std::fprintf(stderr, "walker_maker: cannot write below %s\n", argv[1]);
    return 1;
  }
  return 0;
}
