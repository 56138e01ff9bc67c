// moltar_maker DATA_FOLDER: writes the pit room's moltar (the walker's figure with a table, clips,
// hit points and sound groups of its own) and its machete below the game's data folder.
#include "tools/anmx/moltar_walker.h"
#include "tools/anmx/program/maker_main.h"

int main(int argc, char** argv) {
  return zv::tools::maker_main(argc, argv, "moltar_maker", zv::tools::moltar_walker::write_all);
}
