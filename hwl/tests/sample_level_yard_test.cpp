// The sample level's movement yard, loaded with the level: a region of 60 x 60 beyond the west
// room's far door, its blocks (box, fence, overhang and the slab beside it, the ledged wall, the
// tunnel, the slot's posts, the niche) entities with collision meshes, its crawl classes, camera
// box and camera track from the scene file.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/testing/math_expect.h"
#include "entity/base/entity.h"
#include "entity/base/entity_id.h"
#include "hwl/tests/sample_level_fixture.h"
#include "world/collision/line_query.h"
#include "world/dynamics/world_dynamics_system.h"
#include "world/level_world.h"
#include "world/paths/path_graph.h"
#include "world/terrain/terrain.h"

namespace zv {
namespace {

using test::vec_near;

// The hero's probes: terrain and colliders, the surface class and the region behind the hit.
constexpr uint32_t probe_flags = level_world::qf_terrain | level_world::qf_colliders | level_world::qf_surface_class |
                                 level_world::qf_behind | level_world::qf_no_capsules;

// Adds one lookup to the level fixture, so the tests can state a place by its region's name and
// compare it as text.
class SampleLevelYard : public testing_support::sample_level_test {
protected:
  // A point that no region holds gives "solid" instead of null, so points inside walls or under
  // the floor can stand in the same table as points in a region.
  const char* region_at(const vector3d& p) const {
    level_region_entry* e = world->level_terrain_data->find_region_entry(p);
    return e != nullptr ? e->get_region()->get_name().c_str() : "solid";
  }
};

// The sample points bracket the yard's bounds by half a unit on either side. In x, -71.5 is inside
// and -72.5 is solid, while -12.5 is the yard and -11.5 already the west room. In z, 29.5 is
// inside and 30.5 solid. That puts the bounds at x -72 to -12 and z -30 to 30, which is 60 by 60.
TEST_F(SampleLevelYard, the_yard_is_a_region_beyond_the_west_rooms_far_door) {
  struct row {
    const char* name;
    vector3d at;
    const char* region;
  } rows[] = {
      {"just through the door", {-12.5f, 1, 0}, "YARD"},
      {"the west room's side of the door", {-11.5f, 1, 0}, "WEST"},
      {"the yard's north-west corner", {-71.5f, 1, 29.5f}, "YARD"},
      {"the yard's south-east corner, beside the west room", {-12.5f, 1, -29.5f}, "YARD"},
      {"high over the open yard", {-50, 40, 0}, "YARD"},
      {"beyond the west wall", {-72.5f, 1, 0}, "solid"},
      {"beyond the north wall", {-40, 1, 30.5f}, "solid"},
      {"beyond the south wall", {-40, 1, -30.5f}, "solid"},
      {"under the floor", {-40, -0.5f, 0}, "solid"},
  };
  // A row that fails does not stop the loop, so one run reports every wrong point by its name.
  for (const row& r : rows) EXPECT_STREQ(region_at(r.at), r.region) << r.name;

  // One portal joins the yard to the west room, in the door's opening.
  level_region_entry* yard = world->level_terrain_data->find_region_entry(vector3d(-40, 1, 0));
  ASSERT_NE(yard, nullptr);
  // The count is asserted before the first link is read. It also fails if a second opening ever
  // joins the yard to another region.
  ASSERT_EQ(yard->get_links().size(), 1u);
  const level_portal_link& link = yard->get_links()[0];
  EXPECT_EQ(link.far_entry->get_region()->get_name(), "WEST");
  EXPECT_TRUE(vec_near(link.portal->get_center(), vector3d(-12, 1.5f, 0), 1e-3f));
  // The portal may face either way along x, so only the size of the component is compared.
  EXPECT_NEAR(std::fabs(link.portal->get_normal().x), 1.0f, 1e-5f);
  EXPECT_FALSE(link.portal->is_closed());
  // The blocks are filed in the yard.
  for (const char* name : {"YARD_BOX", "YARD_FENCE", "YARD_OVERHANG", "YARD_SLOPE", "YARD_WALL", "YARD_TUNNEL",
                           "YARD_SLOT", "YARD_NICHE"}) {
    entity* e = named(name);
    ASSERT_NE(e, nullptr) << name;
    ASSERT_NE(e->get_colgeom(), nullptr) << name;
    // A block's origin can lie right on the floor at y = 0, the region's lower bound, so the point
    // is raised by 0.01 to fall clearly inside the yard.
    EXPECT_STREQ(region_at(e->get_abs_position() + vector3d(0, 0.01f, 0)), "YARD") << name;
  }
}

// Each row shoots a segment and states the first thing it must meet. The box's row goes down from
// y 2 to 0.3 at x = -18 and must stop at the top, y = 0.8. The tunnel's rows show that the tight
// class depends on the side: its roof is tight from inside at y = 1.2 but not from above at y =
// 1.6.
TEST_F(SampleLevelYard, probes_hit_its_blocks_and_walls_with_their_crawl_classes) {
  struct row {
    const char* name;
    vector3d from, to;
    bool hit;
    const char* entity;  // null for the terrain
    // Read only for rows that expect a hit, so the rows that expect none leave both empty.
    vector3d point, normal;
    bool tight, no_crawl;
  } rows[] = {
      {"the box's top", {-18, 2, 0}, {-18, 0.3f, 0}, true, "YARD_BOX", {-18, 0.8f, 0}, {0, 1, 0}, false, false},
      {"the fence's face", {-20, 0.4f, 1}, {-26, 0.4f, 1}, true, "YARD_FENCE", {-22.9f, 0.4f, 1}, {1, 0, 0}, false, false},
      {"the overhang's underside", {-33, 3, 0}, {-33, 9, 0}, true, "YARD_OVERHANG", {-33, 6, 0}, {0, -1, 0}, false, false},
      {"the slab's underside, facing down to -0.8", {-33, 3, 9}, {-33, 9, 9}, true, "YARD_SLOPE", {-33, 5.875f, 9},
       {0, -0.8f, -0.6f}, false, false},
      {"the wall's near face", {-55, 2, 0}, {-65, 2, 0}, true, "YARD_WALL", {-60, 2, 0}, {1, 0, 0}, false, false},
      {"the wall's ledge top", {-60.5f, 10, 2}, {-60.5f, 5, 2}, true, "YARD_WALL", {-60.5f, 8, 2}, {0, 1, 0}, false, false},
      {"the wall's far face", {-62.5f, 2, 0}, {-58, 2, 0}, true, "YARD_WALL", {-61, 2, 0}, {-1, 0, 0}, false, false},
      {"the tunnel's roof from inside", {-66, 0.6f, 0}, {-66, 3, 0}, true, "YARD_TUNNEL", {-66, 1.2f, 0}, {0, -1, 0}, true,
       false},
      {"the tunnel's side from inside", {-66, 0.6f, 0}, {-66, 0.6f, 3}, true, "YARD_TUNNEL", {-66, 0.6f, 1}, {0, 0, -1},
       true, false},
      {"the tunnel's floor", {-66, 0.6f, 0}, {-66, -1, 0}, true, nullptr, {-66, 0, 0}, {0, 1, 0}, true, false},
      {"the tunnel's roof from above", {-66, 3, 0}, {-66, 1, 0}, true, "YARD_TUNNEL", {-66, 1.6f, 0}, {0, 1, 0}, false,
       false},
      {"the north wall's noncrawl patch", {-45, 2, 25}, {-45, 2, 32}, true, nullptr, {-45, 2, 30}, {0, 0, -1}, false,
       true},
      {"the north wall beside the patch", {-35, 2, 25}, {-35, 2, 32}, true, nullptr, {-35, 2, 30}, {0, 0, -1}, false,
       false},
      {"from the west room through the door onto the box", {-11, 0.4f, 0}, {-30, 0.4f, 0}, true, "YARD_BOX",
       {-17, 0.4f, 0}, {1, 0, 0}, false, false},
      {"through the slot between the posts", {-47.6f, 3, -25}, {-47.6f, 3, -13}, false, nullptr, {}, {}, false, false},
      {"half a unit off the slot, into a post", {-48.1f, 3, -25}, {-48.1f, 3, -13}, true, "YARD_SLOT", {-48.1f, 3, -20},
       {0, 0, -1}, false, false},
      {"under the overhang, across the open yard", {-33, 3, 0}, {-58, 3, 0}, false, nullptr, {}, {}, false, false},
  };
  for (const row& r : rows) {
    line_query q;
    q.start = r.from;
    q.end = r.to;
    EXPECT_EQ(q.check(probe_flags, false), r.hit) << r.name;
    // A row without a hit has nothing more to compare. If a hit was expected and none came, the
    // check above has already failed, and the query's hit fields would mean nothing.
    if (!r.hit || !q.hit) continue;
    EXPECT_TRUE(vec_near(q.hit_point, r.point, 2e-3f)) << r.name;
    EXPECT_TRUE(vec_near(q.hit_normal, r.normal, 2e-3f)) << r.name;
    if (r.entity == nullptr) {
      // A terrain hit carries no entity, so a block standing in front of the expected wall or
      // floor fails here.
      EXPECT_EQ(q.hit_entity, nullptr) << r.name;
    } else {
      EXPECT_EQ(q.hit_entity, named(r.entity)) << r.name;
    }
    // The bit is reduced to a bool and compared with the row, so a class that is set where the row
    // says false fails as well as one that is missing.
    EXPECT_EQ((q.surface_flags & line_query::surface_tight_crawl) != 0, r.tight) << r.name;
    EXPECT_EQ((q.surface_flags & line_query::surface_no_crawl) != 0, r.no_crawl) << r.name;
  }
}

// Reads back the values the scene file gives the camera box and track. Each count or pointer is
// asserted before anything behind it is used.
TEST_F(SampleLevelYard, its_camera_box_and_camera_track_are_read) {
  ASSERT_EQ(world->camera_boxes.size(), 1u);
  const camera_box& box = *world->camera_boxes[0];
  EXPECT_TRUE(vec_near(box.position, vector3d(-29, 1.5f, -29), 1e-5f));
  ASSERT_EQ(box.forced_regions.size(), 1u);
  EXPECT_EQ(box.forced_regions[0]->get_name(), "YARD");
  // The niche's inside, and just out of its mouth.
  EXPECT_TRUE(box.box.contains(vector3d(-29, 1.5f, -29.5f) - box.position));
  // The box is held relative to its own position, so world points are shifted first: z -27.9
  // becomes 1.1, which is outside, while -29.5 above becomes -0.5, which is inside.
  EXPECT_FALSE(box.box.contains(vector3d(-29, 1.5f, -27.9f) - box.position));
  EXPECT_FALSE(box.box.contains(vector3d(-31, 1.5f, -29) - box.position));

  path_graph* track = world->find_camera_path(pooled_string("TRACK_YARD"));
  ASSERT_NE(track, nullptr);
  ASSERT_NE(track->track, nullptr);
  EXPECT_EQ(track->track->type, camera_track::STICKY);
  EXPECT_EQ(track->track->floating, 0);
  // The distance is kept squared, so 144 stands for 12 units.
  EXPECT_FLOAT_EQ(track->track->detach_max_distance_sq, 144.0f);
  EXPECT_FLOAT_EQ(track->track->y_distance, 1.0f);
  ASSERT_EQ(track->nodes.size(), 2u);
  EXPECT_TRUE(vec_near(track->nodes[0]->position, vector3d(-66, 3, 26), 1e-5f));
  EXPECT_TRUE(vec_near(track->nodes[1]->position, vector3d(-18, 3, 26), 1e-5f));
  EXPECT_STREQ(region_at(track->nodes[0]->position), "YARD");
}

}  // namespace
}  // namespace zv
