/*
 * Tests the angle functions that measure a direction against an entity's frame, and the relation
 * object that keeps what one entity knows of another: distance, direction, facing and line of
 * sight. Results are worked out when first asked for and kept, with a flag for each, until
 * set_other starts a new think or the caller forces a fresh one. The tests place two entities by
 * exact frames, so the expected values can be worked out by hand.
 */
#include "ai/locomotion/entity_relation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "core/math/po.h"
#include "core/testing/math_expect.h"
#include "entity/base/tests/entity_support.h"
#include "world/testing/box_world.h"

namespace zv {
namespace {

using test::vec_near;

constexpr float pi = 3.14159265f;
constexpr float tol = 1e-4f;

// The rows of the matrix are the right, up and forward axes and then the position. The last column
// is 0 for the axes and 1 for the point; the axes are taken as given, not normalised.
po frame(const vector3d& x, const vector3d& y, const vector3d& z, const vector3d& at) {
  po m;
  m.set_row(0, vector4d(x.x, x.y, x.z, 0));
  m.set_row(1, vector4d(y.x, y.y, y.z, 0));
  m.set_row(2, vector4d(z.x, z.y, z.z, 0));
  m.set_row(3, vector4d(at.x, at.y, at.z, 1));
  return m;
}

// A frame turned by yaw about the world's up (forward = (sin yaw, 0, cos yaw)).
po yawed(float yaw, const vector3d& at) {
  // At yaw pi/2 the forward row is (1, 0, 0) and the right row (0, 0, -1), so a growing yaw turns
  // forward from +z toward +x.
  const float s = std::sin(yaw), c = std::cos(yaw);
  return frame(vector3d(c, 0, -s), vector3d(0, 1, 0), vector3d(s, 0, c), at);
}

class EntityRelation : public testing_support::entity_test {
protected:
  entity a{entity_id("A"), uint32_t{0}};
  entity b{entity_id("B"), uint32_t{0}};
};

// Input past 1 or -1, as rounding can produce, would make std::acos return NaN. The clamp starts
// slightly inside the range: the true angle for 0.99995 is 0.01, but 0 is expected.
TEST_F(EntityRelation, safe_acos_clamps_near_the_ends) {
  struct row {
    float x, want;
  };
  const row rows[] = {{1.5f, 0}, {0.99995f, 0}, {-0.99995f, pi}, {-3.0f, pi}, {0.0f, pi / 2}, {0.5f, std::acos(0.5f)}};
  for (const row& r : rows) EXPECT_NEAR(safe_acos(r.x), r.want, 1e-6f) << r.x;
}

// Each direction is projected onto the level or the vertical plane before the angle is taken. If
// nothing is left, as for straight up in the level plane or sideways in the vertical one, the
// result is pi/2. For (3, 0, 0), p x F is (0, -3, 0), and against up that is negative, hence
// -pi/2.
TEST_F(EntityRelation, signed_angles_against_an_entity_frame) {
  a.set_abs_po(yawed(0.0f, vector3d(0, 0, 0)));
  struct row {
    const char* name;
    vector3d d;
    float xz, y;
  };
  // Forward is +z, right +x, up +y. Sign: (p x F) . U, so a direction toward +x is negative.
  const row rows[] = {
      {"ahead", vector3d(0, 0, 5), 0, 0},
      {"behind", vector3d(0, 0, -5), pi, pi},
      {"to the right", vector3d(3, 0, 0), -pi / 2, pi / 2},
      {"to the left", vector3d(-3, 0, 0), pi / 2, pi / 2},
      {"straight up", vector3d(0, 2, 0), pi / 2, pi / 2},
      {"ahead and right", vector3d(1, 0, 1), -pi / 4, 0},
      {"ahead and up", vector3d(0, 1, 1), 0, pi / 4},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_NEAR(signed_xz_angle(&a, r.d), r.xz, tol);
    // The table holds only the size of the vertical angle; its sign is checked after the loop.
    EXPECT_NEAR(std::fabs(signed_y_angle(&a, r.d)), r.y, tol);
    EXPECT_NEAR(signed_xz_angle_between(&a, vector3d(0, 0, 1), r.d), signed_xz_angle(&a, r.d), tol);
  }
  // Vertical sign: (p x F) . R, so a direction above forward is positive.
  EXPECT_NEAR(signed_y_angle(&a, vector3d(0, 1, 1)), pi / 4, tol);
  EXPECT_NEAR(signed_y_angle(&a, vector3d(0, -1, 1)), -pi / 4, tol);
  EXPECT_NEAR(signed_y_angle_between(&a, vector3d(0, 0, 1), vector3d(0, 1, 1)), pi / 4, tol);
}

TEST_F(EntityRelation, a_null_node_gives_a_right_angle_and_a_bone_uses_its_turned_frame) {
  EXPECT_NEAR(signed_xz_angle(nullptr, vector3d(0, 0, 1)), pi / 2, tol);
  EXPECT_NEAR(signed_y_angle(nullptr, vector3d(1, 0, 0)), pi / 2, tol);
  EXPECT_NEAR(signed_xz_angle_between(nullptr, vector3d(1, 0, 0), vector3d(0, 0, 1)), pi / 2, tol);

  a.set_abs_po(yawed(0.0f, vector3d(0, 0, 0)));
  // Any entity with a bone index is read as a bone: forward, right and up become the negated z, y
  // and x rows. With an unturned frame this makes -z ahead and +z behind, the reverse of a plain
  // entity.
  a.bone_index = 3;
  const node_frame f = frame_of(&a);
  EXPECT_TRUE(vec_near(f.forward, vector3d(0, 0, -1)));
  EXPECT_TRUE(vec_near(f.right, vector3d(0, -1, 0)));
  EXPECT_TRUE(vec_near(f.up, vector3d(-1, 0, 0)));
  EXPECT_NEAR(signed_xz_angle(&a, vector3d(0, 0, -4)), 0.0f, tol);
  EXPECT_NEAR(signed_xz_angle(&a, vector3d(0, 0, 4)), pi, tol);
}

// The part along the y row is dropped first, so (1, 5, 0) and (2, -1, 0) both become directions
// along +x and the angle is 0. Swapping the two vectors flips the sign.
TEST_F(EntityRelation, angle_in_plane_is_signed_by_the_po_y_row) {
  const po m = yawed(0.0f, vector3d(0, 0, 0));
  EXPECT_NEAR(signed_angle_in_plane(m, vector3d(0, 0, 1), vector3d(1, 0, 0)), -pi / 2, tol);
  EXPECT_NEAR(signed_angle_in_plane(m, vector3d(1, 0, 0), vector3d(0, 0, 1)), pi / 2, tol);
  EXPECT_NEAR(signed_angle_in_plane(m, vector3d(1, 0, 0), vector3d(-1, 0, 0)), pi, tol);
  EXPECT_NEAR(signed_angle_in_plane(m, vector3d(1, 5, 0), vector3d(2, -1, 0)), 0.0f, tol);
}

// The offset from a to b is (3, 4, 0), which gives 25, 5 and (0.6, 0.8, 0), with 3 along the
// ground and 4 in height. After b moves, the kept distance stays 5 until it is forced.
TEST_F(EntityRelation, distances_and_direction_are_cached_per_think) {
  a.set_abs_po(yawed(0.0f, vector3d(1, 2, 3)));
  b.set_abs_po(yawed(pi, vector3d(4, 6, 3)));
  entity_relation r;
  r.self = &a;
  r.set_other(&b);
  EXPECT_FLOAT_EQ(r.dist_sq(), 25.0f);
  EXPECT_FLOAT_EQ(r.dist(), 5.0f);
  EXPECT_TRUE(vec_near(r.direction(), vector3d(0.6f, 0.8f, 0)));
  EXPECT_EQ(r.flags, entity_relation::HAS_DIST_SQ | entity_relation::HAS_DIST | entity_relation::HAS_DIRECTION);
  EXPECT_FLOAT_EQ(r.horizontal_dist(), 3.0f);
  EXPECT_FLOAT_EQ(r.height_diff(), 4.0f);

  // Moving b changes nothing cached until forced or until the next think.
  b.set_abs_po(yawed(pi, vector3d(1, 2, 13)));
  EXPECT_FLOAT_EQ(r.dist(), 5.0f);
  EXPECT_TRUE(vec_near(r.offset(), vector3d(0, 0, 10)));  // never cached
  EXPECT_FLOAT_EQ(r.dist(true), 10.0f);
  // Forcing the distance refreshed the squared one as well, so this needs no force of its own.
  EXPECT_FLOAT_EQ(r.dist_sq(), 100.0f);
  // Setting the same entity again still clears the flags; this is how a new think begins.
  r.set_other(&b);
  EXPECT_EQ(r.flags, 0);
  EXPECT_TRUE(vec_near(r.direction(), vector3d(0, 0, 1)));
  EXPECT_FLOAT_EQ(r.horizontal_dist(), 10.0f);
}

// A zero offset has no direction, and dividing by its length would give NaN; the direction has to
// stay zero.
TEST_F(EntityRelation, entities_at_one_point_keep_a_zero_direction) {
  a.set_abs_po(yawed(0.0f, vector3d(1, 1, 1)));
  b.set_abs_po(yawed(0.0f, vector3d(1, 1, 1)));
  entity_relation r;
  r.self = &a;
  r.set_other(&b);
  EXPECT_TRUE(vec_near(r.direction(), vector3d(0, 0, 0)));
  EXPECT_EQ(r.dist(), 0.0f);
}

TEST_F(EntityRelation, facing_and_the_angles_between_the_two) {
  // a at the origin facing +z; b 10 ahead and 10 to the right, facing back along -x.
  a.set_abs_po(yawed(0.0f, vector3d(0, 0, 0)));
  // At yaw -pi/2, b's forward is -x and its right is +z. Seen from b, a lies 10 ahead and 10 the
  // other way from its right, which makes the angle -pi/4.
  b.set_abs_po(yawed(-pi / 2, vector3d(10, 0, 10)));
  entity_relation r;
  r.self = &a;
  r.set_other(&b);
  EXPECT_NEAR(r.facing_dot(), 0.0f, tol);
  EXPECT_NEAR(r.facing_angle(), pi / 2, tol);
  EXPECT_EQ(r.flags & (entity_relation::HAS_FACING_DOT | entity_relation::HAS_FACING_ANGLE),
            entity_relation::HAS_FACING_DOT | entity_relation::HAS_FACING_ANGLE);
  EXPECT_NEAR(r.angle_to_target(), pi / 4, tol);    // minus the signed angle: right is positive
  EXPECT_NEAR(r.angle_from_target(), -pi / 4, tol);  // a lies ahead of b and to its left
}

// The counter shows when a probe really ran: two calls share one, and moving b into the open
// changes nothing until the answer is forced, which makes the second.
TEST_F(EntityRelation, line_of_sight_probes_once_per_think_unless_forced) {
  testing_support::box_world world;
  testing_support::box_level::installed running(world);
  world.add_box(vector3d(4, -5, -5), vector3d(5, 5, 5));
  a.set_abs_po(yawed(0.0f, vector3d(0, 0, 0)));
  b.set_abs_po(yawed(0.0f, vector3d(10, 0, 0)));
  entity_relation r;
  r.self = &a;
  r.set_other(&b);
  EXPECT_FALSE(r.line_of_sight(false, entity_relation::terrain_only));
  EXPECT_FALSE(r.line_of_sight(false, entity_relation::terrain_only));
  EXPECT_EQ(r.probes, 1);
  b.set_abs_po(yawed(0.0f, vector3d(0, 0, 10)));
  EXPECT_FALSE(r.line_of_sight(false, entity_relation::terrain_only));  // still the cached answer
  EXPECT_TRUE(r.line_of_sight(true, entity_relation::terrain_only));
  EXPECT_EQ(r.probes, 2);
}

// The relation must not keep a dangling pointer: once the entity is destroyed, other reads as null
// and self takes its place in the sums, so distances are 0 and the facing is its own. The calls
// are forced where a value from the living target could still be kept. The world is empty, so a
// false line of sight comes from the missing target and not from a wall, and no probe is spent on
// it.
TEST_F(EntityRelation, an_other_destroyed_between_thinks_reads_as_gone_and_stands_where_self_does) {
  testing_support::box_world world;
  testing_support::box_level::installed running(world);
  a.set_abs_po(yawed(0.0f, vector3d(1, 2, 3)));
  auto gone = std::make_unique<entity>(entity_id("GONE"), uint32_t{0});
  gone->set_abs_po(yawed(pi, vector3d(4, 6, 3)));
  entity_relation r;
  r.self = &a;
  r.set_other(gone.get());
  EXPECT_FLOAT_EQ(r.dist(), 5.0f);
  gone.reset();  // the target goes before the holder's next think
  EXPECT_TRUE(r.other == nullptr);
  EXPECT_FLOAT_EQ(r.dist(true), 0.0f);
  EXPECT_FLOAT_EQ(r.height_diff(), 0.0f);
  EXPECT_TRUE(vec_near(r.direction(true), vector3d(0, 0, 0)));
  EXPECT_NEAR(r.facing_dot(true), 1.0f, tol) << "its own facing";
  EXPECT_FALSE(r.line_of_sight(true, entity_relation::terrain_only)) << "nothing to see";
  EXPECT_EQ(r.probes, 0);
}

}  // namespace
}  // namespace zv
