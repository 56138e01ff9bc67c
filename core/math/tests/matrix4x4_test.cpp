/*
 * Checks matrix4x4 against hand-worked elements, against po and against identities such as a
 * matrix times its inverse. Elements lie row by row, so element (r, c) is m[4*r + c], and the
 * translation sits in row 3, which suits row vectors. One dense matrix runs through the tests of
 * products, edits, transposes, cofactors and inverses. Tolerance 0 asks for equal elements; the
 * small whole numbers of the dense cases lose nothing to rounding, so they can meet it.
 */
#include "core/math/matrix4x4.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "core/testing/math_expect.h"

namespace zv {
namespace {

using test::elems_near;

constexpr float pi = std::numbers::pi_v<float>;

// Elements left out of the list are zero, so from_elements({}) is the zero matrix, not the
// identity that a default matrix4x4 holds.
matrix4x4 from_elements(const std::array<float, 16>& e) {
  matrix4x4 r;
  std::memcpy(r.m, e.data(), sizeof r.m);
  return r;
}

::testing::AssertionResult mat_near(const matrix4x4& a, const std::array<float, 16>& b, float tol = test::math_tol) {
  return elems_near(a.m, b.data(), 16, tol);
}
::testing::AssertionResult mat_near(const matrix4x4& a, const matrix4x4& b, float tol = test::math_tol) {
  return elems_near(a.m, b.m, 16, tol);
}

// A full matrix with every element in play (determinant 55, worked below).
const std::array<float, 16> dense = {2, 0, 1, 0,  //
                                     1, 3, 0, 0,  //
                                     0, 1, 2, 1,  //
                                     1, 0, 0, 4};

TEST(Matrix4x4, constructions) {
  // The old content must not show through: make_identity starts from a full matrix here, and
  // make_scale leaves nothing of the translation made before it.
  matrix4x4 m = from_elements(dense);
  EXPECT_TRUE(mat_near(m.make_identity(), identity_matrix4x4, 0));
  EXPECT_TRUE(mat_near(matrix4x4(), {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, 0));
  EXPECT_TRUE(mat_near(m.make_translate({1, 2, 3}), {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1}, 0));
  EXPECT_TRUE(mat_near(m.make_scale({2, 3, 4}), {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1}, 0));
  // po and matrix4x4 share their layout.
  po p;
  p.make_translate({5, 6, 7});
  EXPECT_TRUE(mat_near(matrix4x4(p), {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1}, 0));
}

TEST(Matrix4x4, rotate_axis_is_the_transpose_of_the_po_rotation) {
  struct row {
    const char* name;
    vector3d axis;  // unit length
    float angle;
  };
  // The same axis and angle turn the two classes in opposite senses, since the transpose of a
  // rotation is its inverse: about z, row 0 is (c, s, 0) here and (c, -s, 0) in po. Code that
  // changes from one class to the other has to negate the angle.
  const row cases[] = {
      {"x", {1, 0, 0}, 0.5f},
      {"y", {0, 1, 0}, -1.2f},
      {"z", {0, 0, 1}, 2.0f},
      {"skew", {0.6f, 0, 0.8f}, 0.9f},
  };
  for (const row& r : cases) {
    matrix4x4 m;
    m.make_rotate_axis(r.axis, r.angle);
    po p;
    p.make_rotate_axis(r.axis, r.angle);
    EXPECT_TRUE(mat_near(m, matrix4x4(p).transpose())) << r.name;
  }
  // A third of a turn about the diagonal: the po's rows (0,0,1), (1,0,0), (0,1,0), transposed.
  const float k = 1 / std::sqrt(3.0f);
  matrix4x4 m;
  m.make_rotate_axis({k, k, k}, 2 * pi / 3);
  EXPECT_TRUE(mat_near(m, {0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 1}));
}

TEST(Matrix4x4, projections) {
  matrix4x4 m;
  // g = 1/tan(pi/4) = 1, Q = 3/(3 - 1) = 1.5, m14 = (0 - 1)*1.5.
  m.make_perspective(pi / 2, 2, 1, 3, 0);
  // The ratio 2 divides the y scale, 1/2 = 0.5, and leaves the x scale at g. Element 11 is 1, so w
  // becomes the z of the point.
  EXPECT_TRUE(mat_near(m, {1, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1.5f, 1, 0, 0, -1.5f, 0}));
  m.make_perspective(pi / 2, 2, 1, 3, 0.5f);
  EXPECT_FLOAT_EQ(m.m[14], -0.75f);
  // A point on the near plane gets depth 0, one on the far plane depth 1 (after the divide by w).
  m.make_perspective(1.0f, 1.33f, 0.5f, 100, 0);
  for (float zv : {0.5f, 100.0f}) {
    // With Q = 100/99.5, z = 0.5 gives 0.5Q - 0.5Q = 0 and z = 100 gives (100 - 0.5)Q/100 = 1.
    const float zc = zv * m.m[10] + m.m[14], wc = zv * m.m[11];
    EXPECT_NEAR(zc / wc, zv == 0.5f ? 0.0f : 1.0f, 1e-6f);
  }

  // The window runs from -1 to 3 in x and from -2 to 2 in y at distance 1, so both scales are
  // 2*1/4 = 0.5. Only x is off centre, which shows in element 8 while element 9 stays 0.
  m.make_perspective_off_center(-1, -2, 3, 2, 1, 3, 0);
  EXPECT_TRUE(mat_near(m, {0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0.5f, 0, 1.5f, 1, 0, 0, -1.5f, 0}));
}

TEST(Matrix4x4, reflect_in_a_plane) {
  matrix4x4 m;
  // The plane here is n.p + d = 0, the opposite sign of d from the plane class, where n.p = d. A
  // point at y = 0 goes to -0 + 4 = 4 and one at y = 2 stays.
  m.make_reflect({0, 1, 0}, -2);  // the plane y = 2
  EXPECT_TRUE(mat_near(m, {1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0, 0, 4, 0, 1}, 0));
  const float k = 1 / std::sqrt(2.0f);
  m.make_reflect({k, k, 0}, 0);  // the plane x = -y swaps and negates x and y
  EXPECT_TRUE(mat_near(m, {0, -1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));
}

TEST(Matrix4x4, multiply_uses_all_sixteen_elements) {
  const matrix4x4 a = from_elements(dense);
  const matrix4x4 b = from_elements({1, 2, 0, 0, 0, 1, 0, 3, 0, 0, 1, 0, 2, 0, 0, 1});
  // out[r][c] = sum over k of a[r][k]*b[k][c], worked by hand.
  const std::array<float, 16> expected = {2, 4, 1, 0,  //
                                          1, 5, 0, 9,  //
                                          2, 1, 2, 4,  //
                                          9, 2, 0, 4};
  matrix4x4 out;
  EXPECT_EQ(&matrix4x4_multiply(out, a, b), &out);
  EXPECT_TRUE(mat_near(out, expected, 0));

  // The output may be either factor, so no element may be stored over one that is still to be
  // read.
  matrix4x4 alias_a = a;
  matrix4x4_multiply(alias_a, alias_a, b);
  EXPECT_TRUE(mat_near(alias_a, expected, 0));
  matrix4x4 alias_b = b;
  matrix4x4_multiply(alias_b, a, alias_b);
  EXPECT_TRUE(mat_near(alias_b, expected, 0));
}

TEST(Matrix4x4, edits_in_place) {
  matrix4x4 m = from_elements(dense);
  // translate adds to elements 12 to 14 and nothing else. That equals a product with a translation
  // matrix only when column 3 is (0, 0, 0, 1): for dense the product would also turn row 2 into
  // (1, 3, 5, 1) and add four times the vector to row 3.
  m.translate({1, 2, 3});
  EXPECT_TRUE(mat_near(m, {2, 0, 1, 0, 1, 3, 0, 0, 0, 1, 2, 1, 2, 2, 3, 4}, 0));

  m = from_elements(dense);
  // scale multiplies columns 0 to 2, like a product with the scale on the right: row 0 goes from
  // (2, 0, 1, 0) to (4, 0, 4, 0).
  m.scale({2, 3, 4});
  EXPECT_TRUE(mat_near(m, {4, 0, 4, 0, 2, 9, 0, 0, 0, 3, 8, 1, 2, 0, 0, 4}, 0));

  m = from_elements(dense);
  // The rotation is also multiplied in from the right, so it acts after what m already does.
  m.rotate({0, 0, 1}, 0.7f);
  matrix4x4 r;
  r.make_rotate_axis({0, 0, 1}, 0.7f);
  EXPECT_TRUE(mat_near(m, from_elements(dense) * r));
}

TEST(Matrix4x4, transpose_returns_a_value) {
  const matrix4x4 m = from_elements(dense);
  const std::array<float, 16> t = {2, 1, 0, 1, 0, 3, 1, 0, 1, 0, 2, 0, 0, 0, 1, 4};
  EXPECT_TRUE(mat_near(m.transpose(), t, 0));
  matrix4x4 self = m;
  self.transpose(self);
  EXPECT_TRUE(mat_near(self, t, 0));
  // Two transposes at once do not share a buffer.
  const matrix4x4 other = from_elements({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
  const matrix4x4 product = m.transpose() * other.transpose();
  EXPECT_TRUE(mat_near(product, (other * m).transpose(), 0));
}

TEST(Matrix4x4, orthonormalize_rows) {
  matrix4x4 m = from_elements({5, 5, 5, 7,  //
                               0, 1, 1, 8,  //
                               0, 0, 2, 9,  //
                               1, 2, 3, 1});
  // Row 2 keeps its direction and the other two give way to it. Row 0 is rebuilt from them, so its
  // old 5, 5, 5 has no influence. Column 3 and row 3 are left alone.
  m.orthonormalize_rows();
  // Row 2 -> (0,0,1); row 1 loses its z -> (0,1,0); row 0 = row 1 x row 2.
  EXPECT_TRUE(mat_near(m, {1, 0, 0, 7, 0, 1, 0, 8, 0, 0, 1, 9, 1, 2, 3, 1}, 0));
}

TEST(Matrix4x4, determinants) {
  const float diag3[9] = {2, 0, 0, 0, 3, 0, 0, 0, 4};
  EXPECT_FLOAT_EQ(matrix3x3_determinant(diag3), 24);
  // 1(50 - 48) - 2(40 - 42) + 3(32 - 35)
  const float full3[9] = {1, 2, 3, 4, 5, 6, 7, 8, 10};
  EXPECT_FLOAT_EQ(matrix3x3_determinant(full3), -3);

  const matrix4x4 m = from_elements(dense);
  // Row 0 expansion: 2*cof(0,0) + 1*cof(0,2);
  // cof(0,0) = det[[3,0,0],[1,2,1],[0,0,4]] = 24; cof(0,2) = det[[1,3,0],[0,1,1],[1,0,4]] = 7.
  EXPECT_FLOAT_EQ(m.cofactor(0, 0), 24);
  EXPECT_FLOAT_EQ(m.cofactor(0, 2), 7);
  // cof(0,1) = -det[[1,0,0],[0,2,1],[1,0,4]] = -8.
  EXPECT_FLOAT_EQ(m.cofactor(0, 1), -8);
  // 2*24 + 0*(-8) + 1*7 = 55.
  EXPECT_FLOAT_EQ(m.determinant(), 55);
  EXPECT_FLOAT_EQ(matrix4x4().make_scale({2, 3, 4}).determinant(), 24);

  const matrix4x4 cof = m.cofactor_matrix();
  EXPECT_FLOAT_EQ(cof.at(0, 1), -8);
  // The cofactors already carry their signs, so the adjugate is their plain transpose.
  EXPECT_TRUE(mat_near(m.adjugate(), cof.transpose(), 0));
}

TEST(Matrix4x4, inverse) {
  struct row {
    const char* name;
    matrix4x4 m;
  };
  matrix4x4 proj, scaled;
  proj.make_perspective(1.1f, 1.5f, 0.25f, 500, 0);
  scaled.make_scale({2, 4, 0.5f});
  scaled.translate({3, -1, 2});
  // The dense and projection matrices have a last column other than (0, 0, 0, 1), so a shortcut
  // for rotation, scale and translation would fail on them.
  const row cases[] = {
      {"dense", from_elements(dense)},
      {"projection", proj},
      {"scaled and moved", scaled},
  };
  for (const row& r : cases) {
    matrix4x4 inv;
    EXPECT_EQ(&r.m.inverse(inv), &inv);
    EXPECT_TRUE(mat_near(r.m * inv, matrix4x4(), 1e-4f)) << r.name;
    EXPECT_TRUE(mat_near(inv * r.m, matrix4x4(), 1e-4f)) << r.name;
  }
  // Worked by hand: diag(2, 4, 0.5, 1) moved by (3, -1, 2) inverts to diag(0.5, 0.25, 2, 1) moved
  // by (-1.5, 0.25, -4).
  matrix4x4 inv;
  // Undoing the move comes before undoing the scale, so the position is divided too: -3/2 = -1.5,
  // 1/4 = 0.25 and -2/0.5 = -4.
  scaled.inverse(inv);
  EXPECT_TRUE(mat_near(inv, {0.5f, 0, 0, 0, 0, 0.25f, 0, 0, 0, 0, 2, 0, -1.5f, 0.25f, -4, 1}));
  // Into itself.
  matrix4x4 self = scaled;
  self.inverse(self);
  EXPECT_TRUE(mat_near(self, inv, 0));
}

TEST(Matrix4x4, singular_inverse_is_the_identity) {
  // Row 1 is twice row 0, which makes the determinant exactly 0.
  matrix4x4 flat = from_elements({1, 2, 3, 4, 2, 4, 6, 8, 0, 1, 0, 1, 3, 3, 3, 3});
  ASSERT_EQ(flat.determinant(), 0.0f);
  matrix4x4 out = from_elements(dense);
  // out starts as dense, so the identity has to be written, not just left there. inverse returns
  // its output and no status; a caller who must know about a singular matrix has to ask
  // determinant.
  flat.inverse(out);
  EXPECT_TRUE(mat_near(out, matrix4x4(), 0));
  matrix4x4 zero = from_elements({});
  zero.inverse(out);
  EXPECT_TRUE(mat_near(out, matrix4x4(), 0));
}

// Axis 0 is x, 1 is y and any other value z, matching the order of coordinate_axes. The make calls
// return a reference to p, which the return by value copies before p is gone.
po elementary(int axis, float angle) {
  po p;
  return axis == 0 ? p.make_rotate_x(angle) : axis == 1 ? p.make_rotate_y(angle) : p.make_rotate_z(angle);
}

const vector3d coordinate_axes[3] = {x_axis, y_axis, z_axis};

TEST(Matrix4x4, decompose_axis_angles_round_trips_any_axis_order) {
  struct row {
    const char* name;
    int order[3];
    float angles[3];
  };
  const row cases[] = {
      {"x y z", {0, 1, 2}, {0.3f, -0.7f, 1.1f}},
      {"x y z, large", {0, 1, 2}, {2.5f, 1.2f, -3.0f}},
      {"x z y", {0, 2, 1}, {-0.6f, 0.35f, 1.4f}},
      {"y x z", {1, 0, 2}, {0.4f, 0.2f, -0.9f}},
      {"y z x", {1, 2, 0}, {1.2f, -0.45f, -0.3f}},
      {"z x y", {2, 0, 1}, {-1.3f, 0.6f, 0.25f}},
      {"z y x", {2, 1, 0}, {0.8f, -0.5f, 2.0f}},
      {"single turn about x", {0, 1, 2}, {0.9f, 0, 0}},
      {"single turn about z", {0, 1, 2}, {0, 0, -2.2f}},
  };
  for (const row& r : cases) {
    const po rotation = elementary(r.order[0], r.angles[0]) * elementary(r.order[1], r.angles[1]) *
                        elementary(r.order[2], r.angles[2]);
    // The matrix is copied from a po, so the angles follow po's sense of rotation and not that of
    // matrix4x4::make_rotate_axis.
    matrix4x4 m(rotation);
    m.translate({4, 5, 6});  // the translation plays no part
    float a = 99, b = 99, c = 99;
    m.decompose_axis_angles(coordinate_axes[r.order[0]], coordinate_axes[r.order[1]], coordinate_axes[r.order[2]], a,
                            b, c);
    const po rebuilt = elementary(r.order[0], a) * elementary(r.order[1], b) * elementary(r.order[2], c);
    EXPECT_TRUE(test::po_near(rebuilt, rotation, 1e-5f)) << r.name;
    // A middle angle beyond a quarter turn has a twin: a + pi, pi - b, c + pi is the same
    // rotation. Single angles are therefore compared only below 1.5, a little under pi/2, while
    // the rebuilt rotation is compared for every row.
    if (std::fabs(r.angles[1]) < 1.5f) {
      EXPECT_NEAR(a, r.angles[0], 1e-5f) << r.name;
      EXPECT_NEAR(b, r.angles[1], 1e-5f) << r.name;
      EXPECT_NEAR(c, r.angles[2], 1e-5f) << r.name;
    }
  }
}

TEST(Matrix4x4, decompose_zero_axis_takes_the_first_free_axis_and_is_not_written) {
  const po rotation = po().make_rotate_x(0.3f) * po().make_rotate_y(0.5f) * po().make_rotate_z(-0.4f);
  const matrix4x4 m(rotation);
  float a = 99, b = 99, c = 99;
  // B = 0 stands for y, the axis nobody names.
  m.decompose_axis_angles(x_axis, zero_vector, z_axis, a, b, c);
  EXPECT_NEAR(a, 0.3f, 1e-5f);
  // 99 is a marker for an angle that was not written. The turn of 0.5 about y is part of the
  // rotation but is not reported, so a caller who passes a zero axis must not rely on that output.
  EXPECT_EQ(b, 99.0f);
  EXPECT_NEAR(c, -0.4f, 1e-5f);

  // A pure x turn: the second and third matrices are the identity, their angles 0.
  const matrix4x4 only_x(po().make_rotate_x(1.0f));
  only_x.decompose_axis_angles(x_axis, y_axis, z_axis, a, b, c);
  EXPECT_NEAR(a, 1.0f, 1e-6f);
  EXPECT_EQ(b, 0.0f);
  EXPECT_EQ(c, 0.0f);
}

}  // namespace
}  // namespace zv
