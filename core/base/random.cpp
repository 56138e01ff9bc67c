#include "core/base/random.h"

namespace zv {

namespace {
uint32_t g_state = 1;  // the C run time's state before any seeding
}

void zv_srand(uint32_t seed) { g_state = seed; }

int zv_rand() {
  return zv_rand_step(g_state);
}

}  // namespace zv
