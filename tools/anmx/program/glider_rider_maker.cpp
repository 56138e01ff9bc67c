// glider_rider_maker DATA_FOLDER: writes the sample game's glider-riding character (his files beside
// the hero's figure), his glider and his bladewing below the game's data folder.
#include "tools/anmx/glider_rider.h"
#include "tools/anmx/program/maker_main.h"

int main(int argc, char** argv) {
  return zv::tools::maker_main(argc, argv, "glider_rider_maker", zv::tools::glider_rider::write_all);
}
