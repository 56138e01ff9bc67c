#pragma once
// clamped_int: a bounded counter (hit points and the like). After every setter min <= value <= max,
// except that with min > max the lower bound wins.

#include <cstdint>

namespace zv {

struct clamped_int {
  int32_t value = 0;
  int32_t min = 0;
  int32_t max = 0;

  // value = v, then the upper bound, then the lower bound.
  void set(const int& v) {
    value = v;
    clamp();
  }
  // max = v; a v below min swaps the roles (max = old min, min = v); then value is clamped.
  void set_max(const int& v) {
    max = v;
    if (v < min) {
      max = min;
      min = v;
    }
    clamp();
  }

private:
  void clamp() {
    if (value > max) value = max;
    if (value < min) value = min;
  }
};

}  // namespace zv
