/*
 * Checks the searches for the floor under a point, which weigh the level's BSP tree against the
 * entities of a region and answer with the highest floor that qualifies. Entities are given flat
 * surfaces through a segment test double, which also records its calls, so a test can tell an
 * entity that was tried and refused from one that was not tried. Boxed entities are found through
 * the region's static index, which must be built after they are added; the others need no index.
 * The last test asks the same questions through the level_terrain interface.
 */
#include "world/terrain/floor_queries.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "core/testing/math_expect.h"
#include "core/testing/scoped_install.h"
#include "entity/base/entity.h"
#include "world/terrain/tests/terrain_fixture.h"
#include "world/testing/fake_colgeom.h"
#include "world/testing/segment_entity_double.h"

namespace zv {
namespace {

using test::vec_near;
using testing_support::fake_capsule;
using testing_support::fake_mesh;

// The floors of the fixture floors.terx, and entities standing in its regions.
class FloorQueries : public test::terrain_test {
protected:
  void SetUp() override {
    place({"floors.terx"});
    level = load("floors.terx");
    // The slope limit is compared as a float, so a normal read back slightly under 0.7 would turn
    // this floor into no floor and fail the later rows for the wrong reason.
    ASSERT_GE(level->tree->node(3).split.normal.y, 0.7f) << "the gentle floor reads as 0.7";
    ASSERT_LT(level->tree->node(1).split.normal.y, 0.7f);
  }
  region& region_named(const char* name) { return *level->find_region(pooled_string(name))->reg; }
  // A walkable entity with a mesh geometry whose surface is the plane through at with the normal.
  entity* floor(region& r, vector3d at, vector3d normal = {0, 1, 0}, bool capsule = false) {
    made.push_back(std::make_unique<entity>(entity_id(), 0u));
    entity* e = made.back().get();
    // The two fakes are different types, so one branch is cast to the common base to give the
    // conditional a type.
    e->get_extension().geometry = capsule ? static_cast<colgeom*>(new fake_capsule(e)) : new fake_mesh(e);
    e->flag_word1 |= F1_COLLISIONS | F1_WALKABLE;
    // From here on the double answers segment tests against this entity with this plane.
    segments.surfaces[e] = {at, normal};
    // A boxed floor is added by boxed_floor instead, once its collision box is set.
    if (!boxed) r.add_entity(e);
    return e;
  }
  // The box spans -1 to 1 in y and z, so searches starting at y = 0.6, z = 0 are inside it there
  // and min_x and max_x alone decide whether it holds the start.
  entity* boxed_floor(region& r, float y, float min_x, float max_x) {
    boxed = true;
    entity* e = floor(r, {0, y, 0});
    boxed = false;
    e->get_extension().collision_box = entity_box{{min_x, -1, -1}, {max_x, 1, 1}};
    r.add_entity(e);
    return e;
  }
  // Tells whether a search tried the entity at all, hit or not. Calls add up over the whole test,
  // so a true answer may come from an earlier search.
  bool tested(const entity* e) const {
    for (const auto& c : segments.calls) {
      if (c.e == e) return true;
    }
    return false;
  }

  // Members are destroyed in reverse order, so the registry outlasts the level and the entities.
  testing_support::scoped_instance<entity_registry> registry;
  testing_support::segment_entity_double segments;
  std::unique_ptr<terrain> level;
  // Owns the entities; declared after level, so they are destroyed while the regions that list
  // them still exist.
  std::vector<std::unique_ptr<entity>> made;
  bool boxed = false;
};

TEST_F(FloorQueries, the_tree_gives_floors_of_walkable_slope_within_reach) {
  struct row {
    const char* name;
    vector3d point;
    float height;
    float normal_y;
  };
  // The search starts 0.1 above the point, so the floor at -5.8 is 5.9 below the start for a point
  // at y = 0. A search that finds nothing gives no_floor and a normal with y = 1.
  const row rows[] = {
      {"normal y 0.69 is no floor", {-1, 0, 0}, no_floor, 1},
      {"normal y 0.7 is a floor", {5, 0.5f, 0}, 0, 0.7f},
      {"5.9 below the start", {15, 0, 0}, -5.8f, 1},
      {"a pit deeper than 6.1", {25, 0, 0}, no_floor, 1},
      {"a point in solid space", {15, -7, 0}, no_floor, 1},
  };
  for (const row& r : rows) {
    // The odd starting values show that the normal is written even when no floor is found.
    vector3d normal(9, 9, 9);
    // This test makes no entities, so the carrier starts as a junk pointer that is never followed;
    // the search has to overwrite it with null.
    entity* carrier = made.empty() ? reinterpret_cast<entity*>(1) : nullptr;
    EXPECT_NEAR(find_elevation(*level, r.point, normal, nullptr, &carrier), r.height, 1e-5f) << r.name;
    EXPECT_NEAR(normal.y, r.normal_y, 1e-6f) << r.name;
    EXPECT_EQ(carrier, nullptr) << r.name;
  }
  EXPECT_EQ(last_floor_entity, nullptr);
}

TEST_F(FloorQueries, walkable_and_static_entities_can_be_the_floor) {
  region& gentle = region_named("GENTLE");
  // At x = 5 this surface is at 0.45, above the crate's 0.4, so only its normal y of 0.6 keeps it
  // from winning.
  entity* steep = floor(gentle, {5, 0.45f, 0}, {0.8f, 0.6f, 0});
  entity* platform = floor(gentle, {5, 0.3f, 0});
  entity* crate = boxed_floor(gentle, 0.4f, 4, 6);
  entity* edge = boxed_floor(gentle, 0.45f, 5, 7);     // its box starts exactly at the point's x
  entity* beyond = boxed_floor(gentle, 0.45f, 8, 9);   // out of the index's range for x = 5
  // Built after all three boxed entities are in, since the search finds them through this index.
  gentle.build_static_index();

  vector3d normal;
  entity* carrier = nullptr;
  EXPECT_NEAR(find_elevation(*level, {5, 0.5f, 0}, normal, nullptr, &carrier), 0.4f, 1e-5f);
  EXPECT_EQ(carrier, crate) << "the highest walkable floor wins";
  EXPECT_EQ(last_floor_entity, crate);
  EXPECT_TRUE(vec_near(normal, {0, 1, 0}));
  EXPECT_TRUE(tested(steep)) << "tested, but too steep";
  EXPECT_TRUE(tested(platform));
  EXPECT_FALSE(tested(edge)) << "the box must hold the start strictly";
  EXPECT_FALSE(tested(beyond));
  for (const auto& c : segments.calls) {
    EXPECT_TRUE(c.one_sided);
    EXPECT_EQ(c.extra_radius, 0.0f);
    EXPECT_NEAR(c.start.y, 0.6f, 1e-6f) << "from 0.1 above the point";
  }

  // The sector given by the caller is used as it is.
  const sector* ledge = level->find_sector({15, 0, 0});
  // The tree is still searched at the point itself, giving the gentle floor's 0, while the
  // entities come from the ledge's region; the crate at 0.4 is therefore passed over.
  EXPECT_NEAR(find_elevation(*level, {5, 0.5f, 0}, normal, ledge, &carrier), 0, 1e-5f);
  EXPECT_EQ(carrier, nullptr) << "the ledge's region holds no entity";
}

TEST_F(FloorQueries, a_static_entity_that_left_its_region_is_not_searched_there) {
  region& gentle = region_named("GENTLE");
  entity* platform = floor(gentle, {5, 0.3f, 0});
  entity* crate = boxed_floor(gentle, 0.4f, 4, 6);
  gentle.build_static_index();
  // Removal empties the crate's place in the index without rebuilding it, so the search must step
  // over a null there.
  gentle.remove_entity(crate);
  EXPECT_EQ(gentle.statics[0], nullptr) << "its place stays, empty";
  // Deleted after it left: nothing may reach it any more.
  made.erase(std::find_if(made.begin(), made.end(), [crate](const auto& e) { return e.get() == crate; }));

  vector3d normal;
  entity* carrier = nullptr;
  // With the crate at 0.4 gone, the platform at 0.3 is the highest floor left.
  EXPECT_NEAR(find_elevation(*level, {5, 0.5f, 0}, normal, nullptr, &carrier), 0.3f, 1e-5f);
  EXPECT_EQ(carrier, platform);
}

TEST_F(FloorQueries, the_floor_point_takes_any_slope_and_skips_capsules) {
  region& ledge = region_named("LEDGE");
  struct row {
    const char* name;
    vector3d start;
    vector3d point;
    float normal_y;
  };
  // For a unit normal with y = 0.69 the x part is sqrt(1 - 0.69 * 0.69) = 0.7238, so the steep
  // floor falls 0.7238 / 0.69, about 1.049, over one unit of x. A miss sets all three coordinates
  // to no_floor.
  const row rows[] = {
      {"flat ground", {15, 0, 0}, {15, -5.8f, 0}, 1},
      {"a steep floor counts", {-1, 0, 0}, {-1, -0.723809361f / 0.69f, 0}, 0.69f},
      {"out of reach", {25, 0, 0}, {no_floor, no_floor, no_floor}, 1},
  };
  for (const row& r : rows) {
    vector3d point(0, 0, 0), up(0, 1, 0);
    find_floor_point(*level, point, r.start, up, nullptr, nullptr);
    EXPECT_TRUE(vec_near(point, r.point, 1e-5f)) << r.name;
    EXPECT_NEAR(up.y, r.normal_y, 1e-6f) << r.name;
  }

  // The capsule's surface at -2 is above the slab's at -3 and would win if capsules were searched.
  entity* capsule = floor(ledge, {15, -2, 0}, {0, 1, 0}, true);
  entity* slab = floor(ledge, {15, -3, 0}, {0.6f, 0.8f, 0});
  vector3d point, up(0, 1, 0);
  entity* carrier = nullptr;
  find_floor_point(*level, point, {15, 0, 0}, up, nullptr, &carrier);
  EXPECT_TRUE(vec_near(point, {15, -3, 0}, 1e-5f));
  EXPECT_TRUE(vec_near(up, {0.6f, 0.8f, 0}));
  EXPECT_EQ(carrier, slab);
  EXPECT_EQ(last_floor_entity, slab);
  EXPECT_FALSE(tested(capsule));
}

// What moving bodies ask of the level, through the terrain as the entity system sees it.
TEST_F(FloorQueries, bodies_reach_the_sphere_and_floor_queries_through_the_level_interface) {
  // Calls through the base reference take the same path as those of a moving body.
  level_terrain& t = *level;
  // A sphere is tested where it stands, its displacement the reference direction.
  struct row {
    const char* name;
    vector3d centre;
    vector3d displacement;
  } rows[] = {
      {"0.3 over the ledge, falling", {15, -5.5f, 0}, {0, -1, 0}},
      {"clear of the ledge", {15, -4, 0}, {0, -1, 0}},
      {"over the gentle slope, moving across", {5, 0.3f, 0}, {1, 0, 0}},
  };
  for (const row& r : rows) {
    // Both pairs start alike, so the exact comparison also holds for a clear sphere whose outputs
    // neither call writes.
    vector3d n1(9, 9, 9), p1(9, 9, 9), n2(9, 9, 9), p2(9, 9, 9);
    const bool clear = level->sphere_clear(r.centre, 0.5f, r.displacement, n1, p1);
    EXPECT_EQ(t.sweep_sphere(r.centre, 0.5f, r.displacement, n2, p2), clear) << r.name;
    EXPECT_TRUE(vec_near(n2, n1, 0.0f)) << r.name;
    EXPECT_TRUE(vec_near(p2, p1, 0.0f)) << r.name;
  }
  vector3d n, p;
  // The ledge at -5.8 is 0.3 below the centre, less than the radius 0.5, so the sphere touches it.
  EXPECT_FALSE(t.sweep_sphere({15, -5.5f, 0}, 0.5f, {0, -1, 0}, n, p));
  EXPECT_TRUE(vec_near(n, {0, 1, 0}));
  EXPECT_TRUE(vec_near(p, {15, -5.8f, 0}, 1e-5f));

  // The floor searches, in the region given or looked up.
  entity* platform = floor(region_named("GENTLE"), {5, 0.3f, 0});
  for (level_region_entry* region : {t.find_region_entry({5, 0.6f, 0}), static_cast<level_region_entry*>(nullptr)}) {
    vector3d normal;
    entity* carrier = nullptr;
    EXPECT_NEAR(t.find_elevation({5, 0.5f, 0}, normal, region, &carrier), 0.3f, 1e-5f);
    EXPECT_EQ(carrier, platform);
  }
  vector3d up(0, 1, 0);
  // A junk pointer again: the tree's own floor at -5.8 is the answer, so it must come back null.
  entity* hit = reinterpret_cast<entity*>(1);
  EXPECT_TRUE(vec_near(t.find_surface_along({15, 0, 0}, up, nullptr, &hit), {15, -5.8f, 0}, 1e-5f));
  EXPECT_TRUE(vec_near(up, {0, 1, 0}));
  EXPECT_EQ(hit, nullptr);
}

}  // namespace
}  // namespace zv
