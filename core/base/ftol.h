#pragma once
// Float to integer, the one way the engine does it. Every conversion of a float to an integer in
// engine code goes through ftol_truncate (a bare static_cast is undefined for NaN and for values
// outside the integer's range, and the sanitized build traps on it).
//
// The rule: truncation toward zero, whatever rounding mode the floating-point unit is in. The
// integer is the low 32 bits of the 64-bit conversion, so values past the 32-bit range wrap
// (3e9 gives -1294967296); NaN and values past the 64-bit range give the 64-bit "indefinite"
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
