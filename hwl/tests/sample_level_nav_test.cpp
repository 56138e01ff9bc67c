// The sample level's navigation, run headless at FRAME_LOCK 60 the way the program runs the level:
// the level's "paths:" section loads the ".path" mesh written at build time over the floors of the
// three rooms, joined through the two door openings. WALKER_WEST (the WALKER character with a walk
// locomotion and no goals) stands in the west room; the test sends it through its AI component to
// the hero in the hall, then on into the east room. It walks its planned route over the mesh, its
// region changing at each door (where it is refiled), plays its walk clip, and stops within its
// move radius each time. Within the west room a target it can walk to in a straight line needs no route; one behind it
// is turned to on the spot first, with the turn clip.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ai/component/ai_component.h"
#include "ai/locomotion/locomotion.h"
#include "ai/navigation/polypath_mesh.h"
#include "entity/components/time_interface.h"
#include "hwl/platform/testing/platform_double.h"
#include "hwl/tests/sample_level_fixture.h"
#include "visual/entity_anim.h"
#include "world/terrain/terrain.h"

namespace zv {
namespace {

// The mesh's floors: each room 7 x 11 squares, each door strip 1 x 3, two cells a square.
constexpr int32_t mesh_cells = 2 * (3 * 7 * 11 + 2 * 3);

class SampleLevelNavigation : public testing_support::sample_level_test {
protected:
  SampleLevelNavigation() {
    walker = named("WALKER_WEST");
    ai = walker != nullptr ? dynamic_cast<ai_component*>(walker->ai.base()) : nullptr;
  }
  polypath_mesh* mesh() const { return dynamic_cast<polypath_mesh*>(world->navigation_mesh); }
  std::string region_of(const vector3d& p) const {
    level_region_entry* at = world->level_terrain_data->find_region_entry(p + vector3d(0, 0.5f, 0));
    return at != nullptr ? std::string(at->get_region()->get_name().c_str()) : "";
  }
  std::string slot(int channel) const {
    entity_anim* a = walker->get_anim(channel);
    return a != nullptr ? a->name.c_str() : "";
  }
  // find_cell answers the nearest cell off the mesh too: on it, the cell holds the point (a point
  // on an edge counts when a point a hair's breadth beside it is held).
  bool on_mesh(const vector3d& p) const {
    constexpr float hair = 1e-3f;
    for (const vector3d& q : {p, p + vector3d(hair, 0, hair), p + vector3d(-hair, 0, hair), p + vector3d(hair, 0, -hair),
                              p + vector3d(-hair, 0, -hair)}) {
      polypath_cell* c = mesh()->find_cell(q + vector3d(0, 0.5f, 0));
      if (c != nullptr && c->contains_xz(q)) return true;
    }
    return false;
  }
  void frame() {
    world->frame_advance(frame_step());
    platform_advance_game_clock(frame_step());
  }

  // What one walk showed: the rooms it passed through in order, whether it kept to the mesh,
  // whether the walk clip played, and the frames it took.
  struct walk_record {
    std::vector<std::string> rooms;
    std::vector<std::string> filed;  // the regions the walker was filed in, in order
    bool left_mesh = false;
    bool walk_clip = false;
    bool turn_clip = false;  // the turn clip played while the body turned on the spot
    int frames = 0;
  };
  walk_record walk_to(const vector3d& goal, float radius, bool planned = true) {
    walk_record r;
    r.rooms.push_back(region_of(walker->get_abs_position()));
    r.filed.push_back(filed_in());
    EXPECT_TRUE(ai->goto_point(goal, radius, false, true, false));
    locomotion& loco = *ai->loco;
    EXPECT_EQ(loco.on_planned_path, planned) << (planned ? "the route is planned over the mesh" : "a straight walk");
    for (; r.frames < 60 * 30 && (loco.moving || loco.turning || loco.begin_after_turn); ++r.frames) {
      frame();
      const vector3d p = walker->get_abs_position();
      if (!on_mesh(p)) r.left_mesh = true;
      const std::string room = region_of(p);
      if (room != r.rooms.back()) r.rooms.push_back(room);
      if (filed_in() != r.filed.back()) r.filed.push_back(filed_in());
      if (slot(2) == "walk.anml") r.walk_clip = true;
      if (slot(2) == "turn.anml" && loco.turning && !loco.moving) r.turn_clip = true;
    }
    return r;
  }
  std::string filed_in() const {
    level_region_entry* at = walker->get_primary_region();
    return at != nullptr ? std::string(at->get_region()->get_name().c_str()) : "";
  }
  // How far a point lies off the walker's facing, in degrees.
  float degrees_off_facing(const vector3d& p) const {
    vector3d to = p - walker->get_abs_position(), facing = walker->get_abs_po()->get_z_facing();
    to.y = facing.y = 0.0f;
    return std::acos(vector3d_dot(to, facing) / (to.length() * facing.length())) * 57.29578f;
  }

  testing_support::platform_double platform;
  entity* walker = nullptr;
  ai_component* ai = nullptr;
};

TEST_F(SampleLevelNavigation, the_level_loads_its_mesh_over_the_three_rooms_and_the_doors) {
  polypath_mesh* m = mesh();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->cell_count(), mesh_cells);
  // Under points of each room and of each door opening there is a cell; by the walls and
  // beyond the door openings there is none.
  struct row {
    float x, z;
    bool inside;
  } rows[] = {
      {-4.8f, 5, true}, {0.3f, 0.1f, true}, {8.2f, 2.3f, true}, {-4, 0.2f, true}, {4.1f, -1.2f, true},
      {-4, 4, false}, {4, -4, false}, {-11.8f, 0.3f, false}, {0.3f, 5.8f, false}, {20, 0.3f, false},
  };
  for (const row& r : rows) {
    EXPECT_EQ(on_mesh(vector3d(r.x, 0, r.z)), r.inside) << r.x << " " << r.z;
  }
  for (const char* room : {"WEST", "HALL", "EAST"}) {
    const level_region* region = nullptr;
    for (const level_region* g : world->level_terrain_data->get_regions()) {
      if (std::string(g->get_name().c_str()) == room) region = g;
    }
    ASSERT_NE(region, nullptr) << room;
    EXPECT_FALSE(m->region_cells(region).empty()) << room << " has its cells filed";
  }
}

TEST_F(SampleLevelNavigation, the_walker_walks_to_the_hero_then_on_into_the_east_room) {
  ASSERT_NE(ai, nullptr);
  ASSERT_NE(ai->loco, nullptr);
  EXPECT_EQ(ai->get_locomotion_kind(), locomotion::WALK);
  entity* hero = named("HERO");
  ASSERT_NE(hero, nullptr);
  run_frames(30);  // everything settles on the floor
  EXPECT_EQ(region_of(walker->get_abs_position()), "WEST");

  struct leg {
    vector3d goal;
    float radius;
    std::vector<std::string> rooms;
  } legs[] = {
      {hero->get_abs_position(), 1.5f, {"WEST", "HALL"}},
      {vector3d(9, 0, -3), 0.5f, {"HALL", "EAST"}},
  };
  for (const leg& l : legs) {
    SCOPED_TRACE(testing::Message() << "to " << l.goal.x << " " << l.goal.z);
    const walk_record r = walk_to(l.goal, l.radius);
    EXPECT_LT(r.frames, 60 * 30) << "arrived";
    EXPECT_EQ(r.rooms, l.rooms);
    EXPECT_EQ(r.filed, l.rooms) << "refiled at each door, standing on the floor";
    EXPECT_FALSE(r.left_mesh);
    EXPECT_TRUE(r.walk_clip);
    vector3d off = walker->get_abs_position() - l.goal;
    off.y = 0.0f;
    EXPECT_LE(off.length(), l.radius + 0.05f);
  }
}

}  // namespace
}  // namespace zv

namespace zv {
namespace {

TEST_F(SampleLevelNavigation, in_the_west_room_it_walks_straight_and_turns_on_the_spot_with_its_turn_clip) {
  ASSERT_NE(ai, nullptr);
  run_frames(30);
  ASSERT_EQ(region_of(walker->get_abs_position()), "WEST");
  // Both goals lie in a straight line over the mesh, so no route is planned: standing on the floor,
  // the probe ahead finds the floor and the walk goes on. It stands facing +z, by the north wall:
  // the first goal lies behind it, past the 100 degrees a fresh move turns on the spot for; the
  // second lies ahead once it has walked to the first.
  struct leg {
    vector3d goal;
    bool behind;
  } legs[] = {{vector3d(-8, 0, 1), true}, {vector3d(-10.2f, 0, -2.7f), false}};
  for (const leg& l : legs) {
    SCOPED_TRACE(testing::Message() << "to " << l.goal.x << " " << l.goal.z);
    EXPECT_EQ(degrees_off_facing(l.goal) > 100.0f, l.behind) << degrees_off_facing(l.goal);
    const walk_record r = walk_to(l.goal, 0.5f, false);
    EXPECT_LT(r.frames, 60 * 30) << "arrived";
    EXPECT_GT(r.frames, 60) << "walked there";
    EXPECT_EQ(r.rooms, std::vector<std::string>{"WEST"});
    EXPECT_FALSE(r.left_mesh);
    EXPECT_TRUE(r.walk_clip);
    EXPECT_EQ(r.turn_clip, l.behind);
    vector3d off = walker->get_abs_position() - l.goal;
    off.y = 0.0f;
    EXPECT_LE(off.length(), 0.5f + 0.05f);
  }
}

}  // namespace
}  // namespace zv
