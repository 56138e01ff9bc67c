#pragma once
// The program-wide random generator, with the C run time's contract: zv_rand() answers 0..32767 and
// the engine's formulas divide by ZV_RAND_MAX. It is the classic linear congruential generator
// (state * 214013 + 2531011, bits 16..30) of the Windows C run time, so a seed gives the same
// sequence there and here. Nothing in the engine calls the C library's rand(). Main thread only.

#include <cstdint>

namespace zv {

constexpr int ZV_RAND_MAX = 32767;

void zv_srand(uint32_t seed);
int zv_rand();
// One step of the same generator over a state of the caller's own: for draws that only shape a
// container (the renderer's name banks), which must not move the program's sequence, or a demo
// would replay differently after other loads.
inline int zv_rand_step(uint32_t& state) {
  state = state * 214013u + 2531011u;
  return static_cast<int>((state >> 16) & 0x7fffu);
}
// Uniform in [0, 1]: zv_rand() / 32767.
inline float zv_rand_unit() { return static_cast<float>(zv_rand()) / static_cast<float>(ZV_RAND_MAX); }
// Uniform in [-1, 1], the variance factor of random times.
inline float zv_rand_signed() { return zv_rand_unit() * 2.0f - 1.0f; }

}  // namespace zv
