/*
 * Runs line_query records against a fake level of one room and a floor, and checks what each
 * record holds afterwards. A test fills in the start and end, calls check() with the query flags,
 * then reads the hit point, entity, regions and surface flags from the same record. Entities and
 * crawl boxes are put straight into the room's region lists, which hold plain pointers, so the
 * fixture has to keep the objects alive while they are listed. The later calls,
 * update_local_points and clear_result, work on what the last check left in the record.
 */
#include "world/collision/line_query.h"

#include <gtest/gtest.h>

#include <functional>

#include "core/config/startup_options.h"
#include "core/testing/math_expect.h"
#include "world/collision/tests/query_fixture.h"
#include "world/terrain/crawl_box.h"

namespace zv {
namespace {

using test::counted_entity;
using test::vec_near;
using testing_support::fake_region_entry;
using W = level_world;

class LineQuery : public test::query_test {
public:  // the case table below edits the level through the fixture
  // The options start from their defaults only, so the expected surface flags do not depend on how
  // the tests are started.
  LineQuery() : options(startup_options::defaults_only{}) {
    room = level.add_region("ROOM", {0, 0, -10}, {10, 10, 10});
    level.walls.push_back({{0, 0, 0}, {0, 1, 0}});  // the floor, solid below y = 0
  }
  // A crawl box of the given type: the unit cube about centre.
  crawl_box* box_about(const vector3d& centre, int32_t type, bool forced) {
    // The region's crawl_boxes list holds plain pointers, so the fixture owns the box. Holding
    // each one by unique_ptr keeps its address fixed when the vector grows.
    boxes.push_back(std::make_unique<crawl_box>());
    crawl_box* b = boxes.back().get();
    b->type = type;
    b->position = centre;
    b->forced = forced ? 1 : 0;
    // Each plane is an inward normal and an offset of 1, so the box reaches one unit each way from
    // its position. About (5, 3, 0) it holds x 4 to 6, y 2 to 4 and z -1 to 1.
    const vector4d planes[6] = {{1, 0, 0, 1}, {-1, 0, 0, 1}, {0, 1, 0, 1}, {0, -1, 0, 1}, {0, 0, 1, 1}, {0, 0, -1, 1}};
    for (int i = 0; i < 6; ++i) b->box.planes[i] = planes[i];
    return b;
  }

  startup_options options;
  fake_region_entry* room;
  std::vector<std::unique_ptr<crawl_box>> boxes;
};

// A check that finds nothing still fills the record: both hit points become the end of the
// segment, and the start region stays known.
TEST_F(LineQuery, starts_with_upward_normals_and_nothing_found) {
  line_query q;
  EXPECT_TRUE(vec_near(q.hit_normal, vector3d(0, 0, 1)));
  EXPECT_TRUE(vec_near(q.local_hit_normal, vector3d(0, 0, 1)));
  EXPECT_FALSE(q.hit || q.ran);
  EXPECT_EQ(q.start_entry, nullptr);
  q.start = {1, 5, 0};
  q.end = {9, 5, 0};
  EXPECT_FALSE(q.check(W::qf_terrain | W::qf_colliders, false));
  EXPECT_TRUE(vec_near(q.hit_point, q.end));
  EXPECT_TRUE(vec_near(q.local_hit_point, q.end));
  EXPECT_EQ(q.surface_flags, 0u);
  EXPECT_EQ(q.hit_entity, nullptr);
  EXPECT_EQ(q.start_entry, room);
}

// With the second argument true, a start below the floor makes the query run from the other end:
// from (5, 5, 0) down to the floor at (5, 0, 0). Only the query is turned round, not the record's
// start and end.
TEST_F(LineQuery, a_start_in_solid_space_runs_from_the_end_when_allowed) {
  line_query q;
  q.start = {5, -5, 0};  // below the floor
  q.end = {5, 5, 0};
  EXPECT_FALSE(q.check(W::qf_terrain, false));
  EXPECT_TRUE(vec_near(q.hit_point, q.end));
  ASSERT_TRUE(q.check(W::qf_terrain, true));
  EXPECT_TRUE(vec_near(q.hit_point, vector3d(5, 0, 0)));
  EXPECT_TRUE(vec_near(q.start, vector3d(5, -5, 0))) << "the record's ends stay";
  EXPECT_TRUE(vec_near(q.end, vector3d(5, 5, 0)));
  q.start = {5, -5, 0};
  // Now the end is below the floor as well, so turning the segment round does not help and the
  // check fails.
  q.end = {5, -1, 0};
  EXPECT_FALSE(q.check(W::qf_terrain, true)) << "both ends in solid space";
}

// Counts the region lookups. Each plain check costs one, while qf_keep_start uses the region found
// by an earlier check, so the third check leaves the count at 2.
TEST_F(LineQuery, finds_the_start_region_again_unless_told_to_keep_it) {
  line_query q;
  q.start = {5, 5, 0};
  q.end = {5, -5, 0};
  q.check(W::qf_terrain, false);
  EXPECT_EQ(level.sector_lookups, 1);
  q.check(W::qf_terrain, false);
  EXPECT_EQ(level.sector_lookups, 2);
  q.check(W::qf_terrain | W::qf_keep_start, false);
  EXPECT_EQ(level.sector_lookups, 2);
  EXPECT_TRUE(q.hit);
  // Forgets the result and the start region but not the segment. After this a check with
  // qf_keep_start would have no region from before to keep.
  q.clear_result();
  EXPECT_EQ(q.start_entry, nullptr);
  EXPECT_FALSE(q.hit || q.ran);
  EXPECT_TRUE(vec_near(q.start, vector3d(5, 5, 0)));
}

// The segment starts at the crate's centre, so the only face it can meet is the one at x = 6, from
// behind. The hit is also kept in the crate's own frame, as (1, 0, 0), which is what lets it
// follow the crate.
TEST_F(LineQuery, always_tests_meshes_from_both_sides_and_follows_a_moved_entity) {
  counted_entity* crate = box_at({5, 5, 0}, {-1, -1, -1}, {1, 1, 1});
  room->region->collision = {crate};
  line_query q;
  q.start = {5, 5, 0};  // inside the crate
  q.end = {9, 5, 0};
  ASSERT_TRUE(q.check(W::qf_colliders, false));
  EXPECT_EQ(q.hit_entity, crate);
  EXPECT_EQ(q.behind_entry, room) << "the region that listed the entity";
  EXPECT_TRUE(vec_near(q.hit_point, vector3d(6, 5, 0)));
  EXPECT_TRUE(vec_near(q.local_hit_point, vector3d(1, 0, 0)));
  // Half a turn about y, moved: the hit stays on the same face.
  crate->set_rel_po(po().make_rotate_y(3.14159265f).set_position(vector3d(2, 5, 3)));
  // Works the world point out again from the local one: half a turn takes (1, 0, 0) to (-1, 0, 0),
  // and the new position (2, 5, 3) makes it (1, 5, 3). The normal turns with it.
  q.update_local_points();
  EXPECT_TRUE(vec_near(q.hit_point, vector3d(1, 5, 3)));
  EXPECT_TRUE(vec_near(q.hit_normal, vector3d(-1, 0, 0)));
}

TEST_F(LineQuery, a_record_kept_after_its_hit_entity_is_destroyed_leaves_its_points_where_they_were) {
  counted_entity* crate = box_at({5, 5, 0}, {-1, -1, -1}, {1, 1, 1});
  room->region->collision = {crate};
  line_query q;
  q.start = {5, 5, 0};
  q.end = {9, 5, 0};
  ASSERT_TRUE(q.check(W::qf_colliders, false));
  // The region lists the crate by plain pointer, so the listing goes before the crate is
  // destroyed.
  room->region->collision.clear();
  entities.clear();  // the crate goes (a script's destroy_entity)
  // The record's reference reads as null once the entity is gone. Without an entity to follow,
  // update_local_points keeps the last world point, and a copy of the record can still be made.
  EXPECT_TRUE(q.hit_entity == nullptr);
  q.update_local_points();
  EXPECT_TRUE(vec_near(q.hit_point, vector3d(6, 5, 0)));
  const line_query copy = q;  // records are copied about (a zip's target)
  EXPECT_TRUE(copy.hit_entity == nullptr);
}

// Each row alters a fresh slab, the room's crawl boxes or the options, then fires the same
// vertical line. With colliders or sight blockers asked for, it stops on the slab's top at (5, 3,
// 0); with terrain alone, it passes the slab and reaches the floor. The last column is the exact
// set of bits expected, so an extra bit fails the row too.
TEST_F(LineQuery, classifies_the_surface_it_hits) {
  struct row {
    const char* name;
    std::function<void(LineQuery&, counted_entity*)> setup;  // the entity: a mesh box above the floor
    uint32_t flags;
    uint32_t surface;
  };
  auto none = [](LineQuery&, counted_entity*) {};
  const uint32_t sc = W::qf_surface_class;
  const row rows[] = {
      {"the terrain", none, W::qf_terrain | sc, 4},
      {"the terrain, forced tight", [](LineQuery& t, counted_entity*) { t.options.flags[startup_flag::FORCE_TIGHTCRAWL] = true; },
       W::qf_terrain | sc, 4 | 8},
      {"an entity, colliders", none, W::qf_colliders | sc, 4},
      {"an entity, sight blockers", none, W::qf_sight_blockers | sc, 0},
      {"noncrawl", [](LineQuery&, counted_entity* e) { e->flag_word2 |= F2_NONCRAWL; }, W::qf_colliders | sc, 4 | 1},
      {"a manipulated object", [](LineQuery&, counted_entity* e) { e->flavor = entity_flavor::MANIP; },
       W::qf_colliders | sc, 4 | 1},
      {"smallcrawl", [](LineQuery&, counted_entity* e) { e->flag_word2 |= F2_SMALLCRAWL; }, W::qf_colliders | sc, 4 | 8},
      {"mustcrawl", [](LineQuery&, counted_entity* e) { e->flag_word2 |= F2_MUSTCRAWL; }, W::qf_colliders | sc, 4 | 32},
      {"a no-crawl box", [](LineQuery& t, counted_entity*) { t.room->region->crawl_boxes = {t.box_about({5, 3, 0}, 2, true)}; },
       W::qf_colliders | sc, 4 | 1},
      {"a tight box, marked", [](LineQuery& t, counted_entity*) { t.room->region->crawl_boxes = {t.box_about({5, 3, 0}, 1, true)}; },
       W::qf_colliders | sc, 4 | 8 | 32},
      {"a hit exactly on a box's plane", [](LineQuery& t, counted_entity*) { t.room->region->crawl_boxes = {t.box_about({5, 3, 1}, 1, false)}; },
       W::qf_colliders | sc, 4 | 8},
      {"a box that does not hold the hit", [](LineQuery& t, counted_entity*) { t.room->region->crawl_boxes = {t.box_about({5, 0, 0}, 2, false)}; },
       W::qf_colliders | sc, 4},
      {"forced tight skips tight boxes", [](LineQuery& t, counted_entity*) {
         // The list starts with a null entry, which must be passed over. The 8 is already there
         // from the option, and the 32 comes from the marked box of type 0.
         t.options.flags[startup_flag::FORCE_TIGHTCRAWL] = true;
         t.room->region->crawl_boxes = {nullptr, t.box_about({5, 3, 0}, 1, true), t.box_about({5, 3, 0}, 0, true)};
       },
       W::qf_colliders | sc, 4 | 8 | 32},
      {"marks count once", [](LineQuery& t, counted_entity* e) {
         // The entity's flag and both marked boxes each ask for 32. The bits are combined, not
         // added, so the result stays 4 | 32.
         e->flag_word2 |= F2_MUSTCRAWL;
         t.room->region->crawl_boxes = {t.box_about({5, 3, 0}, 0, true), t.box_about({5, 3, 0}, 0, true)};
       },
       W::qf_colliders | sc, 4 | 32},
      {"noncrawl ends it before the boxes", [](LineQuery& t, counted_entity* e) {
         // This box would add 8 and 32, as in the row for a marked tight box, but the entity's
         // flag settles the class before the boxes are looked at.
         e->flag_word2 |= F2_NONCRAWL;
         t.room->region->crawl_boxes = {t.box_about({5, 3, 0}, 1, true)};
       },
       W::qf_colliders | sc, 4 | 1},
      {"no class asked", none, W::qf_colliders, 0},
  };
  for (const row& r : rows) {
    // The options and the room outlive a row, so what an earlier setup changed is undone first.
    options.flags[startup_flag::FORCE_TIGHTCRAWL] = false;
    room->region->crawl_boxes.clear();
    counted_entity* slab = box_at({5, 2, 0}, {-1, 0, -1}, {1, 1, 1});  // its top at y = 3
    room->region->collision = {slab};
    r.setup(*this, slab);
    line_query q;
    q.start = {5, 6, 0};
    q.end = {5, -1, 0};
    ASSERT_TRUE(q.check(r.flags, false)) << r.name;
    EXPECT_EQ(q.surface_flags, r.surface) << r.name;
  }
}

// F2_SMALLCRAWL gives a mesh the bit 8, as in the table above, but on a capsule it has no effect
// and the result is 4 | 1.
TEST_F(LineQuery, a_capsule_is_never_crawled_on_and_a_terrain_hit_finds_the_region_behind) {
  counted_entity* character = capsule_at({5, 3, 0}, 1.0f, 1.0f);
  character->flag_word2 |= F2_SMALLCRAWL;
  room->region->collision = {character};
  line_query q;
  q.start = {5, 8, 0};
  q.end = {5, 1, 0};
  ASSERT_TRUE(q.check(W::qf_colliders | W::qf_surface_class, false));
  EXPECT_EQ(q.surface_flags, 4u | 1u);
  room->region->collision.clear();
  q.end = {5, -1, 0};
  // qf_behind asks for the region at a terrain hit, where no entity's listing can supply it. The
  // class is not asked for this time, and the flags go back to 0 and do not keep the 5 of the
  // previous check.
  ASSERT_TRUE(q.check(W::qf_terrain | W::qf_behind, false));
  EXPECT_EQ(q.hit_entity, nullptr);
  EXPECT_EQ(q.behind_entry, room);
  EXPECT_EQ(q.surface_flags, 0u);
}

}  // namespace
}  // namespace zv
