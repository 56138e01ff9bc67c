/*
 * Compares vectors, float arrays and po matrices within a tolerance, reporting the values that
 * differ, and builds the expected matrices to compare with.
 */
#pragma once
// Comparison helpers shared by the math tests.

#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "core/math/po.h"
#include "core/math/vector3d.h"

namespace zv::test {

// An absolute bound, not a relative one: near 1000 neighbouring floats lie about 6e-5 apart, so
// larger values need a wider tol.
inline constexpr float math_tol = 1e-5f;

inline ::testing::AssertionResult vec_near(const vector3d& a, const vector3d& b, float tol = math_tol) {
  // A NaN component makes its comparison false, so it ends in failure.
  if (std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol && std::fabs(a.z - b.z) <= tol)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") vs (" << b.x << ", " << b.y
                                       << ", " << b.z << ")";
}

// Stops at the first element out of tolerance. The negated test makes NaN fail too, which a plain
// greater-than would let pass.
inline ::testing::AssertionResult elems_near(const float* a, const float* b, int n, float tol = math_tol) {
  for (int i = 0; i < n; ++i)
    if (!(std::fabs(a[i] - b[i]) <= tol))
      return ::testing::AssertionFailure() << "element " << i << ": " << a[i] << " vs " << b[i];
  return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult po_near(const po& a, const std::array<float, 16>& b, float tol = math_tol) {
  return elems_near(a.m, b.data(), 16, tol);
}
inline ::testing::AssertionResult po_near(const po& a, const po& b, float tol = math_tol) {
  return elems_near(a.m, b.m, 16, tol);
}

// Rows as written on paper: three axes and a position.
inline std::array<float, 16> rows(const vector3d& x, const vector3d& y, const vector3d& z, const vector3d& p) {
  return {x.x, x.y, x.z, 0, y.x, y.y, y.z, 0, z.x, z.y, z.z, 0, p.x, p.y, p.z, 1};
}

inline po make_po(const vector3d& x, const vector3d& y, const vector3d& z, const vector3d& p) {
  po r;
  r.from_axes(x, y, z, p);
  return r;
}

// Unlike ==, this tells 0.0 from -0.0 and accepts a NaN with identical bits.
inline bool bitwise_equal(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace zv::test
