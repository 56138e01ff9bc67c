// Body contacts: pairs of bodies pushed apart by mass, the floor rule, bodies without a physical
// interface held by constraints, capsules moved out of fixed meshes, and the pair's aftermath.
#include "entity/physics/body_contacts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "core/testing/math_expect.h"
#include "entity/physics/physical_interface.h"
#include "entity/physics/tests/physics_support.h"
#include "world/testing/contact_constraint_recorder.h"
#include "world/testing/fake_colgeom.h"

namespace zv {
namespace {

using test::vec_near;
using testing_support::body;
using testing_support::box_world;
using testing_support::contact_constraint_recorder;
using testing_support::fake_mesh;
using testing_support::make_body;
using testing_support::make_capsule_body;
using pi = physical_interface;

// The tests hand-write their contacts and pass them straight to the resolver, so the numbers come
// from positions, radii and masses and not from a geometry test. A contact is a point, the normal
// for the first entity, then the opposite one.
class BodyContact : public testing_support::entity_test {
protected:
  // A ball: a capsule whose two centres meet, radius 0.5.
  static std::unique_ptr<entity> ball(const char* name, const vector3d& p) {
    return make_capsule_body(name, p, {0, 0, 0}, {0, 0, 0}, 0.5f);
  }
  // Sets the geometry together with the flag that announces it, so a plain entity can stand in for
  // a crate in the pair tests.
  static void give_mesh(entity& e) {
    e.get_extension().geometry = new fake_mesh(&e);
    e.flag_word1 |= F1_HAS_COLGEOM;
  }

  // Members are built in declaration order and destroyed in reverse, so level has to come before
  // running, which takes it in its initialiser and must go first.
  box_world level;
  box_world::installed running{level};
  // Collects the parameters and time step of the constraints requested during a test. A test can
  // therefore check that a body was held and not moved, or that nothing was asked for.
  contact_constraint_recorder constraints;
};

// The push K is the sum of the radii less the distance of the centres, plus a gap of 0.001: 1.0 -
// 0.8 + 0.001 = 0.201. A body's share is the other's mass over the total, so with masses 1 and 3 A
// moves 0.201 * 3/4 = 0.15075 and B 0.05025. A stationary body takes no share and leaves the whole
// K to the other; a total mass of zero has no such ratio and is split in half.
TEST_F(BodyContact, two_bodies_share_the_depth_by_mass_the_lighter_moving_further) {
  struct row {
    const char* name;
    float mass_a, mass_b;
    bool a_fixed;
    float move_a, move_b;  // along x
  } rows[] = {
      // Overlapping by 0.2: K = 0.201.
      {"equal masses", 1, 1, false, -0.1005f, 0.1005f},
      {"masses 1 and 3", 1, 3, false, -0.201f * 0.75f, 0.201f * 0.25f},
      {"a stationary", 1, 1, true, 0, 0.201f},
      // Two bodies without mass share it evenly.
      {"massless", 0, 0, false, -0.1005f, 0.1005f},
  };
  for (const row& r : rows) {
    auto a = ball("A", {0, 0, 0});
    auto b = ball("B", {0.8f, 0, 0});
    body(*a).mass = r.mass_a;
    body(*b).mass = r.mass_b;
    if (r.a_fixed) a->set_stationary(true);
    const body_contact contacts[] = {{{0.4f, 0, 0}, {-1, 0, 0}, {1, 0, 0}}};
    resolve_body_contact(*a, *b, 1.0f / 60.0f, contacts);
    EXPECT_TRUE(vec_near(a->get_abs_position(), {r.move_a, 0, 0})) << r.name;
    EXPECT_TRUE(vec_near(b->get_abs_position(), {0.8f + r.move_b, 0, 0})) << r.name;
    // B's normal points back towards A.
    EXPECT_TRUE(vec_near(body(*b).contact_normal, {-1, 0, 0})) << r.name;
    EXPECT_TRUE(body(*b).flags & pi::PUSHED) << r.name;
    // A stationary body keeps PUSHED clear even though it took part in the contact, so the flag
    // tells who gave way.
    EXPECT_EQ((body(*a).flags & pi::PUSHED) != 0, !r.a_fixed) << r.name;
  }
}

// The push runs from A's centre through the contact point, (0.3, -0.4, 0) normalised to (0.6,
// -0.8, 0), and not along the contact's vertical normals. K is 1.0 - 0.5 + 0.001 = 0.501, which
// gives the move (0.3006, -0.4008, 0). On the floor the part pointing into it is dropped.
TEST_F(BodyContact, a_body_on_the_floor_is_never_pushed_into_it) {
  struct row {
    const char* name;
    bool on_floor;
    bool crawling;  // surface floor mode, up axis tilted to (-0.6, 0.8, 0)
    vector3d move;
  } rows[] = {
      {"in the air", false, false, {0.3006f, -0.4008f, 0}},
      {"on the floor", true, false, {0.3006f, 0, 0}},
      {"crawling on the floor", true, true, {0, 0, 0}},
  };
  for (const row& r : rows) {
    auto a = ball("A", {0, 0, 0});
    // With A fixed, B takes the whole push and the expected moves need no mass ratio.
    a->set_stationary(true);
    auto b = ball("B", {0.5f, 0, 0});
    body(*b).on_floor = r.on_floor;
    // A crawling body's floor lies against its own up axis, not world y. The tilted up (-0.6, 0.8,
    // 0) is exactly opposite to the push, so the whole push counts as into the floor and no move
    // is left. The placement repeats the position (0.5, 0, 0) because set_rel_po replaces that
    // too.
    if (r.crawling) {
      body(*b).flags |= pi::SURFACE_FLOOR;
      po tilted;
      tilted.from_axes({0.8f, 0.6f, 0}, {-0.6f, 0.8f, 0}, {0, 0, 1}, {0.5f, 0, 0});
      b->set_rel_po(tilted);
    }
    // Pushed by K = 0.501 along (0.6, -0.8, 0).
    const body_contact contacts[] = {{{0.3f, -0.4f, 0}, {0, 1, 0}, {0, -1, 0}}};
    resolve_body_contact(*a, *b, 1.0f / 60.0f, contacts);
    EXPECT_TRUE(vec_near(b->get_abs_position(), vector3d(0.5f, 0, 0) + r.move)) << r.name;
  }
}

// After the first contact the centres are 0.8 + 0.201 = 1.001 apart, so the second yields 1.0 -
// 1.001 + 0.001 = 0. Measuring both from the starting positions would push B twice, to 1.202.
TEST_F(BodyContact, later_contacts_of_a_pair_are_measured_from_where_the_earlier_left_the_bodies) {
  auto a = ball("A", {0, 0, 0});
  a->set_stationary(true);
  auto b = ball("B", {0.8f, 0, 0});
  const body_contact contacts[] = {{{0.4f, 0, 0}, {-1, 0, 0}, {1, 0, 0}}, {{0.4f, 0, 0}, {-1, 0, 0}, {1, 0, 0}}};
  resolve_body_contact(*a, *b, 1.0f / 60.0f, contacts);
  // The second contact finds them just apart and pushes no further.
  EXPECT_TRUE(vec_near(b->get_abs_position(), {0.8f + 0.201f, 0, 0}));
}

// With a centre distance of zero there is no direction from one body to the other. The pair is
// skipped, although the contact point itself lies 0.5 away, and PUSHED stays clear.
TEST_F(BodyContact, bodies_at_the_same_place_are_left_alone) {
  auto a = ball("A", {1, 2, 3});
  auto b = ball("B", {1, 2, 3});
  const body_contact contacts[] = {{{1.5f, 2, 3}, {-1, 0, 0}, {1, 0, 0}}};
  resolve_body_contact(*a, *b, 1.0f / 60.0f, contacts);
  EXPECT_TRUE(vec_near(a->get_abs_position(), {1, 2, 3}));
  EXPECT_TRUE(vec_near(b->get_abs_position(), {1, 2, 3}));
  EXPECT_FALSE(body(*a).flags & pi::PUSHED);
}

// With no physical interface on either side there is no mass to share a push by, so the first
// entity owns a constraint per contact. The second is not named in it, and the point, normal and
// time step pass through unchanged.
TEST_F(BodyContact, entities_without_physical_interfaces_are_held_by_one_constraint_per_contact) {
  entity a(entity_id("A"), F1_COLLISIONS | F1_MOVES);
  entity b(entity_id("B"), F1_COLLISIONS | F1_MOVES);
  b.set_rel_position({1, 0, 0});
  const body_contact contacts[] = {{{0.5f, 0, 0}, {-1, 0, 0}, {1, 0, 0}}, {{0.5f, 1, 0}, {0, -1, 0}, {0, 1, 0}}};
  resolve_body_contact(a, b, 0.02f, contacts);
  ASSERT_EQ(constraints.calls.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    const contact_constraint_params& c = constraints.calls[i].params;
    EXPECT_EQ(c.owner, &a);
    EXPECT_EQ(c.second, nullptr);
    EXPECT_TRUE(vec_near(c.normal, contacts[i].normal));
    EXPECT_TRUE(vec_near(c.point, contacts[i].point));
    EXPECT_EQ(c.mode, 2);
    EXPECT_EQ(c.friction, 0.4f);
    EXPECT_TRUE(c.one_sided);
    EXPECT_EQ(constraints.calls[i].dt, 0.02f);
  }
}

// One physical interface in the pair is enough to rule out the constraint path, and the stationary
// A does not hand its push to B, which has no interface.
TEST_F(BodyContact, a_fixed_body_does_not_move_a_plain_entity) {
  auto a = ball("A", {0, 0, 0});
  a->set_stationary(true);
  entity b(entity_id("B"), F1_COLLISIONS | F1_MOVES);
  b.set_rel_position({0.8f, 0, 0});
  const body_contact contacts[] = {{{0.4f, 0, 0}, {-1, 0, 0}, {1, 0, 0}}};
  resolve_body_contact(*a, b, 1.0f / 60.0f, contacts);
  EXPECT_TRUE(vec_near(b.get_abs_position(), {0.8f, 0, 0}));
  EXPECT_TRUE(constraints.calls.empty());
}

// ---- fixed meshes ----

TEST_F(BodyContact, a_capsule_on_a_crate_stands_and_a_falling_one_is_pushed_up_and_nudged) {
  const float t = 1.0f / 60.0f;
  struct row {
    const char* name;
    vector3d base, end;
    bool on_floor;
    bool moved;
    vector3d move;
  } rows[] = {
      // The base sphere (radius 0.25) 0.05 into the crate's top: pushed up by r - dist = 0.051.
      {"standing", {0.3f, 0.25f, 0}, {0.3f, 1.25f, 0}, true, false, {0, 0, 0}},
      {"falling upright", {0.3f, 0.25f, 0}, {0.3f, 1.25f, 0}, false, true, {-t, 0.051f, 0}},
      // Both spheres touch: the end one is taken, and the nudge runs from it towards the base.
      {"falling lying", {-0.5f, 0.25f, 0}, {0.5f, 0.25f, 0}, false, true, {-t, 0.051f, 0}},
  };
  // The base centre is at y = 0.95 + 0.25 = 1.2, so dist is 0.2 less the 0.001 gap, 0.199, and the
  // push is 0.25 - 0.199 = 0.051. The sideways nudge is one unit per second over a 1/60 step. The
  // upright row is nudged from x = 0.3 towards its origin.
  for (const row& r : rows) {
    auto e = make_capsule_body("LANDER", {0, 0.95f, 0}, r.base, r.end, 0.25f);
    physical_interface& b = body(*e);
    b.on_floor = r.on_floor;
    // A value no contact can produce, so that the standing row shows the normal was left
    // unwritten. That row still answers true: the contact counts as met although the body stays
    // put.
    b.contact_normal = vector3d(9, 9, 9);
    const capsule_colgeom& c = testing_support::capsule(*e);
    const body_contact contacts[] = {{{0, 1, 0}, {0, 1, 0}, {0, -1, 0}}};
    EXPECT_TRUE(resolve_mesh_contact(*e, t, po(), c.world_base, contacts)) << r.name;
    EXPECT_TRUE(vec_near(e->get_abs_position(), vector3d(0, 0.95f, 0) + r.move)) << r.name;
    EXPECT_EQ((b.flags & pi::PUSHED) != 0, r.moved) << r.name;
    EXPECT_TRUE(vec_near(b.contact_normal, r.moved ? vector3d(0, 1, 0) : vector3d(9, 9, 9))) << r.name;
  }
}

TEST_F(BodyContact, in_a_corner_of_floor_and_wall_the_push_is_up_and_off_the_wall) {
  auto e = make_capsule_body("CORNERED", {0.8f, 0.2f, 0}, {0, 0, 0}, {0, 0, 0}, 0.4f);
  // The floor y = 0 and a wall x = 1 facing -x, both 0.2 from the ball's centre.
  const body_contact contacts[] = {{{0, 0, 0}, {0, 1, 0}, {0, -1, 0}}, {{1, 0.5f, 0}, {-1, 0, 0}, {1, 0, 0}}};
  EXPECT_TRUE(resolve_mesh_contact(*e, 1.0f / 60.0f, po(), {0.8f, 0.2f, 0}, contacts));
  // The floor contact, moved to the wall's x and z, along the normalised sum of both normals.
  vector3d k(-1, 1, 0);
  k.normalize();
  const float dist = vector3d_dot(vector3d(1, 0, 0) - vector3d(0.8f, 0.2f, 0), k);
  EXPECT_TRUE(vec_near(body(*e).contact_normal, k));
  EXPECT_TRUE(vec_near(e->get_abs_position(), vector3d(0.8f, 0.2f, 0) + k * (0.4f - (std::fabs(dist) - 0.001f))));
}

// The sign of the plane distance picks the side and its size gives the push: 0.5 - (0.2 - 0.001) =
// 0.301, from x = -0.2 to -0.501. The stored normal is flipped to match, so it points the way the
// body was moved.
TEST_F(BodyContact, a_capsule_whose_base_lies_behind_the_contact_plane_is_pushed_out_on_its_own_side) {
  // A ball 0.2 behind a wall plane x = 0 that faces +x: pushed on along -x to its radius.
  auto e = make_capsule_body("THROUGH", {-0.2f, 0, 0}, {0, 0, 0}, {0, 0, 0}, 0.5f);
  const body_contact contacts[] = {{{0, 0, 0}, {1, 0, 0}, {-1, 0, 0}}};
  EXPECT_TRUE(resolve_mesh_contact(*e, 1.0f / 60.0f, po(), {-0.2f, 0, 0}, contacts));
  EXPECT_TRUE(vec_near(body(*e).contact_normal, {-1, 0, 0}));
  EXPECT_TRUE(vec_near(e->get_abs_position(), {-0.2f - (0.5f - (0.2f - 0.001f)), 0, 0}));
}

// Being 2.5 behind the plane is far beyond the radius of 0.5, unlike the 0.2 of the test above, so
// the contact is dropped. In the resting case the distance is 0.501 - 0.001 = 0.5, equal to the
// radius, and a push of zero answers false.
TEST_F(BodyContact, a_mesh_contact_far_behind_or_already_resting_is_nothing_to_resolve) {
  auto e = make_capsule_body("RESTING", {0, 0, 0}, {0, 0.5f, 0}, {0, 1.5f, 0}, 0.5f);
  const body_contact behind[] = {{{0, 3, 0}, {0, 1, 0}, {0, -1, 0}}};  // 2.5 behind its plane
  EXPECT_FALSE(resolve_mesh_contact(*e, 1.0f / 60.0f, po(), {0, 0.5f, 0}, behind));
  // The base sphere's surface lies on the contact plane, 0.001 counted off.
  const body_contact resting[] = {{{0, -0.001f, 0}, {0, 1, 0}, {0, -1, 0}}};
  EXPECT_FALSE(resolve_mesh_contact(*e, 1.0f / 60.0f, po(), {0, 0.5f, 0}, resting));
  EXPECT_TRUE(vec_near(e->get_abs_position(), {0, 0, 0}));
}

// The contact is given in the mesh's own space and must be placed before it reaches the
// constraint. The quarter turn takes the normal (1, 0, 0) to (0, 0, 1) and the point (1, 0, 0) to
// (5, 0, 1). The base point argument is already in world space, here at (5, 0, 2). Friction is 0
// here, against 0.4 between two plain entities.
TEST_F(BodyContact, a_body_without_a_capsule_is_held_by_a_constraint_turned_by_the_mesh_placement) {
  auto e = make_body("CRATE_RIDER", {5, 0, 2});
  po placement;
  placement.make_rotate_y(1.5707964f);
  placement.set_position({5, 0, 0});
  const body_contact contacts[] = {{{1, 0, 0}, {1, 0, 0}, {-1, 0, 0}}};
  // The capsule base point in front of the contact's plane.
  EXPECT_TRUE(resolve_mesh_contact(*e, 0.05f, placement, placement.xform_point({2, 0, 0}), contacts));
  ASSERT_EQ(constraints.calls.size(), 1u);
  const contact_constraint_params& c = constraints.calls[0].params;
  EXPECT_EQ(c.owner, e.get());
  EXPECT_TRUE(vec_near(c.normal, placement.xform_vector({1, 0, 0})));
  EXPECT_TRUE(vec_near(c.normal, {0, 0, 1}));
  EXPECT_TRUE(vec_near(c.point, {5, 0, 1}));
  EXPECT_EQ(c.friction, 0.0f);
  EXPECT_TRUE(c.one_sided);
  EXPECT_EQ(constraints.calls[0].dt, 0.05f);
}

// ---- the pair ----

TEST_F(BodyContact, which_entities_count_as_fixed_meshes) {
  struct row {
    const char* name;
    entity_flavor flavor;
    bool mesh, capsule, active, stationary, immovable;
    bool fixed;
  } rows[] = {
      {"moving mesh", entity_flavor::MOBILE, true, false, true, false, false, false},
      {"inactive mesh", entity_flavor::MOBILE, true, false, false, false, false, true},
      {"plain entity's mesh", entity_flavor::ENTITY, true, false, true, false, false, true},
      {"stationary mesh", entity_flavor::MOBILE, true, false, true, true, false, true},
      {"immovable mesh", entity_flavor::MOBILE, true, false, true, false, true, true},
      {"capsule", entity_flavor::ENTITY, false, true, false, true, false, false},
      {"no geometry", entity_flavor::ENTITY, false, false, false, true, false, false},
  };
  for (const row& r : rows) {
    entity e(entity_id("THING"), r.flavor, uint32_t{F1_MOVES});
    if (r.mesh) give_mesh(e);
    if (r.capsule) e.get_extension().geometry = new testing_support::placed_capsule(&e, {0, 0, 0}, {0, 1, 0}, 0.5f);
    e.set_active(r.active);
    e.set_stationary(r.stationary);
    // IMMOVABLE lives in the physical interface, so this row has to create one; the other rows run
    // without.
    if (r.immovable) create_physical_interface(e).flags |= pi::IMMOVABLE;
    EXPECT_EQ(is_fixed_mesh(e), r.fixed) << r.name;
  }
}

TEST_F(BodyContact, a_pair_with_a_fixed_mesh_in_either_order_lifts_the_body_off_its_top_and_the_body_loses_its_approach) {
  // The contacts as the pair test gives them: the first normal runs from the first entity towards
  // the second, the other one back; the crate's top faces up.
  const vector3d up(0, 1, 0), down(0, -1, 0);
  for (const bool crate_first : {true, false}) {
    entity crate(entity_id("CRATE"), F1_COLLISIONS);
    give_mesh(crate);
    // The capsule stands right above its origin, with no sideways offset, so no nudge shows in the
    // expected position below.
    auto e = make_capsule_body("LANDER", {0, 0.95f, 0}, {0, 0.25f, 0}, {0, 1.25f, 0}, 0.25f);
    physical_interface& b = body(*e);
    b.velocity = vector3d(1, -3, 0);
    b.flags |= pi::PUSHED;  // left from an earlier pair: cleared first
    std::vector<body_contact> contacts = {{{0, 1, 0}, crate_first ? up : down, crate_first ? down : up}};
    entity& first = crate_first ? crate : *e;
    entity& second = crate_first ? *e : crate;
    // The base point is the capsule's in both orders. Taking the wrong one of the two normals
    // would send the body down into the crate when it comes first in the pair.
    EXPECT_TRUE(resolve_contact_pair(first, second, 1.0f / 60.0f, contacts, testing_support::capsule(*e).world_base))
        << crate_first;
    EXPECT_TRUE(vec_near(e->get_abs_position(), {0, 0.95f + 0.051f, 0})) << "up, not into the crate: " << crate_first;
    EXPECT_TRUE(vec_near(b.contact_normal, up)) << crate_first;
    EXPECT_TRUE(b.flags & pi::TOUCHED);
    EXPECT_TRUE(b.flags & pi::COLLIDED);
    // The velocity (1, -3, 0) has -3 along the up normal; that part is removed and the sliding
    // part along x stays.
    EXPECT_TRUE(vec_near(b.velocity, {1, 0, 0})) << crate_first;
    EXPECT_EQ(b.touched_entity, nullptr);  // a mesh is not a capsule
  }
}

TEST_F(BodyContact, two_capsules_touching_note_each_other) {
  auto a = ball("A", {0, 0, 0});
  auto b = ball("B", {0.8f, 0, 0});
  // Here A's contact normal points at the other body, while a mesh's normal points from the mesh
  // to the body. The approach is therefore +2 along (1, 0, 0), where it was -3 along up for the
  // crate.
  body(*a).velocity = vector3d(2, 1, 0);
  std::vector<body_contact> contacts = {{{0.4f, 0, 0}, {-1, 0, 0}, {1, 0, 0}}};
  EXPECT_TRUE(resolve_contact_pair(*a, *b, 1.0f / 60.0f, contacts, testing_support::capsule(*a).world_base));
  EXPECT_EQ(body(*a).touched_entity, b.get());
  EXPECT_EQ(body(*b).touched_entity, a.get());
  // A's normal is (1, 0, 0): its approach along it is gone.
  EXPECT_TRUE(vec_near(body(*a).velocity, {0, 1, 0}));
}

// A's core runs from y = 0 to 2, so its nearest point to B's centre (1, 1, 0) is (0, 1, 0), 1
// away. The difference handed back is that of the positions, first minus second, so its length is
// not the distance answered. For the far capsule the positions give the square root of 101, where
// the cores would give 10. An entity without geometry answers 9999.
TEST_F(BodyContact, the_geometry_distance_is_between_core_segments_of_near_capsules_and_else_between_positions) {
  auto a = make_capsule_body("A", {0, 0, 0}, {0, 0, 0}, {0, 2, 0}, 0.5f);
  auto near_b = make_capsule_body("B", {1, 1, 0}, {0, 0, 0}, {0, 0, 0}, 0.5f);
  auto far_b = make_capsule_body("C", {10, 1, 0}, {0, 0, 0}, {0, 0, 0}, 0.5f);
  entity bare(entity_id("D"), uint32_t{0});
  vector3d difference;
  EXPECT_NEAR(colgeom_distance(*a, *near_b, &difference), 1.0f, 1e-6f);
  EXPECT_TRUE(vec_near(difference, {-1, -1, 0}));
  EXPECT_NEAR(colgeom_distance(*a, *far_b), std::sqrt(101.0f), 1e-5f);
  EXPECT_EQ(colgeom_distance(*a, bare), 9999.0f);
}

}  // namespace
}  // namespace zv
