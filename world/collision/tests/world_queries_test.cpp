/*
 * Runs the segment, sphere and sweep queries on three box rooms holding a few hand-placed entities
 * and walls, and compares the results with contacts worked out from the shapes. A test puts
 * entities in a region's collision or flagged list, adds the portals and walls it needs, and then
 * queries from region A through a small wrapper. The wrappers clear the hit entity and entry
 * before the call, so a value found afterwards was written by that query. Entities also carry a
 * radius counter and a pass stamp, which show whether a query tested or even marked them.
 */
#include "world/collision/world_queries.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "ai/testing/recording_ai.h"
#include "core/testing/math_expect.h"
#include "world/collision/tests/query_fixture.h"

namespace zv {
namespace {

using test::counted_entity;
using test::vec_near;
using testing_support::fake_region;
using testing_support::fake_region_entry;
using W = level_world;

// The rooms touch face to face along x: A covers 0 to 10, B 10 to 20, C 20 to 30. Touching does
// not join them: a walk leaves A through a portal, and the constructor adds none, so a test that
// needs a neighbour adds its own.
class WorldSegmentQuery : public test::query_test {
protected:
  WorldSegmentQuery() {
    a = level.add_region("A", {0, -10, -10}, {10, 10, 10});
    b = level.add_region("B", {10, -10, -10}, {20, 10, 10});
    c = level.add_region("C", {20, -10, -10}, {30, 10, 10});
  }
  fake_region& region(fake_region_entry* e) { return *e->region; }
  // The outputs are members, so they are reset here to keep one call's result from passing as the
  // next one's. The value -99 lies outside the rooms and is no unit normal component, so an
  // unwritten point or normal fails a comparison.
  bool query(const vector3d& from, const vector3d& to, uint32_t flags) {
    hit_entry = nullptr;
    hit_entity = nullptr;
    point = normal = vector3d(-99, -99, -99);
    return world_segment_query(from, to, a, flags, point, normal, &hit_entry, &hit_entity);
  }

  fake_region_entry* a;
  fake_region_entry* b;
  fake_region_entry* c;
  vector3d point, normal;
  level_region_entry* hit_entry = nullptr;
  entity* hit_entity = nullptr;
};

// The shapes all reach 1 from x = 5 towards the start at x = 0, so a single expected contact, (4,
// 0, 0) with normal (-1, 0, 0), serves every row that hits.
TEST_F(WorldSegmentQuery, accepts_entities_by_the_flags_and_then_rejects_them) {
  enum shape { sphere, capsule, box, camera_box };
  // One case: edit changes the finished entity just before the query, and hit says whether these
  // flags should let it through. Rows with the same shape differ in one flag or edit, which pins
  // the result on that difference.
  struct row {
    const char* name;
    shape kind;
    std::function<void(counted_entity&)> edit;
    uint32_t flags;
    bool hit;
  };
  auto none = [](counted_entity&) {};
  const row rows[] = {
      {"colliders: a capsule", capsule, none, W::qf_colliders, true},
      {"colliders: a mesh not colliding with entities", camera_box, none, W::qf_colliders, false},
      {"beamable", sphere, [](counted_entity& e) { e.flag_word2 |= F2_BEAMABLE; }, W::qf_beamable, true},
      {"beamable asked, scanable given", sphere, [](counted_entity& e) { e.flag_word2 |= F2_SCANABLE; },
       W::qf_beamable, false},
      {"scanable", sphere, [](counted_entity& e) { e.flag_word2 |= F2_SCANABLE; }, W::qf_scanable, true},
      {"sight blockers: a mesh", box, none, W::qf_sight_blockers, true},
      {"sight blockers: see-through", box, [](counted_entity& e) { e.flag_word2 |= F2_AI_SEES_THROUGH; },
       W::qf_sight_blockers, false},
      {"sight blockers: with an AI", box, [](counted_entity& e) { e.ai = new testing_support::recording_ai(&e); },
       W::qf_sight_blockers, false},
      {"sight blockers: no geometry", sphere, none, W::qf_sight_blockers, false},
      {"capsules: a capsule", capsule, none, W::qf_capsules, true},
      {"capsules: a mesh", box, none, W::qf_capsules, false},
      {"no capsules rejects what colliders accepted", capsule, none, W::qf_colliders | W::qf_no_capsules, false},
      {"no capsules leaves meshes", box, none, W::qf_colliders | W::qf_no_capsules, true},
      {"hidden", box, [](counted_entity& e) { e.flag_word1 &= ~F1_VISIBLE; }, W::qf_colliders, true},
      {"hidden, visible only", box, [](counted_entity& e) { e.flag_word1 &= ~F1_VISIBLE; },
       W::qf_colliders | W::qf_visible_only, false},
      {"untargetable, targetable only", box, [](counted_entity& e) { e.flag_word2 |= F2_NOT_TARGETABLE; },
       W::qf_colliders | W::qf_targetable_only, false},
      {"terrain only: no entity part", capsule, none, W::qf_terrain, false},
  };
  for (const row& r : rows) {
    counted_entity* e = nullptr;
    switch (r.kind) {
      case sphere: e = make({5, 0, 0}, 1.0f); break;
      case capsule: e = capsule_at({5, 0, 0}, 1.0f, 1.0f); break;
      case box: e = box_at({5, 0, 0}, {-1, -1, -1}, {1, 1, 1}); break;
      // The same box as the case above with another mesh flag, so a miss comes from the flag and
      // not from the geometry.
      case camera_box: e = box_at({5, 0, 0}, {-1, -1, -1}, {1, 1, 1}, mesh_colgeom::COLLIDES_WITH_CAMERA); break;
    }
    r.edit(*e);
    // Assigning replaces the list. Entities of earlier rows stay alive in the fixture but can no
    // longer be found.
    region(a).collision = {e};
    EXPECT_EQ(query({0, 0, 0}, {10, 0, 0}, r.flags), r.hit) << r.name;
    if (r.hit) {
      EXPECT_TRUE(vec_near(point, vector3d(4, 0, 0))) << r.name;
      EXPECT_TRUE(vec_near(normal, vector3d(-1, 0, 0))) << r.name;
      EXPECT_EQ(hit_entity, e) << r.name;
      EXPECT_EQ(hit_entry, a) << r.name;
    }
  }
}

// The two calls share mesh and segment. The flagged list needs no further accepting flag:
// qf_flagged_list by itself both picks the list and lets a camera mesh through.
TEST_F(WorldSegmentQuery, the_flagged_list_takes_entities_with_camera_collision) {
  counted_entity* cam_blocker = box_at({5, 0, 0}, {-1, -1, -1}, {1, 1, 1}, mesh_colgeom::COLLIDES_WITH_CAMERA);
  region(a).flagged = {cam_blocker};
  EXPECT_FALSE(query({0, 0, 0}, {10, 0, 0}, W::qf_colliders)) << "the collision list is empty";
  EXPECT_TRUE(query({0, 0, 0}, {10, 0, 0}, W::qf_flagged_list));
  EXPECT_EQ(hit_entity, cam_blocker);
}

TEST_F(WorldSegmentQuery, keeps_the_nearest_hit_and_stops_at_one_on_the_start) {
  counted_entity* far = make({8, 0, 0}, 1.0f);
  counted_entity* near = capsule_at({4, 0, 0}, 1.0f, 1.0f);
  region(a).collision = {far, near};
  ASSERT_TRUE(query({0, 0, 0}, {10, 0, 0}, W::qf_colliders | W::qf_capsules | W::qf_scanable));
  EXPECT_EQ(hit_entity, near);
  EXPECT_TRUE(vec_near(point, vector3d(3, 0, 0)));

  // The start inside the first one: its hit lies behind the start, and nothing is tested after it.
  counted_entity* around = make({0.5f, 0, 0}, 1.0f);
  around->flag_word2 |= F2_SCANABLE;
  // This capsule would be accepted through qf_capsules and met at x = 2, so only the early stop
  // keeps it out. capsule_at cleared its counter, hence the 0 expected below.
  counted_entity* untested = capsule_at({3, 0, 0}, 1.0f, 1.0f);
  region(a).collision = {around, untested};
  ASSERT_TRUE(query({0, 0, 0}, {10, 0, 0}, W::qf_capsules | W::qf_scanable));
  EXPECT_EQ(hit_entity, around);
  EXPECT_EQ(untested->radius_asked, 0);
  // A stamp differing from the current pass shows that the entity was not even marked, so the loop
  // ended before reaching it.
  EXPECT_NE(untested->pass_stamp, entity::pass_counter);
}

// The pass stamp prevents double work: an entity listed in two regions is marked at its first test
// and skipped at the second. A disabled entity is dropped before marking, so neither its stamp nor
// its counter changes.
TEST_F(WorldSegmentQuery, tests_an_entity_once_and_skips_disabled_ones_unmarked) {
  counted_entity* twice = capsule_at({15, 5, 0}, 1.0f, 1.0f);  // beside the segment in both regions
  // Stands right on the segment, so it would be hit if its collisions were on.
  counted_entity* disabled = capsule_at({5, 0, 0}, 1.0f, 1.0f);
  disabled->enable_collisions(false, false);
  region(a).collision = {twice, disabled};
  region(b).collision = {twice};
  // Without this portal the walk would end in A, and the single radius request would prove nothing
  // about the second listing.
  level.add_portal(a, b, {10, 0, 0}, {1, 0, 0}, 5.0f);
  EXPECT_FALSE(query({1, 0, 0}, {19, 0, 0}, W::qf_colliders));
  EXPECT_EQ(twice->radius_asked, 1);
  EXPECT_EQ(disabled->radius_asked, 0);
  EXPECT_NE(disabled->pass_stamp, entity::pass_counter);
  EXPECT_EQ(twice->pass_stamp, entity::pass_counter);
}

TEST_F(WorldSegmentQuery, a_segment_too_short_finds_no_entity_but_the_terrain_still_runs) {
  counted_entity* e = make({0, 0, 0}, 1.0f);
  e->flag_word2 |= F2_SCANABLE;
  region(a).collision = {e};
  // The wall lies between the start and the end at z = 0.0009, so the terrain has something to hit
  // even on a segment too short for entities.
  level.walls.push_back({{0, 0, 0.0005f}, {0, 0, -1}});  // solid beyond z = 0.0005
  EXPECT_FALSE(query({0, 0, 0}, {0, 0, 0.0009f}, W::qf_scanable));
  EXPECT_TRUE(query({0, 0, 0}, {0, 0, 0.0009f}, W::qf_scanable | W::qf_terrain));
  EXPECT_EQ(hit_entity, nullptr) << "a terrain hit leaves the entity unwritten";
  EXPECT_EQ(hit_entry, nullptr);
  EXPECT_TRUE(vec_near(normal, vector3d(0, 0, -1)));
}

// The terrain runs first and its hit becomes the new end. Here the segment is cut from 10 to 6;
// the capsule at 8 begins at x = 7 and is out of reach, while the one at 4 begins at x = 3 and
// replaces the wall as the answer.
TEST_F(WorldSegmentQuery, a_terrain_hit_shortens_the_segment_and_an_entity_before_it_wins) {
  counted_entity* before = capsule_at({4, 0, 0}, 1.0f, 1.0f);
  counted_entity* beyond = capsule_at({8, 0, 0}, 1.0f, 1.0f);
  level.walls.push_back({{6, 0, 0}, {-1, 0, 0}});
  region(a).collision = {beyond};
  ASSERT_TRUE(query({0, 0, 0}, {10, 0, 0}, W::qf_terrain | W::qf_colliders));
  EXPECT_EQ(hit_entity, nullptr) << "the capsule beyond the wall is not reached";
  EXPECT_TRUE(vec_near(point, vector3d(6, 0, 0)));
  region(a).collision = {beyond, before};
  ASSERT_TRUE(query({0, 0, 0}, {10, 0, 0}, W::qf_terrain | W::qf_colliders));
  EXPECT_EQ(hit_entity, before);
  EXPECT_TRUE(vec_near(point, vector3d(3, 0, 0)));
}

// The walk does not try other openings after one has answered. Both portals lie in the same place,
// so the one to B, added first, hides the capsule in C until it is closed.
TEST_F(WorldSegmentQuery, walks_through_the_first_portal_it_passes_and_takes_that_answer) {
  counted_entity* in_c = capsule_at({25, 0, 0}, 1.0f, 1.0f);
  region(c).collision = {in_c};
  // Two openings out of A that the segment passes: to B (empty) and to C.
  auto* to_b = level.add_portal(a, b, {10, 0, 0}, {1, 0, 0}, 5.0f);
  level.add_portal(a, c, {10, 0, 0}, {1, 0, 0}, 5.0f);
  EXPECT_FALSE(query({1, 0, 0}, {29, 0, 0}, W::qf_colliders)) << "B answers, and finds nothing";
  to_b->closed = true;
  EXPECT_TRUE(query({1, 0, 0}, {29, 0, 0}, W::qf_colliders)) << "a closed portal is passed over";
  EXPECT_EQ(hit_entity, in_c);
  EXPECT_EQ(hit_entry, c);
}

// The portal's centre is at y = 0 and its radius is 2, so a segment at y = 2 is exactly on the
// limit and passes. At y = 2.001 it is refused, although it would still run into the capsule in B.
TEST_F(WorldSegmentQuery, a_portal_exactly_its_radius_from_the_segment_is_still_tested) {
  counted_entity* in_b = capsule_at({15, 2, 0}, 1.0f, 1.0f);
  region(b).collision = {in_b};
  auto* door = level.add_portal(a, b, {10, 0, 0}, {1, 0, 0}, 3.0f);
  door->radius = 2.0f;  // smaller than the opening, so that the face test decides
  EXPECT_TRUE(query({5, 2, 0}, {15, 2, 0}, W::qf_colliders));
  EXPECT_EQ(hit_entity, in_b);
  EXPECT_FALSE(query({5, 2.001f, 0}, {15, 2.001f, 0}, W::qf_colliders));
  door->closed = true;
  EXPECT_FALSE(query({5, 2, 0}, {15, 2, 0}, W::qf_colliders)) << "a closed portal stops the walk";
}

TEST_F(WorldSegmentQuery, meshes_are_hit_from_behind_only_when_two_sided) {
  // A box whose faces face outward; the segment starts inside it.
  counted_entity* crate = box_at({5, 0, 0}, {-1, -1, -1}, {1, 1, 1});
  region(a).collision = {crate};
  EXPECT_FALSE(query({5, 0, 0}, {9, 0, 0}, W::qf_colliders));
  EXPECT_TRUE(query({5, 0, 0}, {9, 0, 0}, W::qf_colliders | W::qf_two_sided));
  EXPECT_TRUE(vec_near(point, vector3d(6, 0, 0)));
  // The normal is the face's own outward one. It is not turned towards the start, so for a hit
  // from inside it points along the segment.
  EXPECT_TRUE(vec_near(normal, vector3d(1, 0, 0)));
}

// The ball's edge is 0.5 short of the plain segment, since it lies 1.5 away with radius 1. With
// the start displaced by the whole move to (0, 0, -3), the segment to (10, 0, 0) passes through
// (5, 0, -1.5), the ball's centre.
TEST_F(WorldSegmentQuery, a_moving_start_follows_the_entitys_pending_move) {
  counted_entity* mover = make({5, 0, -1.5f}, 1.0f);
  mover->flag_word2 |= F2_SCANABLE;
  mover->start_timed_translate({0, 0, -3}, 1.0f);
  region(a).collision = {mover};
  EXPECT_FALSE(query({0, 0, 0}, {10, 0, 0}, W::qf_scanable));
  EXPECT_TRUE(query({0, 0, 0}, {10, 0, 0}, W::qf_scanable | W::qf_moving_start));
}

TEST_F(WorldSegmentQuery, without_geometry_an_entity_is_a_sphere_whose_normal_points_back_to_the_start) {
  counted_entity* ball = make({5, 0, 0}, 1.0f);
  ball->flag_word2 |= F2_BEAMABLE;
  region(a).collision = {ball};
  // The segment ends at the ball's centre, so the contact lies 1 before it, near (4.29, 0.71, 0),
  // and the expected normal is about (-0.71, 0.71, 0).
  ASSERT_TRUE(query({2, 3, 0}, {5, 0, 0}, W::qf_beamable));
  const vector3d back = vector3d(2, 3, 0) - point;
  EXPECT_TRUE(vec_near(normal, back * (1.0f / back.length())));
}

class WorldSphereQuery : public WorldSegmentQuery {
protected:
  // Unlike query, this leaves point and normal as the last call set them, so they mean something
  // only after a hit.
  bool sphere(const vector3d& centre, float radius, uint32_t flags) {
    hit_entry = nullptr;
    hit_entity = nullptr;
    return world_sphere_query(centre, radius, a, flags, point, normal, &hit_entry, &hit_entity);
  }
};

TEST_F(WorldSphereQuery, touches_only_mesh_geometry) {
  counted_entity* ball = make({5, 0, 0}, 1.0f);
  ball->flag_word2 |= F2_SCANABLE;
  counted_entity* pill = capsule_at({5, 0, 0}, 1.0f, 1.0f);
  region(a).collision = {ball, pill};
  EXPECT_FALSE(sphere({5, 0, 0}, 2.0f, W::qf_colliders | W::qf_scanable));
  counted_entity* crate = box_at({5, 0, 0}, {-1, -1, -1}, {1, 1, 1});
  region(a).collision = {ball, pill, crate};
  // The centre is 0.5 from the crate's face at x = 6, within the radius of 1, and 1.5 from the
  // crate's origin, within its corner distance of about 1.73.
  ASSERT_TRUE(sphere({6.5f, 0, 0}, 1.0f, W::qf_colliders | W::qf_scanable));
  EXPECT_EQ(hit_entity, crate);
  EXPECT_EQ(hit_entry, a);
  EXPECT_TRUE(vec_near(point, vector3d(6, 0, 0)));
  EXPECT_TRUE(vec_near(normal, vector3d(1, 0, 0)));
  EXPECT_FALSE(sphere({6.5f, 0, 0}, 0.0001f, W::qf_colliders)) << "too small to find an entity";
  // The centre must lie within the crate's own radius (the box's corner, sqrt 3): the query's radius
  // does not count.
  EXPECT_FALSE(sphere({7, 0, 0}, 1.5f, W::qf_colliders));
}

// As with the segment, the terrain goes first and its contact limits what follows: the radius
// falls from 1 to 0.3, which no longer reaches the crate's face 0.5 away.
TEST_F(WorldSphereQuery, a_terrain_contact_shrinks_the_radius_for_the_entities) {
  counted_entity* crate = box_at({5, 0, 0}, {-1, -1, -1}, {1, 1, 1});
  region(a).collision = {crate};
  level.walls.push_back({{6.5f, 0, 0.3f}, {0, 0, -1}});  // 0.3 from the centre
  ASSERT_TRUE(sphere({6.5f, 0, 0}, 1.0f, W::qf_terrain | W::qf_colliders));
  EXPECT_EQ(hit_entity, nullptr) << "the crate, 0.5 away, is farther than the wall";
  EXPECT_TRUE(vec_near(point, vector3d(6.5f, 0, 0.3f)));
  level.walls.clear();
  ASSERT_TRUE(sphere({6.5f, 0, 0}, 1.0f, W::qf_terrain | W::qf_colliders));
  EXPECT_EQ(hit_entity, crate);
}

TEST_F(WorldSphereQuery, walks_into_a_region_whose_portal_the_sphere_reaches) {
  // The box starts at the entity's origin, so its near face is at x = 11, 1.5 from the sphere's
  // centre, and the door at x = 10 is 0.5 away.
  counted_entity* crate = box_at({11, 0, 0}, {0, -1, -1}, {1, 1, 1});
  region(b).collision = {crate};
  level.add_portal(a, b, {10, 0, 0}, {1, 0, 0}, 2.0f);
  ASSERT_TRUE(sphere({9.5f, 0, 0}, 2.0f, W::qf_colliders));
  EXPECT_EQ(hit_entry, b);
  EXPECT_TRUE(vec_near(point, vector3d(11, 0, 0)));
  EXPECT_FALSE(sphere({5, 0, 0}, 2.0f, W::qf_colliders)) << "the portal out of reach";
}

// The sweep's result is the reverse of the other queries: true means the way is clear, false that
// something was met. The stop written is the contact on the surface touched, not the place of the
// sphere's centre.
class WorldSphereSweep : public WorldSegmentQuery {};

TEST_F(WorldSphereSweep, tests_the_meshes_of_the_start_region_before_the_terrain) {
  counted_entity* crate = box_at({5, 0, 0}, {-1, -1, -1}, {1, 1, 1});
  crate->set_radius(2.0f);
  counted_entity* beyond = box_at({11, 0, 0}, {-1, -1, -1}, {1, 1, 1});
  beyond->set_radius(2.0f);
  region(a).flagged = {crate};
  region(b).flagged = {beyond};
  level.add_portal(a, b, {10, 0, 0}, {1, 0, 0}, 5.0f);
  level.walls.push_back({{7, 0, 0}, {-1, 0, 0}});
  vector3d stop(-99, -99, -99);
  EXPECT_FALSE(world_sphere_sweep({6.5f, 0, 0}, 1.0f, {1, 0, 0}, a, stop, false));
  EXPECT_TRUE(vec_near(stop, vector3d(7, 0, 0))) << "the terrain alone";
  EXPECT_FALSE(world_sphere_sweep({6.5f, 0, 0}, 1.0f, {-1, 0, 0}, a, stop, true));
  EXPECT_TRUE(vec_near(stop, vector3d(6, 0, 0))) << "the crate answers without the terrain";
  level.walls.clear();
  // Region A is passed although x = 10.5 lies in B, so A's flagged list is the one read and the
  // box filed under B stays out.
  EXPECT_TRUE(world_sphere_sweep({10.5f, 0, 0}, 1.0f, {1, 0, 0}, a, stop, true)) << "a neighbour's mesh is not tested";
  counted_entity* pill = capsule_at({3, 0, 0}, 1.0f, 1.0f);
  pill->set_radius(2.0f);
  // The pill spans x = 2 to 4 and the sweep starts inside it, yet the way counts as clear because
  // a capsule is not a mesh.
  region(a).flagged = {pill};
  EXPECT_TRUE(world_sphere_sweep({3.5f, 0, 0}, 1.0f, {1, 0, 0}, a, stop, true)) << "only meshes";
}

}  // namespace
}  // namespace zv
