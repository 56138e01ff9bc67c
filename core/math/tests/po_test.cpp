/*
 * Checks po, a rotation with a position, against hand-worked rows, written-out element formulas
 * and round trips. Rows 0 to 2 hold the local axes and row 3 the position; elements 3, 7, 11 and
 * 15 form a fourth column that is normally (0, 0, 0, 1). Points are row vectors, so in a * b the
 * left factor acts first. Many tests start from quarter_turn: its whole numbers allow exact
 * comparison, and it leaves old content that the make calls have to replace. The == of po compares
 * bits, while po_near allows a tolerance.
 */
#include "core/math/po.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "core/testing/math_expect.h"

namespace zv {
namespace {

using test::bitwise_equal;
using test::make_po;
using test::po_near;
using test::rows;
using test::vec_near;

constexpr float half_pi = std::numbers::pi_v<float> / 2;

// A quarter turn: local x is world y, local y is world -x, at (10, 20, 30).
po quarter_turn() { return make_po({0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, {10, 20, 30}); }

TEST(Po, default_is_identity) {
  EXPECT_TRUE(po_near(po(), rows(x_axis, y_axis, z_axis, zero_vector), 0));
  EXPECT_TRUE(po() == identity_po);
}

TEST(Po, rows_are_axes_and_points_are_row_vectors) {
  const po p = quarter_turn();
  EXPECT_TRUE(vec_near(p.get_x_facing(), {0, 1, 0}, 0));
  EXPECT_TRUE(vec_near(p.get_y_facing(), {-1, 0, 0}, 0));
  EXPECT_TRUE(vec_near(p.get_z_facing(), {0, 0, 1}, 0));
  EXPECT_TRUE(vec_near(p.get_position(), {10, 20, 30}, 0));

  struct row {
    const char* name;
    vector3d in;
    vector3d point;   // in.x*row0 + in.y*row1 + in.z*row2 + position
    vector3d vector;  // without the position
  };
  // Going out, the mixed point is 1*(0, 1, 0) + 2*(-1, 0, 0) + 3*(0, 0, 1) + (10, 20, 30) = (8,
  // 21, 33). Coming back, the position is subtracted and the rest, (-2, 1, 3), is dotted with each
  // row, which gives 1, 2 and 3. The dot products undo the rows only while these are perpendicular
  // and of unit length.
  const row cases[] = {
      {"origin", {0, 0, 0}, {10, 20, 30}, {0, 0, 0}},
      {"local x", {1, 0, 0}, {10, 21, 30}, {0, 1, 0}},
      {"local y", {0, 1, 0}, {9, 20, 30}, {-1, 0, 0}},
      {"mixed", {1, 2, 3}, {8, 21, 33}, {-2, 1, 3}},
  };
  for (const row& c : cases) {
    vector3d out;
    EXPECT_TRUE(vec_near(p.xform_point(c.in, out), c.point, 0)) << c.name;
    EXPECT_TRUE(vec_near(p.xform_vector(c.in, out), c.vector, 0)) << c.name;
    EXPECT_TRUE(vec_near(p.inverse_xform_point(c.point, out), c.in, 0)) << c.name;
    EXPECT_TRUE(vec_near(p.inverse_xform_vector(c.vector, out), c.in, 0)) << c.name;
  }
}

TEST(Po, constructions) {
  po p;
  EXPECT_TRUE(po_near(p.make_translate({1, 2, 3}), rows(x_axis, y_axis, z_axis, {1, 2, 3}), 0));
  EXPECT_TRUE(po_near(p.make_scale({2, 3, 4}), rows({2, 0, 0}, {0, 3, 0}, {0, 0, 4}, zero_vector), 0));
  p = quarter_turn();
  p.set_position({-1, -2, -3});
  EXPECT_TRUE(po_near(p, rows({0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, {-1, -2, -3}), 0));
  // from_axes takes the axes as they are.
  p.from_axes({2, 0, 0}, {0, 0, 0}, {1, 1, 1}, {5, 6, 7});
  // A zero axis and axes that are not perpendicular go in unchanged, so a proper basis is up to
  // the caller.
  EXPECT_TRUE(po_near(p, rows({2, 0, 0}, {0, 0, 0}, {1, 1, 1}, {5, 6, 7}), 0));

  p = quarter_turn();
  // scale_rotation lengthens the three axes and keeps the position.
  p.scale_rotation(2);
  EXPECT_TRUE(po_near(p, rows({0, 2, 0}, {-2, 0, 0}, {0, 0, 2}, {10, 20, 30}), 0));
  p = quarter_turn();
  p.m[3] = 5;
  // post_scale acts after the whole transform, so the position doubles along with the axes.
  p.post_scale(2);
  std::array<float, 16> expected = rows({0, 2, 0}, {-2, 0, 0}, {0, 0, 2}, {20, 40, 60});
  expected[3] = 5;  // column 3 is not scaled
  EXPECT_TRUE(po_near(p, expected, 0));
}

TEST(Po, elementary_rotations) {
  struct row {
    const char* name;
    po& (po::*make)(float);
    float angle;
    vector3d x, y, z;  // expected rows 0-2
  };
  const float c = std::cos(0.5f), s = std::sin(0.5f);
  // A positive turn takes y toward -z about x, z toward -x about y and x toward -y about z.
  // quarter_turn has its local x on +y, so its rotation is that of make_rotate_z(-half_pi).
  const row cases[] = {
      {"x", &po::make_rotate_x, 0.5f, {1, 0, 0}, {0, c, -s}, {0, s, c}},
      {"y", &po::make_rotate_y, 0.5f, {c, 0, s}, {0, 1, 0}, {-s, 0, c}},
      {"z", &po::make_rotate_z, 0.5f, {c, -s, 0}, {s, c, 0}, {0, 0, 1}},
      {"x quarter", &po::make_rotate_x, half_pi, {1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
      {"y quarter", &po::make_rotate_y, half_pi, {0, 0, 1}, {0, 1, 0}, {-1, 0, 0}},
      {"z quarter", &po::make_rotate_z, half_pi, {0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
  };
  for (const row& r : cases) {
    // p starts with another rotation and a position; the zero position expected below shows that
    // the make calls replace both.
    po p = quarter_turn();
    (p.*r.make)(r.angle);
    EXPECT_TRUE(po_near(p, rows(r.x, r.y, r.z, zero_vector))) << r.name;
  }
}

TEST(Po, axis_and_vector_rotations) {
  struct row {
    const char* name;
    vector3d axis;
    float angle;
    vector3d x, y, z;
  };
  const float c = std::cos(0.5f), s = std::sin(0.5f);
  const row cases[] = {
      // The coordinate axes give the elementary rotations; the axis is normalised first.
      {"x", {3, 0, 0}, 0.5f, {1, 0, 0}, {0, c, -s}, {0, s, c}},
      {"y", {0, 0.25f, 0}, 0.5f, {c, 0, s}, {0, 1, 0}, {-s, 0, c}},
      {"z", {0, 0, 1}, 0.5f, {c, -s, 0}, {s, c, 0}, {0, 0, 1}},
      // A third of a turn about (1, 1, 1) cycles the axes: c = -1/2, k = 3/2, x*x = 1/3.
      {"diagonal", {1, 1, 1}, 2.0943951f, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
  };
  for (const row& r : cases) {
    po p = quarter_turn();
    p.make_rotate_axis(r.axis, r.angle);
    EXPECT_TRUE(po_near(p, rows(r.x, r.y, r.z, zero_vector))) << r.name;
    // A rotation vector packs axis and angle together: its direction is the axis and its length
    // the angle. In the y row, (0, 0.25, 0) normalises to (0, 1, 0) and becomes (0, 0.5, 0).
    vector3d v = r.axis;
    v.normalize();
    p = quarter_turn();
    p.make_rotate_vector(v * r.angle);
    EXPECT_TRUE(po_near(p, rows(r.x, r.y, r.z, zero_vector))) << r.name << " as a rotation vector";
  }
}

TEST(Po, tiny_rotation_vector_is_its_own_axis) {
  po p;
  // A vector this short is used as the axis without being normalised, which avoids dividing by
  // almost nothing. The turn comes out far smaller than asked, about 1e-12 instead of 1e-6, and
  // the diagonal is still 1 in float.
  p.make_rotate_vector({1e-6f, 0, 0});
  const float s = std::sin(1e-6f);
  // With a normalised axis m6 would be -s; the unnormalised axis gives -s * 1e-6.
  EXPECT_FLOAT_EQ(p.m[6], -s * 1e-6f);
  EXPECT_FLOAT_EQ(p.m[9], s * 1e-6f);
  EXPECT_FLOAT_EQ(p.m[0], 1.0f);
  EXPECT_FLOAT_EQ(p.m[15], 1.0f);
}

TEST(Po, product_applies_the_left_first) {
  // Translate by (1, 2, 3), then the quarter turn at the origin.
  po a;
  a.make_translate({1, 2, 3});
  const po b = make_po({0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, zero_vector);
  po out;
  EXPECT_EQ(&a.multiply(b, out), &out);
  // Row 3 = 1*(0,1,0) + 2*(-1,0,0) + 3*(0,0,1).
  EXPECT_TRUE(po_near(out, rows({0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, {-2, 1, 3}), 0));
  // The other order: rotate, then translate.
  EXPECT_TRUE(po_near(b * a, rows({0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, {1, 2, 3}), 0));

  // Points pass through a, then b.
  const po r1 = po().make_rotate_x(0.3f), r2 = po().make_rotate_axis({1, 2, 3}, 1.1f);
  po t = r1 * r2;
  t.set_position({4, 5, 6});
  const vector3d p(0.5f, -2, 7);
  EXPECT_TRUE(vec_near((t * a).xform_point(p), a.xform_point(t.xform_point(p))));
}

TEST(Po, euler_composition_applies_the_left_rotation_first) {
  struct row {
    const char* name;
    po first, second;
    vector3d x, y, z;
  };
  // Row i of the product is row i of the first po sent through the second. For x then y the first
  // has rows x, -z and y, which the y turn sends to z, x and y. Swapping the factors gives a
  // different rotation, as the second case shows.
  const row cases[] = {
      {"x then y", po().make_rotate_x(half_pi), po().make_rotate_y(half_pi), {0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
      {"y then x", po().make_rotate_y(half_pi), po().make_rotate_x(half_pi), {0, 1, 0}, {0, 0, -1}, {-1, 0, 0}},
      {"z then x", po().make_rotate_z(half_pi), po().make_rotate_x(half_pi), {0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
      // rx*ry has rows z, x, y, so the product picks rz's rows 2, 0 and 1.
      {"x then y then z", po().make_rotate_x(half_pi) * po().make_rotate_y(half_pi), po().make_rotate_z(half_pi),
       {0, 0, 1}, {0, -1, 0}, {1, 0, 0}},
      // cos a = 0.6, sin a = 0.8, cos b = 0.8, sin b = 0.6: rows (cb, 0, sb), (sa sb, ca, -sa cb),
      // (-ca sb, sa, ca cb); quarter turns alone would hide a sign slip here.
      {"x then y, general angles", po().make_rotate_x(std::atan2(0.8f, 0.6f)),
       po().make_rotate_y(std::atan2(0.6f, 0.8f)), {0.8f, 0, 0.6f}, {0.48f, 0.6f, -0.64f}, {-0.36f, 0.8f, 0.48f}},
  };
  for (const row& r : cases) EXPECT_TRUE(po_near(r.first * r.second, rows(r.x, r.y, r.z, zero_vector))) << r.name;
}

TEST(Po, product_forces_column_three_and_uses_the_fourth_element_of_the_position) {
  po a = quarter_turn();
  // The 5, 6 and 7 here and the 9 in b are dropped, since the product sets column 3 to (0, 0, 0,
  // 1). Element 15 of a does count: it weights b's position, 10 + 2*1 = 12. The product of
  // matrix4x4 is different and uses all sixteen elements.
  a.m[3] = 5, a.m[7] = 6, a.m[11] = 7, a.m[15] = 2;
  po b;
  b.make_translate({1, 1, 1});
  b.m[3] = 9;
  const po out = a * b;
  // Rows 0-2 are a's axes (b has no rotation); row 3 = a.position * b's axes + 2 * (1, 1, 1).
  EXPECT_TRUE(po_near(out, rows({0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, {12, 22, 32}), 0));
}

TEST(Po, product_output_may_be_an_input) {
  po a = po().make_rotate_axis({1, -1, 2}, 0.7f);
  a.set_position({1, 2, 3});
  po b = po().make_rotate_y(-1.2f);
  b.set_position({-4, 0.5f, 2});
  const po separate = a * b;

  // Writing over the left factor, the right one or both must give the same bits as a separate
  // output, so an input element has to be read before it is overwritten.
  po this_out = a;
  this_out.multiply(b, this_out);
  EXPECT_TRUE(this_out == separate);

  po rhs_out = b;
  a.multiply(rhs_out, rhs_out);
  EXPECT_TRUE(rhs_out == separate);

  po both = a;
  both.multiply(both, both);
  EXPECT_TRUE(both == a * a);
}

// The element formulas written out one float at a time, in their order of evaluation.
po reference_product(const po& a, const po& b) {
  po r;
  for (int i = 0; i < 3; ++i) {
    // Float addition is not associative, so the terms have to be summed from left to right as
    // written. Another grouping can differ in the last bit, and the == in the test below would
    // report it.
    for (int j = 0; j < 3; ++j) r.m[4 * i + j] = a.m[4 * i] * b.m[j] + a.m[4 * i + 1] * b.m[4 + j] + a.m[4 * i + 2] * b.m[8 + j];
    r.m[4 * i + 3] = 0;
  }
  for (int j = 0; j < 3; ++j)
    r.m[12 + j] = a.m[12] * b.m[j] + a.m[13] * b.m[4 + j] + a.m[14] * b.m[8 + j] + a.m[15] * b.m[12 + j];
  r.m[15] = 1;
  return r;
}

po reference_inverse(const po& a) {
  // r starts as the identity and the loops write only the rotation and the position, so column 3
  // stays (0, 0, 0, 1) whatever a holds there.
  po r;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r.m[4 * i + j] = a.m[4 * j + i];
  for (int j = 0; j < 3; ++j) r.m[12 + j] = -(a.m[12] * a.m[4 * j] + a.m[13] * a.m[4 * j + 1] + a.m[14] * a.m[4 * j + 2]);
  return r;
}

TEST(Po, product_and_inverse_give_the_element_formulas_bitwise) {
  // Mixed signs, sizes from 0.001 to 10000 and a negative zero bring out differences in rounding
  // order or in the sign of a zero. Each k starts at another place in the table, and column 3 is
  // filled as well.
  const float values[] = {0.3f, -1.7f, 2.25f, 1e-3f, -0.0f, 7.5f, 1e4f, -3.3f, 0.1f};
  for (int k = 0; k < 9; ++k) {
    po a, b;
    for (int i = 0; i < 16; ++i) {
      a.m[i] = values[(i + k) % 9] * static_cast<float>(i + 1);
      b.m[i] = values[(2 * i + k) % 9] - static_cast<float>(i);
    }
    EXPECT_TRUE(a * b == reference_product(a, b)) << k;
    // These pos are not rigid, so inverse does not undo them; the check is that it follows the
    // formula to the bit.
    EXPECT_TRUE(a.inverse() == reference_inverse(a)) << k;
  }
}

TEST(Po, add_transform_sums_the_positions) {
  po a = quarter_turn();
  po b;
  b.make_translate({1, 2, 3});
  // The offset of b is added along the world axes: 10 + 1, 20 + 2, 30 + 3. Sent through a's
  // rotation first, as in b * a, it would give (8, 21, 33) instead.
  a.add_transform(b);
  EXPECT_TRUE(po_near(a, rows({0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, {11, 22, 33}), 0));
}

TEST(Po, inverse_of_a_rigid_po) {
  // Transposed rotation; position -(p.row0, p.row1, p.row2) = -(20, -10, 30).
  const po inv = quarter_turn().inverse();
  EXPECT_TRUE(po_near(inv, rows({0, -1, 0}, {1, 0, 0}, {0, 0, 1}, {-20, 10, -30}), 0));
  // (8, 21, 33) is where quarter_turn sends (1, 2, 3), so the inverse has to bring it back.
  EXPECT_TRUE(vec_near(inv.xform_point({8, 21, 33}), {1, 2, 3}, 0));

  // Column 3 is forced even when the source carries something there.
  po odd = quarter_turn();
  odd.m[3] = 4, odd.m[15] = 3;
  EXPECT_TRUE(po_near(odd.inverse(), rows({0, -1, 0}, {1, 0, 0}, {0, 0, 1}, {-20, 10, -30}), 0));

  // A general rigid po: p * p^-1 is the identity.
  po r = po().make_rotate_axis({0.3f, 1, -0.5f}, 2.2f);
  r.set_position({7, -3, 12});
  // inverse transposes the rotation, which undoes it only when the rows are perpendicular and of
  // unit length. A po with a scale would not give the identity here.
  EXPECT_TRUE(po_near(r * r.inverse(), po()));
  EXPECT_TRUE(po_near(r.inverse() * r, po()));
}

TEST(Po, two_inverses_can_be_combined) {
  po a = po().make_rotate_x(0.4f);
  a.set_position({1, 2, 3});
  po b = po().make_rotate_z(-1.3f);
  b.set_position({-5, 4, 0});
  // Both results are held at once and a third call follows below. If the calls shared a buffer, ia
  // and ib would be equal and the product of two inverses would use one of them twice.
  const po ia = a.inverse();
  const po ib = b.inverse();
  EXPECT_FALSE(ia == ib);
  // (b*a)^-1 = a^-1 * b^-1
  EXPECT_TRUE(po_near(a.inverse() * b.inverse(), (b * a).inverse()));
  EXPECT_TRUE(a.inverse() == ia);
}

TEST(Po, inverse_xform_vector_scaled_undoes_a_uniform_scale) {
  po p = quarter_turn();
  vector3d out;
  EXPECT_TRUE(vec_near(p.inverse_xform_vector_scaled({0, 2, 0}, out), {2, 0, 0}, 0));
  p.scale_rotation(2);
  // Rows of length 2: the plain inverse gives twice the vector, the scaled form divides by 4.
  EXPECT_TRUE(vec_near(p.inverse_xform_vector({0, 2, 0}), {4, 0, 0}, 0));
  // The scale enters twice: once when (1, 0, 0) went out as (0, 2, 0), and again in the dot
  // product with the row, 2*2 = 4. That is why the divisor is the squared length and not the
  // length.
  EXPECT_TRUE(vec_near(p.inverse_xform_vector_scaled({0, 2, 0}, out), {1, 0, 0}, 0));
  // Within 0.001 of unit length nothing is divided.
  p = quarter_turn();
  p.scale_rotation(1.0005f);
  // 2*1.0005 = 2.001 shows that the division was skipped; with it the result would be about 1.999.
  EXPECT_TRUE(vec_near(p.inverse_xform_vector_scaled({0, 2, 0}, out), {2.001f, 0, 0}, 1e-6f));
}

TEST(Po, look_at) {
  struct row {
    const char* name;
    vector3d position;
    vector3d target;
    vector3d x, y, z;
  };
  // z points at the target, x is up x d with up = (0, 1, 0), and y is d x x. For a vertical d the
  // first cross product is zero, so x is (1, 0, 0) instead: straight up then gives y = (0, 1, 0) x
  // (1, 0, 0) = (0, 0, -1).
  const row cases[] = {
      {"straight up", {0, 0, 0}, {0, 10, 0}, {1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
      {"straight up from elsewhere", {1, 2, 3}, {1, 2.5f, 3}, {1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
      {"straight down", {0, 0, 0}, {0, -5, 0}, {1, 0, 0}, {0, 0, 1}, {0, -1, 0}},
      {"along z", {0, 0, 0}, {0, 0, 5}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
      {"along x", {0, 0, 0}, {5, 0, 0}, {0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
      // d = (0.6, 0, 0.8); x = up x d = (0.8, 0, -0.6); y = d x x = (0, 1, 0).
      {"3-4-5 level", {1, 1, 1}, {4, 1, 5}, {0.8f, 0, -0.6f}, {0, 1, 0}, {0.6f, 0, 0.8f}},
      // d = (0, 0.6, 0.8); x = (1, 0, 0); y = d x x = (0, 0.8, -0.6).
      {"climbing", {0, 0, 0}, {0, 3, 4}, {1, 0, 0}, {0, 0.8f, -0.6f}, {0, 0.6f, 0.8f}},
  };
  for (const row& r : cases) {
    // The old rotation must have no influence on the result, while the position has to survive the
    // call.
    po p = quarter_turn();
    p.set_position(r.position);
    p.look_at(r.target);
    EXPECT_TRUE(po_near(p, rows(r.x, r.y, r.z, r.position))) << r.name;
  }
}

TEST(Po, look_at_its_own_position_keeps_the_rotation) {
  po p = po().make_rotate_axis({1, 2, 3}, 0.8f);
  p.set_position({4, 5, 6});
  const po before = p;
  p.look_at({4, 5, 6});
  EXPECT_TRUE(p == before);
  // A target about 1e-6 away is still too near to give a direction, so the po keeps its rotation
  // bit for bit.
  p.look_at({4, 5, 6.000001f});
  EXPECT_TRUE(p == before);
}

TEST(Po, build_po) {
  struct row {
    const char* name;
    vector3d facing, up;
    vector3d x, y, z;
  };
  // Facing and up may have any length. Without a facing, x = up x 0 is zero and z is zero too, so
  // the result is no rotation: it flattens every point onto the up axis through the position.
  // Unlike look_at there is no earlier rotation to fall back on.
  const row cases[] = {
      {"forward", {0, 0, 2}, {0, 3, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
      {"toward x", {1, 0, 0}, {0, 1, 0}, {0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
      // Up is kept exactly; x = up x facing.
      {"lying on its back", {0, 1, 0}, {0, 0, -1}, {1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
      {"no facing", {0, 0, 0}, {0, 2, 0}, {0, 0, 0}, {0, 1, 0}, {0, 0, 0}},
  };
  for (const row& r : cases)
    EXPECT_TRUE(po_near(build_po(r.facing, r.up, {7, 8, 9}), rows(r.x, r.y, r.z, {7, 8, 9}))) << r.name;
}

TEST(Po, orthonormalize_repairs_the_columns) {
  // Columns (m0, m4, m8) = (2, 0, 0) and (m1, m5, m9) = (0.5, 1, 0): a skewed, scaled basis.
  po p;
  p.m[0] = 2, p.m[1] = 0.5f, p.m[3] = 7;
  p.set_position({1, 2, 3});
  // Column 0 decides: it becomes (1, 0, 0), and column 1 then loses its part along it, (0.5, 1, 0)
  // to (0, 1, 0). matrix4x4::orthonormalize_rows works on rows and starts from row 2, so the two
  // can repair the same skewed basis differently.
  p.orthonormalize();
  std::array<float, 16> expected = rows(x_axis, y_axis, z_axis, {1, 2, 3});
  expected[3] = 7;  // column 3 untouched
  EXPECT_TRUE(po_near(p, expected, 0));

  po r = po().make_rotate_axis({1, -2, 0.5f}, 1.3f);
  r.scale_rotation(3);
  r.orthonormalize();
  EXPECT_TRUE(po_near(r, po().make_rotate_axis({1, -2, 0.5f}, 1.3f)));

  // A zero column 0 stays zero and so do the crosses built from it.
  po z;
  z.m[0] = 0;
  z.orthonormalize();
  // The zero length is not divided by, so no NaN appears, but the po is still no rotation
  // afterwards.
  EXPECT_EQ(z.m[0], 0.0f);
  EXPECT_EQ(z.m[4], 0.0f);
  EXPECT_EQ(z.m[8], 0.0f);
}

TEST(Po, is_nonuniform_scale) {
  struct row {
    const char* name;
    vector3d scale;
    bool expected;
  };
  // The squared lengths of the axes are compared with each other and not with 1, which is why a
  // scale of 2 on all axes counts as uniform. The limits allow about 2 percent in length; 1.1
  // squared is 1.21 and 0.9 squared is 0.81, both well outside.
  const row cases[] = {
      {"identity", {1, 1, 1}, false},
      {"uniform", {2, 2, 2}, false},
      {"one percent", {1, 1, 1.01f}, false},  // squared 1.0201: inside 0.96..1.04
      {"three percent", {1, 1, 1.03f}, true},  // squared 1.0609
      {"y longer", {1, 1.1f, 1}, true},
      {"x shorter", {0.9f, 1, 1}, true},
  };
  for (const row& r : cases) EXPECT_EQ(po().make_scale(r.scale).is_nonuniform_scale(), r.expected) << r.name;
}

TEST(Po, rotation3x3_round_trip) {
  const po p = quarter_turn();
  matrix3x3 r;
  p.get_rotation3x3(r);
  const float expected[9] = {0, 1, 0, -1, 0, 0, 0, 0, 1};
  EXPECT_TRUE(test::elems_near(r.m, expected, 9, 0));
  po q;
  q.make_translate({1, 2, 3});
  q.m[7] = 4;
  // Only the nine rotation elements are written, so the position and the 4 in column 3 stay.
  q.set_rotation3x3(r);
  std::array<float, 16> e = rows({0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, {1, 2, 3});
  e[7] = 4;
  EXPECT_TRUE(po_near(q, e, 0));
}

TEST(Po, equality_is_bitwise) {
  po a, b;
  EXPECT_TRUE(a == b);
  // 0.0 and -0.0 are equal as floats but differ in their bits, so == tells them apart. Computed
  // results that may differ by rounding need po_near.
  b.m[12] = -0.0f;
  EXPECT_FALSE(a == b);
  // Copying a po onto itself must leave it whole.
  a.po_copy(a);
  EXPECT_TRUE(a == identity_po);
}

TEST(Po, lerp) {
  const po a = quarter_turn();
  po b = po().make_rotate_x(1.0f);
  b.set_position({-10, 0, 2});
  // The 8 in column 3 tells a copy from a blend: from t = 1 on, out equals b bit for bit, 8
  // included, while between the ends column 3 is set to (0, 0, 0, 1).
  b.m[3] = 8;
  po out;
  for (float t : {0.0f, -1.0f}) {
    po_lerp(a, b, out, t);
    EXPECT_TRUE(out == a) << t;
  }
  for (float t : {1.0f, 1.5f}) {
    po_lerp(a, b, out, t);
    EXPECT_TRUE(out == b) << t;
  }
  po_lerp(a, b, out, 0.25f);
  for (int i = 0; i < 16; ++i) {
    // Each element is blended on its own and the axes are not normalised again, so a result
    // between the ends is in general no exact rotation. The x position at t = 0.25 is 10 +
    // 0.25*(-10 - 10) = 5. The expected value has to be computed in this form, since the
    // comparison is by bits.
    const float expected = i % 4 == 3 ? (i == 15 ? 1.0f : 0.0f) : a.m[i] + 0.25f * (b.m[i] - a.m[i]);
    EXPECT_TRUE(bitwise_equal(out.m[i], expected)) << i;
  }
}

}  // namespace
}  // namespace zv
