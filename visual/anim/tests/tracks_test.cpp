// Keyframe tracks: channels interpolated at their cursors, compressed rotations, and the relative
// track's base pose taken on bind, moved on by each wrap forward and back, and re-derived from the
// entity's current pose.
#include <gtest/gtest.h>

#include <cmath>

#include "core/testing/math_expect.h"
#include "visual/anim/tests/anim_support.h"
#include "visual/anim/tracks.h"

namespace zv {
namespace {

using testing_support::anmx_description;
using testing_support::fixed_image;

// The defaults give a clock of one second playing forward, without a wrap. A fresh clock for every
// call means that no flag carries over from the last step.
anim_clock at(float t, float length = 1.0f, uint32_t flags = 0) { return anim_clock{t, length, flags}; }

// One node with the given channels.
fixed_image image_of(const tools::anmx_node& n, float length = 1.0f) {
  // Adding the root first makes entry 0 a root in the description. The node given then replaces
  // that entry, with its transform block switched on so that callers need to fill in just the
  // channels.
  anmx_description d;
  d.length = length;
  d.add_root("");
  tools::anmx_node node = n;
  node.has_prs = true;
  d.nodes[0] = node;
  return fixed_image(tools::anmx_bytes(d));
}

TEST(Linvec3, channels_interpolate_between_the_keys_around_the_time) {
  tools::anmx_node n;
  n.positions = {{0.2f, 0, 0, 0}, {0.6f, 4, 0, 0}, {0.60004f, 8, 0, 0}, {1.0f, 8, 2, 0}};
  fixed_image image = image_of(n);
  linvec3 c;
  c.bind(image.tree().prs(0).positions, 0);
  // At 0.4 the fraction is 0.2 / 0.4, giving x = 2. At 0.70001 it is about 0.1 / 0.4, giving y =
  // 0.5. The two middle keys are 0.00004 s apart, so that row guards the division by a tiny gap.
  // In the last row the time exceeds the length of 0.7, so the key at 0.60004 is used as it is.
  struct row {
    const char* what;
    float t;
    float length;
    float x, y;
  } rows[] = {
      {"before the first key: the first key", 0.1f, 1.0f, 0, 0},
      {"halfway between two keys", 0.4f, 1.0f, 2, 0},
      {"keys less than 0.0001 s apart: the later one", 0.60002f, 1.0f, 8, 0},
      {"a quarter into the last gap", 0.70001f, 1.0f, 8, 0.5f},
      {"at the last key", 1.0f, 1.0f, 8, 2},
      {"past the length: the cursor key without interpolation", 0.8f, 0.7f, 8, 0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    // The cursor has to be moved first, because value_at_cursor reads the keys around it and
    // doesn't search.
    c.set_time(r.t);
    const vector3d v = c.value_at_cursor(at(r.t, r.length));
    EXPECT_NEAR(v.x, r.x, 1e-3f);
    EXPECT_NEAR(v.y, r.y, 1e-3f);
  }
  // Here value_at finds its own keys: the cursor still stands near 0.8 from the last row, yet the
  // value for 0.4 is right.
  EXPECT_NEAR(c.value_at(0.4f).x, 2.0f, 1e-5f);
  EXPECT_NEAR(c.value_at(5.0f).y, 2.0f, 1e-5f) << "after every key: the last";
  EXPECT_NEAR(c.value_at(-1.0f).x, 0.0f, 1e-5f);
}

TEST(Linvec3, a_single_key_holds_at_every_time_and_cursors_follow_the_timer) {
  tools::anmx_node one;
  one.positions = {{0.5f, 3, 4, 5}};
  fixed_image single = image_of(one);
  linvec3 c;
  c.bind(single.tree().prs(0).positions, 0);
  // The times lie before, on and after the only key, and there is no second key to interpolate
  // with.
  for (float t : {0.0f, 0.5f, 0.9f, 3.0f}) EXPECT_EQ(c.evaluate(at(t)).z, 5.0f) << t;

  tools::anmx_node n;
  n.positions = {{0, 0, 0, 0}, {0.25f, 1, 0, 0}, {0.5f, 2, 0, 0}, {0.75f, 3, 0, 0}, {1, 4, 0, 0}};
  fixed_image image = image_of(n);
  c.bind(image.tree().prs(0).positions, 0);
  // The expected cursor is the last key at or before the time, so 0.3 gives key 1 at 0.25. The
  // order of the steps matters, since each search starts from where the one before left the
  // cursor.
  struct step {
    float t;
    uint32_t flags;
    uint32_t cursor;
  } steps[] = {
      {0.3f, 0, 1}, {0.8f, 0, 3}, {0.9f, 0, 3},  // forward
      {0.6f, play_flag::REVERSE, 2}, {0.1f, play_flag::REVERSE, 0},  // back
      {0.55f, play_flag::WRAPPED, 2},  // a wrap searches from the first key
  };
  for (const step& s : steps) {
    c.evaluate(at(s.t, 1.0f, s.flags));
    EXPECT_EQ(c.cursor(), s.cursor) << s.t;
  }
}

TEST(Linquat, rotation_keys_are_stored_times_32767_and_slerped) {
  tools::anmx_node n;
  n.rotations = {testing_support::turn_y(0, 0), testing_support::turn_y(1, 1.2f)};
  fixed_image image = image_of(n);
  const key_span<rotation_key> keys = image.tree().prs(0).rotations;
  EXPECT_EQ(keys.keys[0].w, 32767);
  // A quaternion holds half the turn, so a turn of 1.2 is stored as the sine of 0.6.
  EXPECT_EQ(keys.keys[1].y, static_cast<int16_t>(std::lround(std::sin(0.6f) * 32767)));
  linquat c;
  c.bind(keys, 0);
  // Halfway through, the turn is 0.6, so the components are the cosine and sine of 0.3. The
  // tolerance of 1e-4 leaves room for the rounding of the stored keys, whose steps are about 3e-5.
  const quaternion q = c.evaluate(at(0.5f));
  EXPECT_NEAR(q.w, std::cos(0.3f), 1e-4f);
  EXPECT_NEAR(q.y, std::sin(0.3f), 1e-4f);
  EXPECT_NEAR(c.value_at(0.25f).y, std::sin(0.15f), 1e-4f);
}

class Prstrack : public ::testing::Test {
protected:
  testing_support::scoped_instance<body_part_table> body_parts;
};

TEST_F(Prstrack, a_relative_walk_moves_two_units_along_the_base_z_axis_per_cycle_and_back_in_reverse) {
  fixed_image walk(tools::anmx_bytes(testing_support::walk_cycle(1.0f, 2.0f)));
  po start;
  // The walk moves along its own z axis, so this turn makes the two units of a cycle show up in
  // world x alone, while z should stay at 0.
  start.make_rotate_y(-1.5707964f);  // the z axis along world x
  start.set_position(vector3d(10, 0, 0));
  struct row {
    uint32_t flags;
    float from, step;
    float after_one_cycle;
  } rows[] = {{0, 0.0f, 0.25f, 12.0f}, {play_flag::REVERSE, 1.0f, 0.25f, 8.0f}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.flags);
    prstrack t;
    t.bind(start, walk.tree().prs(0), r.flags);
    anim_clock c = at(r.from, 1.0f, r.flags);
    po out;
    t.evaluate(c, out);
    EXPECT_NEAR(out.get_position().x, 10.0f, 1e-4f) << "starts where the entity stands";
    // Four steps of a quarter, the last wrapping onto 1.0 (or 0.0), then a quarter more.
    for (int i = 0; i < 5; ++i) {
      float& time = c.time;
      time += (r.flags & play_flag::REVERSE) ? -r.step : r.step;
      // The flags are rebuilt on every step so that WRAPPED is set just for the step that wraps.
      // Left on, it would move the base by another cycle each time.
      c.flags = r.flags;
      if (time > 1.0f) time -= 1.0f, c.flags |= play_flag::WRAPPED;
      if (time < 0.0f) time += 1.0f, c.flags |= play_flag::WRAPPED;
      t.evaluate(c, out);
    }
    // Five quarter steps make one cycle and a quarter. Forward that is 12 + 0.5 = 12.5, and in
    // reverse 8 - 0.5 = 7.5, so a base that missed the wrap would be out by two units.
    const float quarter = (r.after_one_cycle - 10.0f) / 4.0f;
    EXPECT_NEAR(out.get_position().x, r.after_one_cycle + quarter, 1e-4f);
    EXPECT_NEAR(out.get_position().z, 0.0f, 1e-4f);
  }
}

TEST_F(Prstrack, the_scale_is_snapped_to_1_only_when_written_into_a_po) {
  tools::anmx_node n;
  n.scales = {{0, 1.0004f}};
  fixed_image image = image_of(n);
  prstrack t;
  t.bind(po(), image.tree().prs(0), 0);
  po out;
  t.evaluate(at(0.5f), out);
  // The comparison is exact on purpose: a scale that had merely been passed through would give
  // about 1.0004.
  EXPECT_EQ(out.get_x_facing().length(), 1.0f);
  vector3d p;
  quaternion q;
  float s = 0;
  t.evaluate_to(at(0.5f), p, q, s);
  EXPECT_FLOAT_EQ(s, 1.0004f);
}

TEST_F(Prstrack, relative_tracks_add_their_keys_to_the_base_and_rebase_on_the_current_pose) {
  tools::anmx_node n;
  n.relative = true;
  n.positions = {{0, 0, 0, 0}, {1, 1, 0, 0}};
  n.rotations = {testing_support::turn_y(0, 0), testing_support::turn_y(1, 0.8f)};
  n.scales = {{0, 1}, {1, 2}};
  fixed_image image = image_of(n);
  po base;
  base.make_rotate_x(0.3f);
  base.set_position(vector3d(1, 2, 3));
  prstrack t;
  t.bind(base, image.tree().prs(0), 0);
  po out;
  t.evaluate(at(0.5f), out);
  // p x base rotation + base position; q x base orientation; s x base scale.
  po expected;
  // At 0.5 the turn is 0.4, so the quaternion has half of that. The position key gives 0.5 along x
  // and the scale 1.5, on a base whose own scale is 1.
  quaternion q_half(std::cos(0.2f), 0, std::sin(0.2f), 0);
  quaternion q_base;
  base.get_quaternion(q_base);
  expected.set_position_orientation_scale(base.xform_vector(vector3d(0.5f, 0, 0)) + vector3d(1, 2, 3),
                                          quaternion_product(q_half, q_base), 1.5f);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(out.m[i], expected.m[i], 1e-3f) << i;

  // Rebased on where the entity now is, the same time gives that pose back.
  po moved;
  moved.make_rotate_z(0.4f);
  moved.post_scale(1.5f);
  moved.set_position(vector3d(-4, 0, 7));
  // Rebasing picks the base that makes the keys at this time land on the given pose. The check
  // must therefore evaluate at the same 0.5, since any other time would add the movement between
  // the two.
  t.rebase_to_current(at(0.5f), moved);
  t.evaluate(at(0.5f), out);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(out.m[i], moved.m[i], 1e-4f) << i;
}

TEST_F(Prstrack, a_track_without_rotation_keys_rebased_on_an_entity_keeps_its_turn_both_ways) {
  fixed_image walk(tools::anmx_bytes(testing_support::walk_cycle(1.0f, 2.0f)));
  prstrack t;
  t.bind(po(), walk.tree().prs(0), 0);
  po turned;
  turned.make_rotate_y(0.7f);
  turned.set_position(vector3d(3, 0, 1));
  // The base is taken at 0.25 and evaluated at 0.5, so the entity should have gone a quarter of
  // the two-unit cycle from where it stood.
  t.rebase_to_current(at(0.25f), turned);
  po out;
  t.evaluate(at(0.5f), out);  // a quarter cycle on: half a unit along the turned z axis
  const vector3d expected = vector3d(3, 0, 1) + turned.get_z_facing() * 0.5f;
  EXPECT_NEAR(out.get_position().x, expected.x, 1e-5f);
  EXPECT_NEAR(out.get_position().z, expected.z, 1e-5f);
  // The loop stops before the position, which has moved and is checked on its own above.
  for (int i = 0; i < 11; ++i) EXPECT_NEAR(out.m[i], turned.m[i], 1e-6f) << i;
  vector3d p;
  quaternion q, q_turned;
  float s;
  t.evaluate_to(at(0.5f), p, q, s);
  turned.get_quaternion(q_turned);
  // A quaternion and its negative are the same turn, so the size of the dot product is compared
  // and not its sign.
  EXPECT_NEAR(std::fabs(quaternion_dot(q, q_turned)), 1.0f, 1e-6f) << "the same turn as a quaternion";
}

TEST_F(Prstrack, a_relative_track_bound_reversed_starts_from_the_entity_by_the_inverse_of_its_last_keys) {
  tools::anmx_node n;
  n.relative = true;
  n.positions = {{0, 0, 0, 0}, {1, 0, 0, 2}};
  n.rotations = {testing_support::turn_y(0, 0), testing_support::turn_y(1, 1.0f)};
  fixed_image image = image_of(n);
  po start;
  start.set_position(vector3d(5, 0, 5));
  prstrack t;
  // A reversed track begins on its last keys, which here are 2 along z and a turn of 1.0. Without
  // the inverse in the base, the entity would jump by that much on its first frame.
  t.bind(start, image.tree().prs(0), play_flag::REVERSE);
  po out;
  t.evaluate(at(1.0f, 1.0f, play_flag::REVERSE), out);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(out.m[i], start.m[i], 1e-4f) << i;
  // The inverse of the last rotation, formed as (-w, x, y, z).
  EXPECT_NEAR(t.base_orientation.w, -std::cos(0.5f), 1e-4f);
  // This is the usual inverse (w, -x, -y, -z) with all signs flipped, which is the same turn. The
  // test fixes the sign as well as the turn.
  EXPECT_NEAR(t.base_orientation.y, std::sin(0.5f), 1e-4f);
}

TEST(QuaternionProduct, is_the_hamilton_product_and_the_inverse_turns_back) {
  const quaternion a(std::cos(0.3f), std::sin(0.3f), 0, 0);
  const quaternion b(std::cos(0.4f), 0, std::sin(0.4f), 0);
  po pa, pb, pab;
  a.to_po(pa);
  b.to_po(pb);
  quaternion_product(a, b).to_po(pab);
  const po product = pa * pb;  // the animated value first, as the tracks compose
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(pab.m[i], product.m[i], 1e-5f) << i;
  const quaternion back = quaternion_product(quaternion_inverse(a), a);
  // A w of 1 or -1 means no turn at all, so either sign of the inverse is accepted here.
  EXPECT_NEAR(std::fabs(back.w), 1.0f, 1e-6f);
}

}  // namespace
}  // namespace zv
