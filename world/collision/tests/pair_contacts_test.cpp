/*
 * Tests the contacts found between pairs of collision shapes: capsule with capsule, capsule with
 * mesh, and mesh with mesh. Each contact is one entry in three parallel lists: a point, the
 * direction from the first shape to the second, and the opposite direction. The calls add to the
 * lists they are given, so a test that reuses them clears them in between. The last tests cover
 * the distance between two shapes and the closest points of two segments.
 */
#include "world/collision/pair_contacts.h"

#include <gtest/gtest.h>

#include <memory>

#include "core/testing/math_expect.h"
#include "core/testing/scoped_install.h"
#include "entity/base/entity.h"
#include "world/collision/capsule_colgeom.h"
#include "world/collision/tests/coll_fixture.h"

namespace zv {
namespace {

using test::vec_near;

// A capsule of an owner standing at position, its axis from base to end in world space.
struct placed_capsule {
  // Writes the world axis and radius directly, without a transform, so the owner's position does
  // not move the axis. The owner is declared before the capsule because the capsule's constructor
  // takes its address.
  placed_capsule(const vector3d& position, const vector3d& base, const vector3d& end, float r)
      : owner(entity_id(), 0u), capsule(&owner) {
    owner.set_rel_position(position);
    capsule.set_definition({base, end, r});
    capsule.world_base = base;
    capsule.world_end = end;
    capsule.world_radius = r;
  }
  entity owner;
  capsule_colgeom capsule;
};

class PairContacts : public ::testing::Test {
protected:
  testing_support::scoped_instance<entity_registry> registry;
  contact_lists lists;
};

// Both axes have no length, so the capsules are spheres. Their centres are 2 apart, exactly the
// sum of the radii, and that does not yet count as a contact.
TEST_F(PairContacts, bounding_spheres_that_only_touch_give_no_contact) {
  placed_capsule a({0, 0, 0}, {0, 0, 0}, {0, 0, 0}, 1.0f);
  placed_capsule b({2, 0, 0}, {2, 0, 0}, {2, 0, 0}, 1.0f);
  EXPECT_FALSE(colgeom_pair_contacts(&a.capsule, &b.capsule, lists, 0, vector3d(0, 0, 0)));
  EXPECT_EQ(lists.size(), 0u);
}

// The axes are 1.5 apart with radii adding up to 2, so they overlap. The point is halfway between
// the axes, at 0.75, and normals_ab points from a towards b.
TEST_F(PairContacts, upright_capsules_touch_midway_between_their_axes) {
  placed_capsule a({0, 0, 0}, {0, 0, 0}, {0, 2, 0}, 1.0f);
  placed_capsule b({1.5f, 0, 0}, {1.5f, 0, 0}, {1.5f, 2, 0}, 1.0f);
  ASSERT_TRUE(colgeom_pair_contacts(&a.capsule, &b.capsule, lists, 0, vector3d(0, 0, 0)));
  ASSERT_EQ(lists.size(), 1u);
  EXPECT_NEAR(lists.points[0].x, 0.75f, 1e-5f);
  EXPECT_TRUE(vec_near(lists.normals_ab[0], vector3d(1, 0, 0)));
  EXPECT_TRUE(vec_near(lists.normals_ba[0], vector3d(-1, 0, 0)));
}

// Two capsules touch when their axes come closer than 0.3 + 0.3 = 0.6, and the contact lies midway
// between the closest points. In the crossed row beyond the end, the top of a at y = 2 and the
// axis of b at 2.4 are 0.4 apart, which gives y = 2.2. In line, 2 and 2.5 give 2.25, while 2.7 is
// 0.7 away and misses.
TEST_F(PairContacts, crossed_and_end_to_end_capsules_pair_their_closest_points) {
  struct row {
    const char* name;
    vector3d b_base, b_end;
    float radius;
    bool touch;
    vector3d point;
  } rows[] = {
      {"crossing axes", {-1, 1, 0.5f}, {1, 1, 0.5f}, 0.3f, true, {0, 1, 0.25f}},
      {"crossing too far", {-1, 1, 0.7f}, {1, 1, 0.7f}, 0.3f, false, {}},
      {"beyond the end, crossed", {-1, 2.4f, 0}, {1, 2.4f, 0}, 0.3f, true, {0, 2.2f, 0}},
      {"in line, facing ends", {0, 2.5f, 0}, {0, 4, 0}, 0.3f, true, {0, 2.25f, 0}},
      {"in line, apart", {0, 2.7f, 0}, {0, 4, 0}, 0.3f, false, {}},
  };
  for (const row& r : rows) {
    lists.clear();
    placed_capsule a({0, 0, 0}, {0, 0, 0}, {0, 2, 0}, r.radius);
    placed_capsule b(r.b_base, r.b_base, r.b_end, r.radius);
    EXPECT_EQ(capsule_capsule_contact(a.capsule, b.capsule, lists), r.touch) << r.name;
    if (r.touch && lists.size() == 1) {
      EXPECT_TRUE(vec_near(lists.points[0], r.point)) << r.name;
    }
  }
}

// Parallel axes have no single closest pair, so the middle of the stretch they share is used. The
// distance returned is between the axes, with the radii not taken off.
TEST_F(PairContacts, parallel_axes_side_by_side_meet_in_their_overlap) {
  placed_capsule a({0, 0, 0}, {0, 0, 0}, {0, 2, 0}, 0.5f);
  placed_capsule b({0.8f, 1, 0}, {0.8f, 1, 0}, {0.8f, 3, 0}, 0.5f);
  float distance = 0.0f;
  vector3d delta;
  ASSERT_TRUE(capsule_capsule_contact(a.capsule, b.capsule, lists, &distance, &delta));
  EXPECT_NEAR(distance, 0.8f, 1e-5f);
  EXPECT_NEAR(lists.points[0].y, 1.5f, 1e-5f);  // the middle of the stretch 1 .. 2
  EXPECT_TRUE(vec_near(lists.normals_ab[0], vector3d(1, 0, 0)));
}

// A floor of two triangles over x, z in -1 .. 1 at y = 0, facing up.
tools::coll_description floor_quad() {
  tools::coll_description d;
  // The two triangles meet along the diagonal x = z, and their corner order makes both normals
  // point up. A capsule over that diagonal touches both.
  d.add_triangle({-1, 0, -1}, {-1, 0, 1}, {1, 0, 1});
  d.add_triangle({-1, 0, -1}, {1, 0, 1}, {1, 0, -1});
  return d;
}

// Beside the edge the slanting distance decides: 0.2 out and 0.2 up is about 0.28, within the
// radius of 0.3, while 0.4 out is about 0.45. Even there the normals are the floor's own and do
// not slant towards the edge.
TEST_F(PairContacts, a_capsule_on_a_floor_gets_the_floor_normal_once_per_touching_triangle) {
  auto floor = test::make_mesh(floor_quad());
  struct row {
    const char* name;
    vector3d base;
    int contacts;
  } rows[] = {
      {"inside one triangle", {0.5f, 0.2f, -0.3f}, 1},
      {"over the shared diagonal", {0.0f, 0.2f, 0.0f}, 2},
      {"beside the edge, touching it", {1.2f, 0.2f, 0.5f}, 1},
      {"beside the edge, too far", {1.4f, 0.2f, 0.5f}, 0},
      {"above the floor", {0.5f, 0.4f, -0.3f}, 0},
  };
  for (const row& r : rows) {
    lists.clear();
    placed_capsule c(r.base, r.base, r.base + vector3d(0, 2, 0), 0.3f);
    EXPECT_EQ(colgeom_pair_contacts(&c.capsule, floor.get(), lists, 0, vector3d(0, 0, 0)), r.contacts > 0) << r.name;
    ASSERT_EQ(static_cast<int>(lists.size()), r.contacts) << r.name;
    for (size_t i = 0; i < lists.size(); ++i) {
      EXPECT_TRUE(vec_near(lists.normals_ab[i], vector3d(0, -1, 0))) << r.name;
      EXPECT_TRUE(vec_near(lists.normals_ba[i], vector3d(0, 1, 0))) << r.name;
    }
  }
}

// The capsule stands over the diagonal, so there are two contacts to compare. They must come in
// the same order both ways, with equal points and only the two normal lists exchanged.
TEST_F(PairContacts, mesh_first_gives_the_capsule_contacts_with_the_directions_exchanged) {
  auto floor = test::make_mesh(floor_quad());
  placed_capsule c({0, 0.2f, 0}, {0, 0.2f, 0}, {0, 2.2f, 0}, 0.3f);
  contact_lists other;
  ASSERT_TRUE(colgeom_pair_contacts(&c.capsule, floor.get(), lists, 0, vector3d(0, 0, 0)));
  ASSERT_TRUE(colgeom_pair_contacts(floor.get(), &c.capsule, other, 0, vector3d(0, 0, 0)));
  ASSERT_EQ(lists.size(), other.size());
  for (size_t i = 0; i < lists.size(); ++i) {
    EXPECT_TRUE(vec_near(lists.points[i], other.points[i]));
    EXPECT_TRUE(vec_near(lists.normals_ab[i], other.normals_ba[i]));
    EXPECT_TRUE(vec_near(lists.normals_ba[i], other.normals_ab[i]));
  }
}

TEST_F(PairContacts, scanning_every_triangle_finds_what_the_buckets_leave_out) {
  // A triangle whose stored centre and radius lie far from its corners: the buckets, found from
  // the bounds, never offer it for a capsule standing on it.
  tools::coll_description d;
  d.vertices = {{-1, 0, -1}, {-1, 0, 1}, {1, 0, 1}};
  tools::coll_face f;
  f.corners = {0, 1, 2};
  f.centre = tools::coll_point{-40, 0, 0};
  f.radius = 50.0f;
  d.faces.push_back(f);
  auto mesh = test::make_mesh(d);
  // The lower end is 0.2 above the triangle and the radius is 0.3, so there is a contact as soon
  // as the triangle is tested at all.
  placed_capsule c({-0.5f, 0.2f, 0.5f}, {-0.5f, 0.2f, 0.5f}, {-0.5f, 1.2f, 0.5f}, 0.3f);
  EXPECT_TRUE(capsule_mesh_contacts(c.capsule, *mesh, lists, true));
  EXPECT_EQ(lists.size(), 1u);
}

TEST_F(PairContacts, meshes_touch_where_an_edge_of_one_crosses_the_other) {
  auto floor = test::make_mesh(floor_quad());
  tools::coll_description wall;
  // The wall stands at z = 0.2 and runs from y = -1 to 1, so its two slanting edges go through the
  // floor at x = -0.25 and x = 0.25.
  wall.add_triangle({-0.5f, -1, 0.2f}, {0.5f, -1, 0.2f}, {0, 1, 0.2f});
  auto upright = test::make_mesh(wall);
  ASSERT_TRUE(colgeom_pair_contacts(upright.get(), floor.get(), lists, 0, vector3d(0, 0, 0)));
  ASSERT_GE(lists.size(), 1u);
  EXPECT_NEAR(lists.points[0].y, 0.0f, 1e-5f);
  // The floor is the second shape here, so its upward normal is found in normals_ba.
  EXPECT_TRUE(vec_near(lists.normals_ba[0], vector3d(0, 1, 0)));
  lists.clear();
  EXPECT_EQ(colgeom_pair_contacts(upright.get(), floor.get(), lists, pair_first_contact_only, vector3d(0, 0, 0)),
            true);
  EXPECT_LE(lists.size(), 2u);  // one per triangle of the floor at most
}

TEST_F(PairContacts, the_distance_of_two_capsules_is_between_their_axes) {
  placed_capsule a({0, 0, 0}, {0, 0, 0}, {0, 2, 0}, 1.0f);
  // The owner is placed 3 below its axis on purpose: the distance has to come from the capsules'
  // world axes and not from where their owners stand.
  placed_capsule b({1.5f, -3, 0}, {1.5f, 0, 0}, {1.5f, 2, 0}, 1.0f);
  vector3d delta;
  EXPECT_NEAR(colgeom_pair_distance(&a.capsule, &b.capsule, &delta), 1.5f, 1e-5f);
  // The delta runs from the second shape to the first, against the direction of normals_ab.
  EXPECT_TRUE(vec_near(delta, vector3d(-1.5f, 0, 0)));
  // When either shape is null the result is 9999, and the delta may be null too.
  EXPECT_EQ(colgeom_pair_distance(&a.capsule, nullptr, nullptr), 9999.0f);
  EXPECT_EQ(colgeom_pair_distance(nullptr, &b.capsule, &delta), 9999.0f);
}

TEST(SegmentSegmentClosest, points_and_parallel_segments_at_the_thresholds) {
  vector3d a, b;
  // A segment only 0.005 long is treated as a point, and its start is the answer for that side.
  segment_segment_closest({0, 0, 0}, {0, 0.005f, 0}, {1, 0, 0}, {1, 2, 0}, a, b);  // first is a point
  EXPECT_TRUE(vec_near(a, vector3d(0, 0, 0)));
  EXPECT_TRUE(vec_near(b, vector3d(1, 0, 0)));
  // Parallel: the second's start, and the point of the first beside it.
  segment_segment_closest({0, 0, 0}, {0, 2, 0}, {1, 1, 0}, {1, 3, 0}, a, b);
  EXPECT_TRUE(vec_near(a, vector3d(0, 1, 0)));
  EXPECT_TRUE(vec_near(b, vector3d(1, 1, 0)));
  // Two segments that cross at right angles, one unit apart in z: each closest point is the middle
  // of its segment.
  segment_segment_closest({-1, 0, 0}, {1, 0, 0}, {0, -1, 1}, {0, 1, 1}, a, b);
  EXPECT_TRUE(vec_near(a, vector3d(0, 0, 0)));
  EXPECT_TRUE(vec_near(b, vector3d(0, 0, 1)));
}

// Each contact adds one entry to all three lists, so all of them need the room.
TEST(ContactLists, reserving_makes_room_for_1024_contacts) {
  reserve_contact_lists();
  EXPECT_GE(pair_contact_lists().points.capacity(), 1024u);
  EXPECT_GE(pair_contact_lists().normals_ab.capacity(), 1024u);
  EXPECT_GE(pair_contact_lists().normals_ba.capacity(), 1024u);
}

}  // namespace
}  // namespace zv
