#pragma once
// Float to integer, the one way the engine does it: truncation toward zero, whatever rounding mode
// the floating-point unit is in. The integer is the low 32 bits of the 64-bit conversion, so values
// past the 32-bit range wrap; NaN and values past the 64-bit range give the 64-bit "indefinite"
// integer (only the sign bit set), whose low 32 bits are 0.

#include <cstdint>

namespace zv {

inline int32_t ftol_truncate(float f) {
  // 2^63 as a float; the conversion below is defined only inside (-2^63, 2^63).
  constexpr float limit = 9223372036854775808.0f;
  if (!(f > -limit && f < limit)) return 0;
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(f))));
}

}  // namespace zv
