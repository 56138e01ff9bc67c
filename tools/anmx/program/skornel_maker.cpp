// skornel_maker DATA_FOLDER: writes the sample game's skornel (its figure, table and clips) and its
// feather missile below the game's data folder.
#include "tools/anmx/skornel_figure.h"
#include "tools/anmx/program/maker_main.h"

int main(int argc, char** argv) {
  return zv::tools::maker_main(argc, argv, "skornel_maker", zv::tools::skornel_figure::write_all);
}
