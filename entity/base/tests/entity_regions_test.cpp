// Filing entities in the regions of a level, showing, suspending, doors, searches around a point
// and the placement helpers, against a level of box regions joined by square portals.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "ai/testing/recording_ai.h"
#include "core/testing/math_expect.h"
#include "entity/base/entity.h"
#include "entity/base/entity_queries.h"
#include "entity/base/link_interface.h"
#include "entity/base/tests/entity_support.h"
#include "visual/testing/fake_visual.h"
#include "world/testing/fake_colgeom.h"
#include "world/testing/fake_level.h"

namespace zv {
namespace {

using test::vec_near;
using testing_support::fake_capsule;
using testing_support::fake_level;
using testing_support::fake_light_set;
using testing_support::fake_obstacle;
using testing_support::fake_portal;
using testing_support::fake_region;
using testing_support::fake_region_entry;
using testing_support::fake_visual_rep;

// An entity with a bounding sphere of its own size.
struct sized_entity : entity {
  // Passes the flavor and an explicit uint32_t zero for the flags word, and keeps the radius in
  // size. Flavor defaults to MOBILE, so tests that vary only the reach need not name it.
  explicit sized_entity(float r, entity_flavor kind = entity_flavor::MOBILE) : entity(entity_id(), kind, uint32_t{0}), size(r) {}
  // This override is what makes the entity large: filing compares the sphere of this radius around
  // the position with the portals, so a radius of 3 at x = 9 reaches to x = 12.
  float get_bounding_radius() override { return size; }
  float size;
};

// Three regions in a row along x (A 0-10, B 10-20, C 20-30), joined by portals at x = 10 and 20.
class EntityRegions : public testing_support::entity_test {
protected:
  // Neighbouring boxes share a face, and each portal sits in the middle of that face with its
  // normal along +x. The half size 2 gives corners at y, z = ±2, so a portal's radius is sqrt(8),
  // about 2.83; the door tests depend on that number.
  EntityRegions() {
    a = level.add_region("A", vector3d(0, -10, -10), vector3d(10, 10, 10));
    b = level.add_region("B", vector3d(10, -10, -10), vector3d(20, 10, 10));
    c = level.add_region("C", vector3d(20, -10, -10), vector3d(30, 10, 10));
    ab = level.add_portal(a, b, vector3d(10, 0, 0), vector3d(1, 0, 0), 2.0f);
    bc = level.add_portal(b, c, vector3d(20, 0, 0), vector3d(1, 0, 0), 2.0f);
  }

  // Moves the entity and files it again in one step. The false switches the mesh filter off, so
  // reach is decided by the bounding sphere alone; the mesh filter test calls compute_sector
  // itself for that reason.
  void place(entity& e, const vector3d& p) {
    e.set_rel_position(p);
    e.compute_sector(&level, false);
  }
  // Gives the region names in alphabetical order, so a comparison does not depend on the order in
  // which the entity keeps its set. The cast holds because the regions of this fixture all come
  // from a fake level.
  std::vector<std::string> names(const entity& e) const {
    std::vector<std::string> out;
    for (level_region_entry* r : e.regions) out.push_back(static_cast<fake_region*>(r->get_region())->name);
    std::sort(out.begin(), out.end());
    return out;
  }
  fake_region& region(fake_region_entry* r) { return *r->region; }

  // The level stands before the installed world because members are built in order and destroyed
  // in reverse: the level exists before it is installed and outlives the installation.
  fake_level level;
  fake_level::installed world{level};
  fake_region_entry *a, *b, *c;
  fake_portal *ab, *bc;
};

// Follows one point entity through a first filing, a move to the next region, a call without a
// move and a move out of the level. The region's own list and the entity's set are both checked,
// since filing has to keep the two in step.
TEST_F(EntityRegions, a_point_entity_moves_from_region_to_region_in_one_refiling) {
  entity e(entity_id(), 0);
  // Set by hand so that the check below shows compute_sector clearing it, not a flag that was
  // clear from the start.
  e.flag_word2 |= F2_REFILE_PENDING;
  place(e, vector3d(5, 0, 0));
  EXPECT_EQ(e.flag_word2 & F2_REFILE_PENDING, 0u);
  EXPECT_EQ(e.get_primary_region(), a);
  EXPECT_TRUE(region(a).holds(&e));

  place(e, vector3d(15, 0, 0));
  EXPECT_FALSE(region(a).holds(&e));
  // The old region has dropped the entity and the new one holds it after a single compute_sector
  // call; no separate removal is needed between two regions.
  EXPECT_TRUE(region(b).holds(&e));
  EXPECT_EQ(e.get_region(), b);
  EXPECT_EQ(names(e), std::vector<std::string>{"B"});

  // Standing still does not refile, nor even look the sector up.
  const int lookups = level.sector_lookups;
  // The region's log grows with each call made on it, so an equal size afterwards means the region
  // was not told to drop and take the entity again.
  const size_t calls = region(b).log.size();
  e.compute_sector(&level, false);
  EXPECT_EQ(level.sector_lookups, lookups);
  EXPECT_EQ(region(b).log.size(), calls);

  // Solid space leaves the regions as they were.
  place(e, vector3d(50, 0, 0));
  // x = 50 lies past the end of C at 30, so no region is found. The entity keeps B instead of
  // ending up with no region at all.
  EXPECT_EQ(e.get_primary_region(), b);
}

// The check for an unmoved entity has to compare the whole position. If it compared one number
// mixed from the coordinates, the second call would be taken for standing still and the entity
// would stay in FAR.
TEST_F(EntityRegions, two_positions_of_one_old_hash_are_two_positions) {
  // z*5.92 + y*2.7 + x gives 5.92 for both points.
  fake_level own;
  // The two boxes do not touch and have no portal between them, so only a fresh lookup can bring
  // the entity from one to the other. NEAR reaches to z = 2 to take in the point at z = 1.
  fake_region_entry* near = own.add_region("NEAR", vector3d(-1, -1, -1), vector3d(1, 1, 2));
  fake_region_entry* far = own.add_region("FAR", vector3d(5, -1, -1), vector3d(7, 1, 2));
  // Declared after the local level, so it is destroyed first, while the regions that hold it still
  // exist.
  entity e(entity_id(), 0);
  e.set_rel_position(vector3d(5.92f, 0, 0));
  e.compute_sector(&own, false);
  EXPECT_EQ(e.get_primary_region(), far);
  e.set_rel_position(vector3d(0, 0, 1));
  e.compute_sector(&own, false);
  EXPECT_EQ(e.get_primary_region(), near);
  EXPECT_FALSE(far->region->holds(&e));
}

// With radius 3 at x = 9 the sphere covers x from 6 to 12: it crosses the portal at 10 and stays
// short of the one at 20. B therefore depends on whether a closed portal may be passed, and C is
// out of reach in each row.
TEST_F(EntityRegions, a_large_entity_reaches_behind_a_closed_portal_only_when_it_may_pass) {
  fake_visual_rep rep;
  // One combination of flavor, door flag, looks, collision geometry and portal state. The last
  // field says whether B, behind the portal, is expected to hold the entity.
  struct passing {
    const char* name;
    entity_flavor flavor;
    bool door;
    bool with_rep;
    bool with_geometry;
    bool closed;
    bool behind;
  };
  // A closed portal stops a mobile entity and a conglomerate that has neither a visual rep nor
  // geometry. The door flag, the plain ENTITY flavor, or either of those two parts on a
  // conglomerate lets the entity be filed behind it.
  const passing cases[] = {
      {"open portal", entity_flavor::MOBILE, false, false, false, false, true},
      {"closed portal", entity_flavor::MOBILE, false, false, false, true, false},
      {"a door itself", entity_flavor::MOBILE, true, false, false, true, true},
      {"plain entity", entity_flavor::ENTITY, false, false, false, true, true},
      {"bare conglomerate", entity_flavor::CONGLOMERATE, false, false, false, true, false},
      {"conglomerate with looks", entity_flavor::CONGLOMERATE, false, true, false, true, true},
      {"conglomerate with collision", entity_flavor::CONGLOMERATE, false, false, true, true, true},
  };
  for (const passing& t : cases) {
    SCOPED_TRACE(t.name);
    ab->closed = t.closed;
    // A new entity for each row starts without regions, so B cannot be left over from the row
    // before.
    sized_entity e(3.0f, t.flavor);
    if (t.door) e.flag_word2 |= F2_DOOR;
    if (t.with_rep) e.vrep = &rep;
    // The geometry lives in the extension, which get_extension creates on demand; rows without
    // geometry leave the entity without one here.
    if (t.with_geometry) e.get_extension().geometry = new fake_capsule(&e);
    place(e, vector3d(9, 0, 0));
    EXPECT_EQ(e.get_primary_region(), a);
    EXPECT_TRUE(region(a).holds(&e));
    EXPECT_EQ(region(b).holds(&e), t.behind);
    EXPECT_FALSE(region(c).holds(&e));
    // The rep is a local of the test that serves all rows, so the entity lets go of it before it
    // is destroyed.
    e.vrep = nullptr;
  }
  ab->closed = false;
}

// At x = 19 the sphere covers 16 to 22 and crosses the portal at 20, which gives B and C. At x =
// 25 it covers 22 to 28 and touches no portal, so B has to be dropped, and the primary region
// moves to C with the position.
TEST_F(EntityRegions, a_large_entity_leaves_the_regions_it_no_longer_reaches) {
  sized_entity e(3.0f);
  place(e, vector3d(19, 0, 0));
  EXPECT_EQ(names(e), (std::vector<std::string>{"B", "C"}));
  place(e, vector3d(25, 0, 0));
  EXPECT_EQ(names(e), (std::vector<std::string>{"C"}));
  EXPECT_FALSE(region(b).holds(&e));
  EXPECT_EQ(e.get_primary_region(), c);
}

// The sphere of radius 3 reaches the portal in each row, so a missing B comes from the filter.
// Without the filter the sphere is enough, as in the last row.
TEST_F(EntityRegions, with_the_mesh_filter_a_portal_is_followed_only_where_a_face_crosses_it) {
  // The varying vertex is given relative to the entity, which stands at x = 9: (2, 0, 0) is x = 11
  // in the level, past the portal plane at 10, while (0, 1, 0) stays at x = 9.
  struct crossing {
    const char* name;
    vector3d face_vertex;
    uint32_t face_word;
    bool filter;
    bool behind;
  };
  // The third row also gets past the plane, but its vertex lies at y = 5, outside the opening that
  // ends at y = 2. In the fourth a nonzero face word takes the faces out of the test, and the
  // entity is filed as if there were no filter.
  const crossing cases[] = {
      {"a face reaches through", vector3d(2, 0, 0), 0, true, true},
      {"faces stay this side", vector3d(0, 1, 0), 0, true, false},
      {"face beside the portal", vector3d(2, 5, 0), 0, true, false},
      {"faces not tested", vector3d(0, 1, 0), 1, true, true},
      {"no filter", vector3d(0, 1, 0), 0, false, true},
  };
  for (const crossing& t : cases) {
    SCOPED_TRACE(t.name);
    fake_visual_rep rep;
    rep.face_vertices = {vector3d(0, -1, 0), t.face_vertex};
    rep.face_word = t.face_word;
    sized_entity e(3.0f);
    e.vrep = &rep;
    // Position and filing are separate calls here because the row chooses the filter argument,
    // which place fixes to false.
    e.set_rel_position(vector3d(9, 0, 0));
    e.compute_sector(&level, t.filter);
    EXPECT_EQ(region(b).holds(&e), t.behind);
    e.vrep = nullptr;
  }
}

// Unforcing empties the set while the position stays what it was at the last filing. The shortcut
// for an unmoved entity must not apply then, or the entity would be left in no region until it
// moved.
TEST_F(EntityRegions, an_unforced_entity_is_filed_again_where_it_stands) {
  entity e(entity_id(), 0);
  place(e, vector3d(5, 0, 0));
  const std::vector<std::string> filed = names(e);
  ASSERT_FALSE(filed.empty());
  e.force_region(c);
  e.unforce_regions();
  e.compute_sector(&level, false);  // not moved since it was last filed
  EXPECT_EQ(names(e), filed);
  EXPECT_TRUE(region(a).holds(&e) || region(b).holds(&e) || region(c).holds(&e));
}

// Walks through the forced state from start to end: forcing, moving while forced, unforcing,
// filing normally again, and copying a set to another entity.
TEST_F(EntityRegions, forced_regions_stay_as_set_until_unforced) {
  entity e(entity_id(), 0);
  place(e, vector3d(5, 0, 0));
  e.force_region(c);  // the first force replaces the set
  // A further force adds to the set, as the flag is already on; the entity is now in B and C.
  e.force_region(b);
  EXPECT_EQ(names(e), (std::vector<std::string>{"B", "C"}));
  EXPECT_FALSE(region(a).holds(&e));
  // A forced set has no single region that came from the position, so get_region answers null.
  // get_primary_region and follow_parent_region fall back to the first entry of the set, whichever
  // that is.
  EXPECT_EQ(e.get_region(), nullptr);
  EXPECT_EQ(e.get_primary_region(), *e.regions.begin());
  EXPECT_EQ(e.follow_parent_region(false), *e.regions.begin());

  place(e, vector3d(25, 0, 0));  // no refiling while forced
  EXPECT_EQ(names(e), (std::vector<std::string>{"B", "C"}));

  // Unforcing tells the regions too: B no longer holds the entity. It does not look for a new
  // region itself; that takes the compute_sector call below.
  e.unforce_regions();
  EXPECT_TRUE(e.regions.empty());
  EXPECT_FALSE(region(b).holds(&e));
  e.set_rel_position(vector3d(26, 0, 0));
  e.compute_sector(&level, false);
  EXPECT_EQ(names(e), std::vector<std::string>{"C"});

  entity twin(entity_id(), 0);
  // The twin has never been placed. It takes over the other entity's set and is marked as forced,
  // although e itself is filed normally at this point.
  twin.force_regions_like(&e);
  EXPECT_EQ(names(twin), std::vector<std::string>{"C"});
  EXPECT_TRUE(twin.flag_word1 & F1_REGIONS_FORCED);
  // Forcing the current region keeps the set at C. get_region is null because the entity is
  // forced, and the primary region comes from the set.
  twin.force_current_region();
  EXPECT_EQ(twin.get_region(), nullptr);
  EXPECT_EQ(twin.get_primary_region(), c);
}

// Each real change of visibility must reach the region's render list one time, and a call that
// changes nothing must not reach it. The log is cleared first because placing the entity has
// already written to it.
TEST_F(EntityRegions, showing_and_hiding_refile_the_render_lists_once) {
  entity e(entity_id(), 0);
  place(e, vector3d(5, 0, 0));
  region(a).log.clear();
  e.set_visible(false);  // already hidden
  EXPECT_TRUE(region(a).log.empty());
  e.set_visible(true);
  EXPECT_EQ(region(a).log, std::vector<std::string>{"render"});
  // Set by hand to show that hiding the entity clears this bit as well.
  e.flag_word2 |= F2_FLAG18;
  e.set_visible(false);
  EXPECT_EQ(e.flag_word2 & F2_FLAG18, 0u);
  // Two entries in all: one from showing and one from hiding.
  EXPECT_EQ(region(a).log.size(), 2u);

  // Shown with a light set, the set takes the region's ambient colour.
  auto* lights = new fake_light_set;
  e.light_set = lights;
  e.set_visible(true);
  EXPECT_EQ(lights->ambient_regions, std::vector<level_region*>{a->region});

  entity child(entity_id(), 0), grandchild(entity_id(), 0);
  // The chain is two links deep, so the family call has to go on past the direct children to pass.
  child.link->set_parent(&e);
  grandchild.link->set_parent(&child);
  e.set_visible_family(true);
  EXPECT_TRUE(child.is_visible());
  EXPECT_TRUE(grandchild.is_visible());
  EXPECT_TRUE(child.is_rendered());
  e.set_visible_family(false);
  EXPECT_FALSE(grandchild.is_visible());
}

// At x = 9 with radius 3 the entity is filed in both A and B. Changes of its flags have to reach
// both, not just the primary region, or one region's lists would go stale.
TEST_F(EntityRegions, flag_changes_refile_each_region_of_the_set) {
  sized_entity e(3.0f);
  place(e, vector3d(9, 0, 0));
  region(a).log.clear();
  region(b).log.clear();
  e.update_region_frame_lists();
  e.enable_collisions(true, true);
  e.enable_collisions(true, true);  // unchanged: nothing
  e.enable_collisions(false, false);
  // Each region ends with one frame entry and one collision entry, although enable_collisions was
  // called three times.
  for (fake_region_entry* r : {a, b}) EXPECT_EQ(region(r).log, (std::vector<std::string>{"frame", "collision"}));
  EXPECT_FALSE(e.are_collisions_enabled());

  EXPECT_FALSE(e.in_active_region());
  // B is not the primary region. One active region anywhere in the set is enough for the entity to
  // count as being in an active one.
  region(b).flags |= level_region::ACTIVE;
  EXPECT_TRUE(e.in_active_region());
}

// Covers removal with a world and without one. In the first case both sides are cleaned up: the
// entity's set, its primary region and the lists of the regions.
TEST_F(EntityRegions, removal_from_the_world_leaves_every_region) {
  sized_entity e(3.0f);
  place(e, vector3d(9, 0, 0));
  e.remove_from_world();
  EXPECT_TRUE(e.regions.empty());
  EXPECT_EQ(e.get_region(), nullptr);
  EXPECT_FALSE(region(a).holds(&e));
  EXPECT_FALSE(region(b).holds(&e));
  // Without a world there is nobody to tell: the set is only emptied.
  place(e, vector3d(5, 0, 0));
  level_world::instance = nullptr;
  e.remove_from_regions();
  EXPECT_TRUE(e.regions.empty());
  // The region still lists the entity, because the removal went past it while no world was
  // installed.
  EXPECT_TRUE(region(a).holds(&e));
  level_world::instance = &level;
  // Takes the leftover entry out by hand. The entity is a local and dies before the fixture's
  // level, so the region would otherwise keep a pointer to a destroyed entity.
  region(a).remove_entity(&e);
}

// The ai counts disables up and enables down, so an unbalanced call would show. The suspended flag
// guards both directions: two suspends count as one, and two unsuspends bring the count to 0, not
// to -1.
TEST_F(EntityRegions, suspending_disables_the_ai_once) {
  entity e(entity_id(), 0);
  auto* ai = new testing_support::recording_ai(&e);
  e.ai = ai;
  e.suspend();
  e.suspend();
  EXPECT_EQ(ai->disable_count, 1);
  EXPECT_TRUE(e.flag_word1 & F1_SUSPENDED);
  e.unsuspend();
  e.unsuspend();
  EXPECT_EQ(ai->disable_count, 0);
  EXPECT_FALSE(e.flag_word1 & F1_SUSPENDED);
}

// ---- searching ----

class EntitySearch : public EntityRegions {
protected:
  // Sets up five entities for searches that by default start at x = 7 with radius 5. Their
  // distances are seen 2, hidden 1, faraway 6.5, big 2 and beyond 4.5, so faraway is the one out
  // of range, and beyond is reached through the portal into B.
  EntitySearch() {
    seen.set_visible(true);
    seen.set_active(true);
    place(seen, vector3d(5, 0, 0));
    place(hidden, vector3d(6, 0, 0));
    // Hit points of 0 make this entity the dead one. The others have no damage component.
    hidden.damage.adopt(new damage_interface_base(&hidden));
    hidden.damage.base()->hit_points.set(0);
    place(faraway, vector3d(0.5f, 0, 0));
    place(big, vector3d(9, 0, 0));  // in A and B
    big.ai = new testing_support::recording_ai(&big);
    place(beyond, vector3d(11.5f, 0, 0));
    beyond.flag_word2 |= F2_SPECIAL_TARGET;
    beyond.physical.adopt(new physical_interface_base(&beyond));
    // The null entry stands for an empty slot that a search over the main list has to step over.
    // The order given here is also the order in which such a search returns its results.
    level.main_list = {&seen, nullptr, &hidden, &faraway, &big, &beyond};
  }
  // Runs a search and returns its results as a vector. It copies them because entity_query_results
  // hands out a reference to a list shared by all searches, which the next one fills anew. With a
  // null start the region comes from the point.
  std::vector<entity*> found(uint32_t mask, const vector3d& at = vector3d(7, 0, 0), float r = 5.0f,
                             level_region_entry* start = nullptr) {
    const int n = find_entities_in_radius(mask, at, r, start);
    const node_vector<entity*>& list = entity_query_results();
    EXPECT_EQ(n, static_cast<int>(list.size()));
    return std::vector<entity*>(list.begin(), list.end());
  }

  // As members of the derived fixture these are destroyed before the level and its installation in
  // the base, so the level still exists when they go.
  entity seen{entity_id(), 0}, hidden{entity_id(), 0}, faraway{entity_id(), 0};
  sized_entity big{3.0f};
  entity beyond{entity_id(), 0};
};

// The mask has two parts: the kind bits choose candidates, and the state bits narrow them. A mask
// of 0 therefore finds nothing, and the state rows carry QUERY_ANY to have something to narrow.
TEST_F(EntitySearch, kinds_and_states_filter_what_lies_within_the_radius) {
  struct search {
    const char* name;
    uint32_t mask;
    std::vector<entity*> expected;
  };
  // Lists are compared with their order. An entity without a damage component counts as alive,
  // which is why seen passes the alive row; dead needs a component with no hit points left, as
  // hidden has.
  const search cases[] = {
      {"nothing asked", 0, {}},
      {"any", QUERY_ANY, {&seen, &hidden, &big, &beyond}},
      {"visible", QUERY_ANY | QUERY_VISIBLE, {&seen}},
      {"hidden", QUERY_ANY | QUERY_HIDDEN, {&hidden, &big, &beyond}},
      {"dead", QUERY_ANY | QUERY_DEAD, {&hidden}},
      {"alive and active", QUERY_ANY | QUERY_ALIVE | QUERY_ACTIVE, {&seen}},
      {"inactive", QUERY_ANY | QUERY_INACTIVE, {&hidden, &big, &beyond}},
      {"with an ai", QUERY_HAS_AI, {&big}},
      {"with damage", QUERY_HAS_DAMAGE, {&hidden}},
      {"with physics or special", QUERY_HAS_PHYSICS | QUERY_SPECIAL_TARGET, {&beyond}},
      {"switches", QUERY_SWITCH, {}},
      {"grenades", QUERY_GRENADE, {}},
  };
  for (const search& s : cases) EXPECT_EQ(found(s.mask), s.expected) << s.name;
}

// big is filed in A and B, and a search around x = 10 visits both, so it would be listed twice
// without a check for duplicates. beyond lies 1.5 away, just outside the radius of 1.4.
TEST_F(EntitySearch, an_entity_in_two_reached_regions_is_found_once) {
  EXPECT_EQ(found(QUERY_ANY, vector3d(10, 0, 0), 1.4f), (std::vector<entity*>{&big}));
  EXPECT_EQ(found(QUERY_ANY | QUERY_IN_ACTIVE_REGION, vector3d(10, 0, 0), 1.4f), std::vector<entity*>{});
  // Making B active is enough for big, which is in A as well. The opposite query below then loses
  // both big and beyond and keeps the two that are filed in A alone.
  region(b).flags |= level_region::ACTIVE;
  EXPECT_EQ(found(QUERY_ANY | QUERY_IN_ACTIVE_REGION, vector3d(10, 0, 0), 1.4f), (std::vector<entity*>{&big}));
  EXPECT_EQ(found(QUERY_ANY | QUERY_NOT_IN_ACTIVE_REGION), (std::vector<entity*>{&seen, &hidden}));
}

// The search spreads from its start region through the portals its sphere reaches. Entities inside
// the sphere are missed when no such path leads to their region.
TEST_F(EntitySearch, a_search_starts_in_the_region_of_its_point_or_the_one_given) {
  // x = 50 is in no region, so the search has nowhere to start; a radius of 100 that covers the
  // whole level does not help.
  EXPECT_TRUE(found(QUERY_ANY, vector3d(50, 0, 0), 100.0f).empty());  // solid space
  // From C the sphere reaches B and A through the portals.
  EXPECT_EQ(found(QUERY_ANY, vector3d(6, 0, 0), 4.0f, c), (std::vector<entity*>{}));
  // beyond is 9.5 away and is found through the portal at x = 20. big is filed in B too but stands
  // 12 away: its own sphere reaches to x = 12, within range, yet the distance is taken to its
  // position.
  EXPECT_EQ(found(QUERY_ANY, vector3d(21, 0, 0), 10.0f, c), (std::vector<entity*>{&beyond}));
}

// The search point is x = 7 and seen stands at 5, so an obstacle at 5.5 lies on the line between
// them. Whether it counts depends on the sight bits, which are turned into a filter for the
// level's line query.
TEST_F(EntitySearch, line_of_sight_skips_what_something_else_hides) {
  level.obstacles = {fake_obstacle{vector3d(5.5f, 0, 0), 0.2f, nullptr}};  // level geometry near seen
  // filter is the value the level is expected to receive; 0 means that no line query was made.
  struct sight {
    const char* name;
    uint32_t mask;
    uint32_t filter;
    std::vector<entity*> expected;
  };
  const sight cases[] = {
      {"no sight test", QUERY_ANY | QUERY_VISIBLE, 0, {&seen}},
      {"level geometry in the way", QUERY_ANY | QUERY_VISIBLE | QUERY_SIGHT_TERRAIN, 0x1, {}},
      {"only entities asked", QUERY_ANY | QUERY_VISIBLE | QUERY_SIGHT_ENTITIES, 0x2, {&seen}},
      {"objects and capsules skipped", QUERY_ANY | QUERY_VISIBLE | QUERY_SIGHT_OBJECTS | QUERY_SIGHT_SKIP_CAPSULES,
       0x2004, {&seen}},
      {"static geometry", QUERY_ANY | QUERY_VISIBLE | QUERY_SIGHT_STATIC, 0x20, {&seen}},
  };
  for (const sight& s : cases) {
    SCOPED_TRACE(s.name);
    // Reset for each row, because the level keeps the filter of the last query and a row without a
    // sight test must read 0.
    level.last_query_filter = 0;
    EXPECT_EQ(found(s.mask), s.expected);
    EXPECT_EQ(level.last_query_filter, s.filter);
  }
  // A hit on the entity itself does not hide it.
  level.obstacles = {fake_obstacle{vector3d(5, 0, 0), 0.3f, &seen}};
  EXPECT_EQ(found(QUERY_ANY | QUERY_VISIBLE | QUERY_SIGHT_ENTITIES), (std::vector<entity*>{&seen}));
}

// Goes over the level's main list instead of regions, so faraway is found here. seen drops out as
// visible and hidden as dead, which leaves three in list order, with the null entry skipped.
TEST_F(EntitySearch, the_main_list_is_searched_without_distance) {
  EXPECT_EQ(find_entities(QUERY_ANY | QUERY_HIDDEN | QUERY_ALIVE), 3);
  EXPECT_EQ(std::vector<entity*>(entity_query_results().begin(), entity_query_results().end()),
            (std::vector<entity*>{&faraway, &big, &beyond}));
  EXPECT_EQ(find_entities(0), 0);
  free_entity_query_list();
  EXPECT_TRUE(entity_query_results().empty());
}

// ---- doors ----

TEST_F(EntityRegions, a_door_finds_the_nearest_portal_and_mirrors_its_closed_bit) {
  // Runs a door through loading, opening, closing and giving up being a door, and compares the
  // portal's closed state after the steps. The door and its portal must agree, as the filing of
  // other entities depends on the portal.
  entity door(entity_id("GATE"), 0);
  door.set_rel_position(vector3d(10.1f, 0.5f, 0));
  door.flag_word2 |= F2_DOOR | F2_DOOR_CLOSED;
  door.post_load();
  // Stops the test here if loading found no portal, as the lines below read through ext.
  ASSERT_NE(door.ext, nullptr);
  EXPECT_EQ(door.ext->door_portal, ab);
  EXPECT_TRUE(ab->closed);

  // The return value is the state the door ends in, not whether the call succeeded: opening
  // answers false and closing answers true.
  EXPECT_FALSE(door.set_door_closed(false));
  EXPECT_FALSE(ab->closed);
  EXPECT_TRUE(door.set_door_closed(true));
  EXPECT_TRUE(ab->closed);
  door.set_door_closed(false);
  door.set_is_door(true);  // a door again: closed, and so is the portal
  EXPECT_TRUE(ab->closed);
  door.set_is_door(false);
  EXPECT_FALSE(door.flag_word2 & F2_DOOR);
  // Giving up being a door leaves the closed bit set. The bit alone therefore does not say that a
  // portal is closed; the door flag has to be read with it.
  EXPECT_TRUE(door.flag_word2 & F2_DOOR_CLOSED);
  // No longer a door: it cannot be closed, and its portal opens.
  EXPECT_FALSE(door.set_door_closed(true));
  EXPECT_FALSE(ab->closed);
}

// A portal has to pass two tests: the distance to its centre and the distance to its plane. Each
// of the two failing rows breaks just one of them.
TEST_F(EntityRegions, a_portal_too_far_or_off_its_plane_is_no_candidate) {
  struct candidate {
    const char* name;
    vector3d at;
    fake_portal* expected;
  };
  // Portal radius 2.83: reach 3.54, plane distance below 0.1 + 0.707.
  const candidate cases[] = {
      {"on the first portal", vector3d(10, 1, 1), ab},
      {"on the second portal", vector3d(19.5f, 0, 0), bc},
      {"too far along the plane", vector3d(10, 3.6f, 0), nullptr},
      {"too far off the plane", vector3d(10.9f, 0, 0), nullptr},
  };
  for (const candidate& t : cases) {
    SCOPED_TRACE(t.name);
    entity door(entity_id(), 0);
    door.set_rel_position(t.at);
    door.flag_word2 |= F2_DOOR;
    // Catches the debug output of this row, so that the message can be compared and a successful
    // row can be shown to print nothing.
    test_support::report_capture capture;
    door.post_load();
    // ext is tested first because a search that finds nothing may leave the entity without an
    // extension.
    EXPECT_EQ(door.ext != nullptr ? door.ext->door_portal : nullptr, t.expected);
    if (t.expected == nullptr) {
      EXPECT_EQ(capture.debug_output,
                "'is_door' flag specified for entity UNREG but couldn't find a suitable portal for it\n");
    } else {
      EXPECT_TRUE(capture.debug_output.empty());
    }
  }
}

// The portal is attached by hand without the door flag. set_door_closed must go by the flag and
// not by the presence of a portal, or an ordinary entity could close one.
TEST_F(EntityRegions, closing_what_is_not_a_door_leaves_its_portal_open) {
  entity plain(entity_id(), 0);
  plain.get_extension().door_portal = ab;
  EXPECT_FALSE(plain.set_door_closed(true));
  EXPECT_FALSE(ab->closed);
}

// Counts the calls and does not call the base version, so the count shows just how often the
// carrier passed the call on.
struct counting_loads : entity {
  counting_loads() : entity(entity_id(), 0) {}
  void post_load() override { ++loads; }
  int loads = 0;
};

TEST_F(EntityRegions, post_load_passes_on_to_the_carried_items) {
  entity carrier(entity_id(), 0);
  counting_loads first, second;
  // The empty slot between the two items checks that the loop steps over a null and still reaches
  // the second item.
  carrier.get_extension().items = {&first, nullptr, &second};
  carrier.post_load();
  EXPECT_EQ(first.loads, 1);
  EXPECT_EQ(second.loads, 1);
  // The carrier was declared before its items and so is destroyed after them. Clearing the list
  // keeps it from holding pointers to destroyed entities.
  carrier.ext->items.clear();
}

// ---- turning, lookups and placement ----

TEST(EntityLookAt, the_z_axis_turns_to_the_target_without_roll) {
  // The three expected axes are the rows of the turned frame, with x = y cross z. For z = (1, 0,
  // 0) and y = (0, 1, 0) that gives x = (0, 0, -1), as in the second row.
  struct look {
    const char* name;
    vector3d target;
    vector3d x, y, z;
  };
  // The last two rows are the special cases. Looking straight up leaves no upward direction to
  // build from, and y then becomes (0, 0, -1). A target on the entity's own position gives no
  // direction, and the axes stay as they were.
  const look cases[] = {
      {"ahead", vector3d(0, 0, 5), {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
      {"to the right", vector3d(5, 0, 0), {0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
      {"straight up", vector3d(0, 9, 0), {1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
      {"on the spot", vector3d(0, 0, 0), {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
  };
  for (const look& l : cases) {
    SCOPED_TRACE(l.name);
    entity e(entity_id(), 0);
    e.set_rel_position(vector3d(0, 0, 0));
    e.look_at(l.target);
    EXPECT_TRUE(vec_near(e.rel_po.get_x_facing(), l.x));
    EXPECT_TRUE(vec_near(e.rel_po.get_y_facing(), l.y));
    EXPECT_TRUE(vec_near(e.rel_po.get_z_facing(), l.z));
  }
}

// The parent is turned a quarter about y, so a world direction differs from the same numbers in
// the parent's frame. look_at has to convert: the absolute z axis must point at the target while
// the relative position remains (0, 0, 1).
TEST(EntityLookAt, under_a_turned_parent_the_turn_is_relative_and_the_position_stays) {
  entity parent(entity_id(), 0), e(entity_id(), 0);
  po turned;
  turned.make_rotate_y(1.5707964f);
  parent.set_rel_po(turned);
  e.set_rel_position(vector3d(0, 0, 1));
  e.link->set_parent(&parent);
  const vector3d at = e.get_abs_position();
  e.look_at(at + vector3d(0, 0, 5));
  EXPECT_TRUE(vec_near(e.get_abs_po()->get_z_facing(), vector3d(0, 0, 1), 1e-5f));
  EXPECT_TRUE(vec_near(e.rel_po.get_position(), vector3d(0, 0, 1)));
}

// The entity stands at 10, 10, 10 and has a move pending. What is taken back is subtracted from
// the position and from the recorded move alike, so both are checked.
TEST(EntityPushOut, a_pending_move_is_taken_back_along_the_direction) {
  struct push {
    const char* name;
    vector3d pending;
    vector3d direction;
    float distance;
    vector3d moved_back;  // o
  };
  // Against the direction, the part of the move that opposes it is taken back, plus the distance.
  // For the move (2, 1, 0) and direction (0, -1, 0) that part is 1, so a distance of 0.5 gives 1.5
  // along y. With distance 3 it would be 4, longer than the move, and the whole move is taken back
  // instead.
  const push cases[] = {
      {"zero direction: the whole move", {2, 0, 0}, {0, 0, 0}, 1.0f, {2, 0, 0}},
      {"along the move: the whole move", {2, 0, 0}, {1, 0, 0}, 1.0f, {2, 0, 0}},
      {"against it, no distance", {2, 1, 0}, {0, -1, 0}, 0.0f, {0, 1, 0}},
      {"against it with distance", {2, 1, 0}, {0, -1, 0}, 0.5f, {0, 1.5f, 0}},
      {"longer than the move", {1, 1, 0}, {0, -1, 0}, 3.0f, {1, 1, 0}},
  };
  for (const push& p : cases) {
    SCOPED_TRACE(p.name);
    entity e(entity_id(), 0);
    e.set_rel_position(vector3d(10, 10, 10));
    e.start_timed_translate(p.pending, 1.0f);
    e.push_out_along(p.direction, p.distance);
    EXPECT_TRUE(vec_near(e.get_abs_position(), vector3d(10, 10, 10) - p.moved_back));
    EXPECT_TRUE(vec_near(e.get_last_po().get_position(), p.pending - p.moved_back));
  }
  // Without a pending move there is nothing to take back, so even a distance of 5 leaves the
  // entity in place.
  entity still(entity_id(), 0);
  still.set_rel_position(vector3d(1, 1, 1));
  still.push_out_along(vector3d(0, 1, 0), 5.0f);
  EXPECT_TRUE(vec_near(still.get_abs_position(), vector3d(1, 1, 1)));
}

// Taking back the move is worked out in world space and then has to be stored relative to the
// parent. The parent stands at (5, 0, 0), so undoing the move (0, 3, 0) must end at (5, -3, 0) in
// the world.
TEST(EntityPushOut, under_a_parent_the_new_point_is_carried_into_its_frame) {
  entity parent(entity_id(), 0), e(entity_id(), 0);
  po turned;
  turned.make_rotate_y(1.5707964f);
  turned.set_position(vector3d(5, 0, 0));
  parent.set_rel_po(turned);
  e.link->set_parent(&parent);
  e.start_timed_translate(vector3d(0, 3, 0), 1.0f);
  e.push_out_along(vector3d(0, 0, 0), 0.0f);
  EXPECT_TRUE(vec_near(e.get_abs_position(), vector3d(5, -3, 0), 1e-5f));
}

// A child takes its region from its parent, so the answer depends on when the parent was last
// filed, not on where it stands now. The steps move the parent first and file it afterwards to
// show the difference.
TEST_F(EntityRegions, a_child_follows_its_parent_into_another_region) {
  entity parent(entity_id(), 0), child(entity_id(), 0);
  place(parent, vector3d(5, 0, 0));
  child.link->set_parent(&parent);
  child.compute_sector(&level, false);
  EXPECT_EQ(child.get_primary_region(), a);

  parent.set_rel_position(vector3d(15, 0, 0));
  child.flag_word2 |= F2_REFILE_PENDING;
  EXPECT_EQ(child.follow_parent_region(false), a);  // the root of the chain keeps its own filing
  parent.compute_sector(&level, false);
  EXPECT_EQ(child.follow_parent_region(false), b);
  // Following the parent counts as the child's refiling and clears its pending flag.
  EXPECT_EQ(child.flag_word2 & F2_REFILE_PENDING, 0u);

  parent.set_rel_position(vector3d(25, 0, 0));
  EXPECT_EQ(child.follow_parent_region(true), b);  // the parent's region as it stands
  parent.compute_sector(&level, false);
  EXPECT_EQ(child.follow_parent_region(true), c);

  entity loose(entity_id(), 0);
  loose.flag_word2 |= F2_REFILE_PENDING;
  // Without a parent or regions of its own there is nothing to follow, and the answer is null. The
  // pending flag is cleared all the same.
  EXPECT_EQ(loose.follow_parent_region(false), nullptr);
  EXPECT_EQ(loose.flag_word2 & F2_REFILE_PENDING, 0u);
}

// The entities an exception list answers now (null for a partner gone since).
std::vector<entity*> exceptions_of(const entity& e) {
  // Reads the list through the handles, so a destroyed partner shows up as null in its place. An
  // entity without an extension has an empty list.
  std::vector<entity*> out;
  if (e.ext != nullptr)
    for (const entity_handle& h : e.ext->collision_exceptions) out.push_back(h.get());
  return out;
}

// Repeats and null are ignored, and removal closes the gap without changing the order of the rest.
// The first removal runs before anything was added, so it has to cope with a missing list.
TEST(EntityLookups, collision_exceptions_are_kept_once_and_in_order) {
  entity e(entity_id(), 0), x(entity_id(), 0), y(entity_id(), 0), z(entity_id(), 0);
  e.remove_collision_exception(&x);  // nothing to remove from
  e.add_collision_exception(&x);
  e.add_collision_exception(&y);
  e.add_collision_exception(&x);
  e.add_collision_exception(nullptr);
  e.add_collision_exception(&z);
  EXPECT_EQ(exceptions_of(e), (std::vector<entity*>{&x, &y, &z}));
  e.remove_collision_exception(&y);
  EXPECT_EQ(exceptions_of(e), (std::vector<entity*>{&x, &z}));
}

TEST(EntityLookups, a_collision_exception_destroyed_since_is_listed_no_longer) {
  entity e(entity_id(), 0), x(entity_id(), 0), z(entity_id(), 0);
  auto grabbed = std::make_unique<entity>(entity_id(), 0);
  // Kept for comparison alone: after the reset below, the address must not be read through.
  const entity* gone = grabbed.get();
  e.add_collision_exception(&x);
  e.add_collision_exception(grabbed.get());
  e.add_collision_exception(&z);
  grabbed.reset();
  // What the collision pass asks: does the list name this entity.
  const auto& list = e.ext->collision_exceptions;
  // The handle no longer matches the old address. If it did, a new entity created at the same
  // address would inherit the exception.
  EXPECT_EQ(std::find(list.begin(), list.end(), gone), list.end());
  // A gone handle answers null, so a removal that compared plain pointers would match it here. The
  // null entry must stay until the next addition.
  e.remove_collision_exception(nullptr);  // never takes the gone partner's place
  EXPECT_EQ(exceptions_of(e), (std::vector<entity*>{&x, nullptr, &z}));
  // The next addition clears the gone entries, keeping the order of the others.
  entity w(entity_id(), 0);
  e.add_collision_exception(&w);
  EXPECT_EQ(exceptions_of(e), (std::vector<entity*>{&x, &z, &w}));
}

// The walk upwards goes on as long as the entity at hand has the member flag. An entity without it
// is its own root, and clearing the flag on the middle one ends the walk there.
TEST(EntityLookups, the_conglomerate_root_is_the_first_ancestor_that_is_no_member) {
  entity root(entity_id(), 0), member(entity_id(), 0), inner(entity_id(), 0);
  member.link->set_parent(&root);
  inner.link->set_parent(&member);
  member.flag_word2 |= F2_MEMBER;
  inner.flag_word2 |= F2_MEMBER;
  EXPECT_EQ(inner.get_conglomerate_root(), &root);
  EXPECT_EQ(root.get_conglomerate_root(), &root);
  member.flag_word2 &= ~F2_MEMBER;
  EXPECT_EQ(inner.get_conglomerate_root(), &member);
}

TEST_F(EntityRegions, heroes_are_the_worlds_hero_slots) {
  entity hero(entity_id(), 0), other(entity_id(), 0);
  level.heroes = {&hero};
  EXPECT_TRUE(hero.is_hero());
  EXPECT_FALSE(other.is_hero());
  // With no world there are no hero slots to compare with, so the answer is false for anyone. The
  // level is put back before the test ends.
  level_world::instance = nullptr;
  EXPECT_FALSE(hero.is_hero());
  level_world::instance = &level;
}

}  // namespace
}  // namespace zv
