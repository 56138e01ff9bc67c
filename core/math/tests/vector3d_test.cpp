/*
 * Pins down the exact behaviour of the vector type, the shared math constants, the float to
 * integer conversion and the two colour types. Vector results are mostly compared within a
 * tolerance, while bitwise or byte comparisons are used where rounding or memory layout is itself
 * the thing promised.
 */
#include "core/math/vector3d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "core/math/color32.h"
#include "core/math/colorf.h"
#include "core/base/ftol.h"
#include "core/testing/math_expect.h"

namespace zv {
namespace {

using test::bitwise_equal;
using test::vec_near;

TEST(Vector3d, normalize_only_above_the_tolerance) {
  struct row {
    const char* name;
    vector3d in;
    vector3d expected;
  };
  // The limit applies to the squared length and lies between the last two rows: 1e-6 squared is
  // 1e-12 and stays, 2e-5 squared is 4e-10 and is scaled to length 1.
  const row cases[] = {
      {"3-4-5", {3, 4, 0}, {0.6f, 0.8f, 0}},
      {"negative axis", {0, 0, -7}, {0, 0, -1}},
      {"zero stays zero", {0, 0, 0}, {0, 0, 0}},
      {"squared length 1e-12 stays", {1e-6f, 0, 0}, {1e-6f, 0, 0}},
      {"squared length 4e-10 is normalised", {2e-5f, 0, 0}, {1, 0, 0}},
  };
  for (const row& c : cases) {
    vector3d v = c.in;
    vector3d& r = v.normalize();
    EXPECT_EQ(&r, &v) << c.name;
    EXPECT_TRUE(vec_near(v, c.expected, 1e-6f)) << c.name;
  }
  // Below the tolerance the vector is not touched at all.
  vector3d tiny(1e-6f, -2e-6f, 3e-6f);
  // The squared length is 1e-12 + 4e-12 + 9e-12 = 1.4e-11, still under the limit.
  const vector3d before = tiny;
  tiny.normalize();
  EXPECT_EQ(std::memcmp(&tiny, &before, sizeof tiny), 0);
}

TEST(Vector3d, arithmetic_and_products) {
  const vector3d a(1, 2, 3), b(4, -5, 6);
  vector3d out;
  EXPECT_TRUE(vec_near(vector3d_add(out, a, b), {5, -3, 9}));
  EXPECT_TRUE(vec_near(vector3d_sub(out, a, b), {-3, 7, -3}));
  EXPECT_TRUE(vec_near(vector3d_scale(out, a, 2), {2, 4, 6}));
  EXPECT_TRUE(vec_near(scale_vector3d(out, -1, a), {-1, -2, -3}));
  EXPECT_FLOAT_EQ(vector3d_dot(a, b), 4 - 10 + 18);
  // a x b = (2*6 - 3*-5, 3*4 - 1*6, 1*-5 - 2*4)
  EXPECT_TRUE(vec_near(vector3d_cross(out, a, b), {27, 6, -13}));
  EXPECT_TRUE(vec_near(vector3d_cross(x_axis, y_axis), z_axis));
  EXPECT_TRUE(vec_near(vector3d_cross(y_axis, z_axis), x_axis));
  EXPECT_TRUE(vec_near(a.negate(out), {-1, -2, -3}));
  EXPECT_FLOAT_EQ(vector3d(2, 3, 6).length2(), 49);
  EXPECT_FLOAT_EQ(vector3d(2, 3, 6).length(), 7);

  // The output may be an input.
  vector3d c = a;
  // All inputs must be read before the output is written. If x = 27 were stored first, y would
  // come out as 3*4 - 27*6 = -150 instead of 6.
  vector3d_cross(c, c, b);
  EXPECT_TRUE(vec_near(c, {27, 6, -13}));

  vector3d d = a;
  d += b;
  EXPECT_TRUE(vec_near(d, {5, -3, 9}));
  d -= b;
  EXPECT_TRUE(vec_near(d, a));
  d *= 3;
  EXPECT_TRUE(vec_near(d, {3, 6, 9}));
}

TEST(Vector3d, division_is_one_reciprocal_and_three_products) {
  vector3d a(1, 2, 10), b = a;
  a /= 3.0f;
  // Rounding 1/3 first and then multiplying can differ in the last bit from dividing each
  // component, which is why the check is bitwise.
  const float k = 1.0f / 3.0f;
  b *= k;
  EXPECT_TRUE(bitwise_equal(a.x, b.x) && bitwise_equal(a.y, b.y) && bitwise_equal(a.z, b.z));
}

TEST(MathConstants, values) {
  // Doubling a float is exact, so this is twice the rounded float pi.
  EXPECT_TRUE(bitwise_equal(two_pi, 3.14159265f + 3.14159265f));
  EXPECT_EQ(two_pi, 6.2831855f);
  EXPECT_TRUE(vec_near(far_vector, {1e11f, 1e11f, 1e11f}, 0));
  EXPECT_TRUE(vec_near(x_axis, {1, 0, 0}, 0));
  EXPECT_TRUE(vec_near(y_axis, {0, 1, 0}, 0));
  EXPECT_TRUE(vec_near(z_axis, {0, 0, 1}, 0));
  EXPECT_TRUE(vec_near(zero_vector, {0, 0, 0}, 0));
  EXPECT_STREQ(color_keyword, "color");
}

TEST(Ftol, truncates_toward_zero_and_keeps_the_low32_bits) {
  struct row {
    float in;
    int32_t expected;
  };
  // 2147483520 is 2^31 - 128, the largest float that still fits in an int32_t. Larger values go
  // through 64 bits and lose the high word, since a direct cast would be undefined in C++.
  const row cases[] = {
      {-2.7f, -2},
      {2.7f, 2},
      {0.5f, 0},
      {-0.5f, 0},
      {2147483520.0f, 2147483520},
      // 1e10 = 2 * 2^32 + 1410065408
      {1e10f, 1410065408},
      {-1e10f, -1410065408},
      // Past the 64-bit range: the indefinite integer, whose low word is 0.
      {3e19f, 0},
      {-3e19f, 0},
      {NAN, 0},
      {INFINITY, 0},
  };
  for (const row& c : cases) EXPECT_EQ(ftol_truncate(c.in), c.expected) << c.in;
}

TEST(Colour, color32_byte_order_is_blue_green_red_alpha) {
  const color32 c(0x11, 0x22, 0x33, 0x44);
  // Alpha sits in the top byte, then red, green and blue; a little-endian machine therefore stores
  // blue first.
  EXPECT_EQ(c.word, 0x44112233u);
  unsigned char bytes[4];
  std::memcpy(bytes, &c, 4);
  EXPECT_EQ(bytes[0], 0x33);  // blue
  EXPECT_EQ(bytes[1], 0x22);  // green
  EXPECT_EQ(bytes[2], 0x11);  // red
  EXPECT_EQ(bytes[3], 0x44);  // alpha
  EXPECT_EQ(c.r(), 0x11);
  EXPECT_EQ(c.g(), 0x22);
  EXPECT_EQ(c.b(), 0x33);
  EXPECT_EQ(c.a(), 0x44);
}

TEST(Colour, colorf_keeps_channel_order) {
  colorf c(0.1f, 0.2f, 0.3f, 0.4f), d;
  copy_color(d, c);
  float f[4];
  // Reads the object as four packed floats, so reordering or padding the channels would fail here.
  std::memcpy(f, &d, sizeof f);
  EXPECT_EQ(f[0], 0.1f);
  EXPECT_EQ(f[1], 0.2f);
  EXPECT_EQ(f[2], 0.3f);
  EXPECT_EQ(f[3], 0.4f);
}

}  // namespace
}  // namespace zv
