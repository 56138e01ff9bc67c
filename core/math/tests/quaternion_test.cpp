#include "core/math/quaternion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "core/testing/math_expect.h"

namespace zv {
namespace {

using test::bitwise_equal;
using test::po_near;
using test::rows;

constexpr float pi = std::numbers::pi_v<float>;

::testing::AssertionResult quat_near(const quaternion& a, const quaternion& b, float tol = test::math_tol) {
  const float ea[4] = {a.w, a.x, a.y, a.z}, eb[4] = {b.w, b.x, b.y, b.z};
  return test::elems_near(ea, eb, 4, tol);
}

bool quat_bitwise(const quaternion& a, const quaternion& b) {
  return bitwise_equal(a.w, b.w) && bitwise_equal(a.x, b.x) && bitwise_equal(a.y, b.y) && bitwise_equal(a.z, b.z);
}

// (cos(a/2), sin(a/2)*axis) for a unit axis.
quaternion axis_angle(const vector3d& axis, float angle) {
  const float s = std::sin(angle / 2);
  return quaternion(std::cos(angle / 2), axis.x * s, axis.y * s, axis.z * s);
}

struct rotation_case {
  const char* name;
  quaternion q;
  vector3d x, y, z;  // the po rows
};

const float h = std::sqrt(0.5f);

// Worked by hand from the conversion formulas.
const rotation_case rotation_cases[] = {
    {"identity", {1, 0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
    // w = x = sqrt(1/2): m5 = 1 - 2x^2 = 0, m6 = -2wx = -1, m9 = 2wx = 1.
    {"quarter about x", {h, h, 0, 0}, {1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
    {"quarter about y", {h, 0, h, 0}, {0, 0, 1}, {0, 1, 0}, {-1, 0, 0}},
    {"quarter about z", {h, 0, 0, h}, {0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
    // All halves: m0 = 1 - 1/2 - 1/2, m1 = 1/2 - 1/2, m2 = 1/2 + 1/2 ...
    {"third about the diagonal", {0.5f, 0.5f, 0.5f, 0.5f}, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
    // Half turns: trace -1, the largest-diagonal paths i = 0, 1, 2.
    {"half about x", {0, 1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 0, -1}},
    {"half about y", {0, 0, 1, 0}, {-1, 0, 0}, {0, 1, 0}, {0, 0, -1}},
    {"half about z", {0, 0, 0, 1}, {-1, 0, 0}, {0, -1, 0}, {0, 0, 1}},
};

TEST(Quaternion, to_po) {
  for (const rotation_case& c : rotation_cases) {
    po p;
    p.make_translate({1, 2, 3});
    EXPECT_EQ(&c.q.to_po(p), &p);
    EXPECT_TRUE(po_near(p, rows(c.x, c.y, c.z, zero_vector))) << c.name;
  }
}

TEST(Quaternion, from_matrix) {
  for (const rotation_case& c : rotation_cases) {
    const po p = test::make_po(c.x, c.y, c.z, {7, 8, 9});
    quaternion q;
    EXPECT_TRUE(quat_near(q.from_matrix(p), c.q)) << c.name;
    EXPECT_TRUE(quat_near(quaternion().from_matrix(matrix4x4(p)), c.q)) << c.name << " as matrix4x4";
  }
}

TEST(Quaternion, agrees_with_the_po_axis_rotation) {
  struct row {
    vector3d axis;
    float angle;
  };
  const row cases[] = {{{1, 0, 0}, 0.7f}, {{0, 0.6f, 0.8f}, -2.0f}, {{0.48f, 0.6f, 0.64f}, 2.9f}, {{0, 1, 0}, 3.1f}};
  for (const row& r : cases) {
    const quaternion q = axis_angle(r.axis, r.angle);
    po expected;
    expected.make_rotate_axis(r.axis, r.angle);
    po p;
    EXPECT_TRUE(po_near(q.to_po(p), expected));
    quaternion back;
    back.from_matrix(p);
    // The same rotation; the sign follows w >= 0 only on the trace path, so compare both signs.
    const bool same = quat_near(back, q, 1e-5f) || quat_near(back, quaternion(-q.w, -q.x, -q.y, -q.z), 1e-5f);
    EXPECT_TRUE(same) << r.angle;
  }
}

TEST(Quaternion, po_operations) {
  const quaternion q = axis_angle({0, 0, 1}, pi / 2);
  po p;
  EXPECT_EQ(&p.from_position_quaternion_scale({1, 2, 3}, q, 2), &p);
  EXPECT_TRUE(po_near(p, rows({0, -2, 0}, {2, 0, 0}, {0, 0, 2}, {1, 2, 3})));
  // get_quaternion takes the uniform scale out first.
  quaternion back;
  EXPECT_TRUE(quat_near(p.get_quaternion(back), q));
  p.set_position_orientation_scale({0, 0, 0}, q, 1);
  EXPECT_TRUE(po_near(p, rows({0, -1, 0}, {1, 0, 0}, {0, 0, 1}, zero_vector)));
}

TEST(Quaternion, slerp_ends_and_middle) {
  const quaternion id(1, 0, 0, 0);
  const quaternion quarter_z = axis_angle({0, 0, 1}, pi / 2);
  // A third of a turn about z: d = 0.5 with the identity.
  const quaternion third_z(0.5f, 0, 0, std::sqrt(0.75f));
  const quaternion neg_third_z(-0.5f, 0, 0, -std::sqrt(0.75f));
  struct row {
    const char* name;
    quaternion q1, q2;
    float t;
    quaternion expected;
  };
  const row cases[] = {
      {"quarter, middle", id, quarter_z, 0.5f, axis_angle({0, 0, 1}, pi / 4)},
      {"quarter, a quarter of the way", id, quarter_z, 0.25f, axis_angle({0, 0, 1}, pi / 8)},
      {"d = 0.5, start", id, third_z, 0, id},
      {"d = 0.5, end", id, third_z, 1, third_z},
      {"d = 0.5, middle", id, third_z, 0.5f, axis_angle({0, 0, 1}, pi / 3)},
      // d = -0.5: the shorter way, toward the sign-corrected q2.
      {"negative d, end", id, neg_third_z, 1, third_z},
      {"negative d, middle", id, neg_third_z, 0.5f, axis_angle({0, 0, 1}, pi / 3)},
  };
  for (const row& r : cases) {
    quaternion out;
    EXPECT_EQ(&quaternion_slerp(out, r.q1, r.q2, r.t), &out);
    EXPECT_TRUE(quat_near(out, r.expected, 1e-6f)) << r.name;
  }
  // At t = 0 the start comes back exactly (sin(a)/sin(a) and sin(0)).
  quaternion out;
  quaternion_slerp(out, id, third_z, 0);
  EXPECT_TRUE(quat_bitwise(out, id));
}

TEST(Quaternion, slerp_shortcut_thresholds) {
  const quaternion id(1, 0, 0, 0);
  struct row {
    const char* name;
    float w, x;  // q2 = (w, x, 0, 0), so d = w
    bool first;  // q1 comes back bitwise even at t = 1
  };
  const row cases[] = {
      // Above 0.999999 (as a float 0.99999899) slerp does not interpolate.
      {"d = 0.9999995", 0.9999995f, 0.001f, true},
      {"d = 0.999999 itself interpolates", 0.999999f, 0.0014142f, false},
      {"d = 0.99999 interpolates", 0.99999f, 0.0044721f, false},
      // d = -1: the negated copy equals q1 and acos gives 0.
      {"d = -1", -1.0f, 0.0f, true},
  };
  for (const row& r : cases) {
    const quaternion q2(r.w, r.x, 0, 0);
    quaternion out;
    quaternion_slerp(out, id, q2, 1);
    if (r.first) {
      EXPECT_TRUE(quat_bitwise(out, id)) << r.name;
    } else {
      EXPECT_TRUE(quat_near(out, q2, 1e-5f)) << r.name;
      EXPECT_FALSE(quat_bitwise(out, id)) << r.name;
    }
  }
}

TEST(Quaternion, slerp_of_nearly_equal_quaternions_is_the_first) {
  const quaternion q = axis_angle({0.6f, 0, 0.8f}, 1.3f);
  const quaternion minus_q(-q.w, -q.x, -q.y, -q.z);
  const quaternion nudged(q.w + 2e-7f, q.x, q.y, q.z);
  for (float t : {0.0f, 0.3f, 1.0f, 2.0f}) {
    quaternion out(9, 9, 9, 9);
    quaternion_slerp(out, q, q, t);
    EXPECT_TRUE(quat_bitwise(out, q)) << "equal, t " << t;
    quaternion_slerp(out, q, minus_q, t);
    EXPECT_TRUE(quat_bitwise(out, q)) << "opposite, t " << t;
    quaternion_slerp(out, q, nudged, t);
    EXPECT_TRUE(quat_bitwise(out, q)) << "nudged, t " << t;
  }
}

}  // namespace
}  // namespace zv
