/*
 * Puts three questions to a level made of a floor and a wall: which sector holds a point, where a
 * segment crosses into solid space, and whether a sphere lies clear of it. SetUp loads a new level
 * before each test, and each test runs its query over a table of rows whose names label the
 * failures. Output vectors start at -99, so a segment that reports no hit must leave them as they
 * were.
 */
#include "world/terrain/bsp_tree.h"

#include <gtest/gtest.h>

#include <string>

#include "core/testing/math_expect.h"
#include "world/terrain/tests/terrain_fixture.h"

namespace zv {
namespace {

using test::vec_near;

// The queries on the fixture two_planes.terx: open space is y >= 0 and x <= 5 (the room); below
// the floor and beyond the wall is solid.
class BspTree : public test::terrain_test {
protected:
  void SetUp() override {
    // The terrain's constructor reads the file, so it has to be in place before load.
    place({"two_planes.terx"});
    level = load("two_planes.terx");
    room = level->find_region(pooled_string("ROOM"));
  }
  std::unique_ptr<terrain> level;
  region_entry* room = nullptr;
};

TEST_F(BspTree, points_find_their_sector) {
  struct row {
    const char* name;
    vector3d p;
    bool in_room;
  };
  const row rows[] = {
      {"in the room", {1, 1, 1}, true},
      {"exactly on the floor goes right", {1, 0, 0}, true},
      {"exactly on the wall goes right", {5, 1, 0}, true},
      {"below the floor", {1, -0.001f, 0}, false},
      {"beyond the wall", {5.001f, 1, 0}, false},
  };
  for (const row& r : rows) {
    const sector* s = level->find_sector(r.p);
    EXPECT_EQ(s != nullptr, r.in_room) << r.name;
    if (s) {
      EXPECT_EQ(s->entry, room) << r.name;
    }
  }
}

TEST_F(BspTree, segments_report_where_they_cross_into_solid_space) {
  const vector3d unset(-99, -99, -99);
  struct row {
    const char* name;
    vector3d from, to;
    bool hit;
    vector3d point, normal;
  };
  // The normal faces the segment's start, so the one wall at x = 5 gives -1 from the room and 1
  // from beyond it. The near-floor row runs from 0.005 above to 0.005 below, within the 0.01
  // slack, and counts as no crossing.
  const row rows[] = {
      {"down onto the floor", {0, 1, 0}, {0, -1, 0}, true, {0, 0, 0}, {0, 1, 0}},
      {"into the wall: the normal faces the room", {0, 1, 0}, {10, 1, 0}, true, {5, 1, 0}, {-1, 0, 0}},
      {"out of the wall: the normal faces into it", {10, 1, 0}, {0, 1, 0}, true, {5, 1, 0}, {1, 0, 0}},
      {"along the floor within 0.01: on the open side", {0, 0.005f, 0}, {3, -0.005f, 0}, false, unset, unset},
      {"wholly in the room", {0, 1, 0}, {3, 2, 1}, false, unset, unset},
      {"wholly in solid space, crossing no plane", {0, -2, 0}, {1, -3, 0}, false, unset, unset},
  };
  for (const row& r : rows) {
    vector3d point = unset, normal = unset;
    EXPECT_EQ(level->intersect_segment(r.from, r.to, point, normal), r.hit) << r.name;
    EXPECT_TRUE(vec_near(point, r.point)) << r.name;
    EXPECT_TRUE(vec_near(normal, r.normal)) << r.name;
  }
}

TEST_F(BspTree, spheres_in_open_space_are_clear) {
  const vector3d down(0, -1, 0);
  const vector3d unset(-99, -99, -99);
  struct row {
    const char* name;
    vector3d centre;
    float radius;
    bool clear;
    vector3d point, normal;
  };
  // The contact point is the centre carried onto the plane: from (4.5, 2, 0) the wall is 0.5 away,
  // less than the radius 1, which gives (5, 2, 0). A buried sphere gets its own centre back, with
  // the floor's normal.
  const row rows[] = {
      {"floating in the room", {0, 3, 0}, 1, true, unset, unset},
      {"resting on the floor, radius above its height", {0, 0.5f, 0}, 1, false, {0, 0, 0}, {0, 1, 0}},
      {"just clear of the floor", {0, 1.001f, 0}, 1, true, unset, unset},
      {"buried below the floor", {0, -5, 0}, 1, false, {0, -5, 0}, {0, 1, 0}},
      {"against the wall", {4.5f, 2, 0}, 1, false, {5, 2, 0}, {-1, 0, 0}},
  };
  for (const row& r : rows) {
    vector3d point = unset, normal = unset;
    EXPECT_EQ(level->sphere_clear(r.centre, r.radius, down, normal, point), r.clear) << r.name;
    if (!r.clear) {
      EXPECT_TRUE(vec_near(point, r.point)) << r.name;
      EXPECT_TRUE(vec_near(normal, r.normal)) << r.name;
    }
  }
  // The query turns planes around while it walks and puts them back.
  EXPECT_EQ(level->tree->node(level->tree->root()).split.normal.y, 1.0f);
  // Turning a plane round negates its normal and its d together, so a plane left turned would read
  // 5 here and swap its sides for later queries.
  EXPECT_EQ(level->tree->node(1).split.d, -5.0f);
}

}  // namespace
}  // namespace zv
