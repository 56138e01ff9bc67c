#include "core/base/random.h"

namespace zv {

namespace {
uint32_t g_state = 1;  // the C run time's state before any seeding
}

void zv_srand(uint32_t seed) { g_state = seed; }

int zv_rand() {
  g_state = g_state * 214013u + 2531011u;
  return static_cast<int>((g_state >> 16) & 0x7fffu);
}

}  // namespace zv
