#pragma once
// matrix3x3: nine floats, three rows of three; the rotation part of a po taken out or put in whole.

namespace zv {

struct matrix3x3 {
  float m[9];
};

// Determinant of nine consecutive floats read as a 3x3 matrix row by row.
inline float matrix3x3_determinant(const float* m) {
  return m[0] * m[4] * m[8] + m[1] * m[5] * m[6] + m[2] * m[3] * m[7] - m[2] * m[4] * m[6] - m[0] * m[5] * m[7] -
         m[1] * m[3] * m[8];
}
inline float matrix3x3_determinant(const matrix3x3& r) { return matrix3x3_determinant(r.m); }

}  // namespace zv
