// The program entry: runs the start-up steps that exist so far and exits.
#include "core/random.h"

#include <ctime>

int main(int argc, char** argv) {
  (void)argc;
  (void)argv;
  zv::zv_srand(static_cast<uint32_t>(std::time(nullptr)));
  return 0;
}
