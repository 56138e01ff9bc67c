// The world queries in a level read from a terrain file: three rooms in a row joined by doors, with
// a crate and a guard filed in their regions as the entities file themselves.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/testing/math_expect.h"
#include "core/testing/scoped_install.h"
#include "entity/base/body_part_table.h"
#include "entity/base/entity.h"
#include "tools/terx/terx_writer.h"
#include "world/collision/capsule_colgeom.h"
#include "world/collision/line_query.h"
#include "world/collision/tests/coll_fixture.h"
#include "world/collision/world_queries.h"
#include "world/collision/segment_entity_test.h"
#include "world/level_world.h"
#include "world/terrain/floor_queries.h"
#include "world/terrain/tests/terrain_fixture.h"

namespace zv {
namespace {

using test::vec_near;
using W = level_world;

// The running world of the level: its terrain, and the segment query the entities call.
class level_of : public level_world {
public:
  // Puts this object in the static `instance` and keeps the previous one for the destructor to put
  // back. Two of these must therefore be destroyed in the reverse of the order they were made.
  explicit level_of(terrain* t) : terrain_(t), saved_(instance) { instance = this; }
  ~level_of() override { instance = saved_; }
  level_terrain* get_terrain() override { return terrain_; }
  // Left empty, so the crate and the guard can be found only through the regions they were filed
  // in.
  std::span<entity* const> get_entities() const override { return {}; }
  bool is_hero(const entity*) const override { return false; }
  bool world_segment_query(const vector3d& start, const vector3d& end, level_region_entry* start_entry, uint32_t flags,
                           vector3d& hit_point, vector3d& hit_normal, level_region_entry** hit_entry,
                           entity** hit_entity) override {
    // The `zv::` is needed: inside the class the bare name finds this member first, and the call
    // would recurse without end.
    return zv::world_segment_query(start, end, start_entry, flags, hit_point, hit_normal, hit_entry, hit_entity);
  }
  float get_time_dilation() const override { return 1.0f; }
  void set_time_dilation(float) override {}
  float get_frame_step() const override { return 1.0f / 60.0f; }

private:
  terrain* terrain_;
  level_world* saved_;
};

// WEST below x = 0, MIDDLE from 0 to 10, EAST beyond, all above the floor y = 0; doors at x = 0
// and x = 10, two units high and wide.
tools::terx_description three_rooms() {
  tools::terx_description d;
  d.regions = {{"WEST", {}, {"west"}}, {"MIDDLE", {}, {"middle"}}, {"EAST", {}, {"east"}}};
  d.portals = {{"WEST", "MIDDLE", "door_w"}, {"MIDDLE", "EAST", "door_e"}};
  // The last two numbers are indices into d.nodes. The first child is the side the normal points
  // away from: x below 0 goes to node 1 (WEST), the rest to node 2, which splits again at x = 10
  // into nodes 3 and 4.
  const tools::terx_node split_w{{0, 0, 0}, {1, 0, 0}, "", 1, 2, {}};
  // A leaf has -1 for both children and names its region. Its plane here is the floor, y = 0 with
  // the normal up.
  const tools::terx_node west{{0, 0, 0}, {0, 1, 0}, "WEST", -1, -1, {}};
  const tools::terx_node split_e{{10, 0, 0}, {1, 0, 0}, "", 3, 4, {}};
  const tools::terx_node middle{{0, 0, 0}, {0, 1, 0}, "MIDDLE", -1, -1, {}};
  const tools::terx_node east{{0, 0, 0}, {0, 1, 0}, "EAST", -1, -1, {}};
  // The order must match the child indices written above; moving a node means renumbering the
  // splits.
  d.nodes = {split_w, west, split_e, middle, east};
  return d;
}

// A square in the plane of the given x, from y = 0 to 2 and z = -1 to 1, cut into two triangles
// along one diagonal.
std::string door_at(float x) {
  return tools::polygon_mesh_text({{{x, 0, -1}, {x, 2, -1}, {x, 2, 1}, {x, 0, 1}}, {{0, 1, 2}, {0, 2, 3}}});
}

class LevelQueries : public test::terrain_test {
protected:
  // The order matters: the terrain and door files are placed before the load that needs them, and
  // the entities come last because compute_sector files them in the loaded level. The door file
  // names match the portal names in three_rooms.
  void SetUp() override {
    std::string text;
    ASSERT_TRUE(tools::terx_text(three_rooms(), text));
    place_bytes("rooms.terx", text);
    place_bytes("door_w.txtmesh", door_at(0));
    place_bytes("door_e.txtmesh", door_at(10));
    level = load("rooms.terx");
    world = std::make_unique<level_of>(level.get());
    west = level->find_region(pooled_string("WEST"));
    middle = level->find_region(pooled_string("MIDDLE"));
    east = level->find_region(pooled_string("EAST"));

    crate = std::make_unique<entity>(entity_id("CRATE"), uint32_t{F1_COLLISIONS});
    crate->set_rel_position({5, 0, 0});
    tools::coll_description box;
    // Local to the crate, which stands at x = 5, so in the world it fills x 4 to 6, y 0 to 2 and z
    // -1 to 1. The tests rely on its west face at x = 4 and its top at y = 2.
    box.add_box({-1, 0, -1}, {1, 2, 1});
    // release() gives up the unique_ptr's hold, because the mesh is handed to the crate's
    // extension two lines below.
    mesh_colgeom* mesh = test::make_mesh(box).release();
    mesh->owner = crate.get();
    crate->get_extension().geometry = mesh;
    crate->compute_sector(level.get(), false);

    guard = std::make_unique<entity>(entity_id("GUARD"), uint32_t{F1_COLLISIONS});
    guard->set_rel_position({15, 0, 0});
    auto* capsule = new capsule_colgeom(guard.get());
    capsule->set_definition({vector3d(0, 0.5f, 0), vector3d(0, 1.5f, 0), 0.5f});
    // Carries the local axis to where the guard stands. With radius 0.5 around y 0.5 to 1.5 at x =
    // 15, the capsule starts at x = 14.5 and its top is at y = 2.
    capsule->transform(*guard->get_abs_po());
    guard->get_extension().geometry = capsule;
    guard->compute_sector(level.get(), false);
  }
  // The entities go first, while the world is still installed and the level they are filed in
  // still exists. The level itself goes later, with the fixture's members.
  void TearDown() override {
    crate.reset();
    guard.reset();
    world.reset();
  }
  // Clears the entry and the entity before each query, so a null afterwards means that this query
  // did not write them and not that an earlier one left them so. The start region is looked up
  // from the first point.
  bool segment(const vector3d& from, const vector3d& to, uint32_t flags) {
    hit_entry = nullptr;
    hit_entity = nullptr;
    normal = vector3d(0, 0, 1);
    return world_segment_query(from, to, level->find_region_entry(from), flags, point, normal, &hit_entry,
                               &hit_entity);
  }

  // The registry and the body part table are declared ahead of the entities, so they are in place
  // before any entity is made and are destroyed after the last one.
  testing_support::scoped_instance<entity_registry> registry;
  testing_support::scoped_instance<body_part_table> body_parts;
  std::unique_ptr<terrain> level;
  std::unique_ptr<level_of> world;
  region_entry* west = nullptr;
  region_entry* middle = nullptr;
  region_entry* east = nullptr;
  std::unique_ptr<entity> crate;
  std::unique_ptr<entity> guard;
  vector3d point, normal;
  level_region_entry* hit_entry = nullptr;
  entity* hit_entity = nullptr;
};

// The line runs along y = 1 through both doors. It meets the crate at x = 4 first, and with the
// crate's collisions off it goes on to the guard at 15 - 0.5 = 14.5.
TEST_F(LevelQueries, a_segment_through_the_rooms_reports_the_nearest_entity_and_its_region) {
  ASSERT_TRUE(segment({-5, 1, 0}, {25, 1, 0}, W::qf_terrain | W::qf_colliders));
  EXPECT_EQ(hit_entity, crate.get());
  EXPECT_EQ(hit_entry, middle);
  EXPECT_TRUE(vec_near(point, vector3d(4, 1, 0)));
  EXPECT_TRUE(vec_near(normal, vector3d(-1, 0, 0)));

  crate->enable_collisions(false, true);
  ASSERT_TRUE(segment({-5, 1, 0}, {25, 1, 0}, W::qf_terrain | W::qf_colliders));
  EXPECT_EQ(hit_entity, guard.get());
  EXPECT_EQ(hit_entry, east);
  EXPECT_TRUE(vec_near(point, vector3d(14.5f, 1, 0)));

  // The second portal is door_e, between MIDDLE and EAST. The guard is filed in EAST, so with that
  // door closed the query doesn't reach him.
  level->portals[1]->closed = true;
  EXPECT_FALSE(segment({-5, 1, 0}, {25, 1, 0}, W::qf_colliders)) << "behind a closed door";
  EXPECT_FALSE(segment({-5, 3, 0}, {25, 3, 0}, W::qf_colliders)) << "over the doors: no portal passed";
}

// At z = 3 the vertical line passes clear of the guard, whose radius is 0.5, and reaches the
// floor. At z = 0 it meets the top of his capsule first, at 1.5 + 0.5 = 2.
TEST_F(LevelQueries, the_floor_is_the_terrains_and_leaves_the_entity_unwritten) {
  ASSERT_TRUE(segment({15, 5, 3}, {15, -5, 3}, W::qf_terrain | W::qf_colliders));
  EXPECT_EQ(hit_entity, nullptr);
  EXPECT_EQ(hit_entry, nullptr);
  EXPECT_TRUE(vec_near(point, vector3d(15, 0, 3)));
  EXPECT_TRUE(vec_near(normal, vector3d(0, 1, 0)));
  ASSERT_TRUE(segment({15, 5, 0}, {15, -5, 0}, W::qf_terrain | W::qf_colliders));
  EXPECT_EQ(hit_entity, guard.get()) << "the guard stands on the floor";
  EXPECT_TRUE(vec_near(point, vector3d(15, 2, 0)));
}

TEST_F(LevelQueries, spheres_and_line_queries_see_the_same_level) {
  vector3d contact, contact_normal;
  level_region_entry* entry = nullptr;
  entity* touched = nullptr;
  // The sphere reaches x = 4.5, half a unit into the crate, and the contact is the point of the
  // crate's face nearest to the centre.
  ASSERT_TRUE(world_sphere_query({3.5f, 1, 0}, 1.0f, middle, W::qf_colliders, contact, contact_normal, &entry, &touched));
  EXPECT_EQ(touched, crate.get());
  EXPECT_TRUE(vec_near(contact, vector3d(4, 1, 0)));
  // A true result means that nothing stopped the sweep. At y = 1.5 the sphere's lowest point is
  // 0.5 above the floor; at y = 0.5 it reaches 0.5 below, so the next call returns false with the
  // contact on the floor under the centre.
  EXPECT_TRUE(world_sphere_sweep({3.5f, 1.5f, 0}, 1.0f, {1, 0, 0}, middle, contact, false)) << "the crate is not flagged";
  EXPECT_FALSE(world_sphere_sweep({3.5f, 0.5f, 0}, 1.0f, {0, -1, 0}, middle, contact, false));
  EXPECT_TRUE(vec_near(contact, vector3d(3.5f, 0, 0)));

  line_query q;
  q.start = {-5, 1, 0};
  q.end = {25, 1, 0};
  ASSERT_TRUE(q.check(W::qf_colliders | W::qf_surface_class, false));
  EXPECT_EQ(q.start_entry, west);
  EXPECT_EQ(q.hit_entity, crate.get());
  EXPECT_EQ(q.behind_entry, middle);
  EXPECT_EQ(q.surface_flags, 4u);
  // The hit at (4, 1, 0) seen from the crate's own position (5, 0, 0).
  EXPECT_TRUE(vec_near(q.local_hit_point, vector3d(-1, 1, 0)));
}

TEST_F(LevelQueries, the_floor_searches_stand_on_entities_through_the_installed_test) {
  // The installed queries are shared by the whole program, so they are copied here and put back at
  // the end. The checks between are EXPECTs, which do not leave the test early and skip the
  // restoring line.
  const entity_segment_queries saved = installed_entity_segment_queries();
  install_world_collision();
  crate->set_walkable(true);
  // The crate was filed during SetUp, before it was walkable, so its place in the region lists is
  // brought up to date after the change.
  crate->update_region_collision_lists();
  vector3d up;
  entity* floor = nullptr;
  EXPECT_FLOAT_EQ(find_elevation(*level, {5, 3, 0}, up, nullptr, &floor), 2.0f);
  EXPECT_EQ(floor, crate.get());
  EXPECT_TRUE(vec_near(up, vector3d(0, 1, 0)));
  // x = 8 lies past the crate's side at x = 6. The search writes null to `floor` here, clearing
  // the crate left by the previous call.
  EXPECT_FLOAT_EQ(find_elevation(*level, {8, 3, 0}, up, nullptr, &floor), 0.0f) << "beside the crate: the floor";
  EXPECT_EQ(floor, nullptr);
  installed_entity_segment_queries() = saved;
}

}  // namespace
}  // namespace zv
