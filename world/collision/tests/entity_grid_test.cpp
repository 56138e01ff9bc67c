/*
 * Checks the grid that narrows sphere and segment queries over an entity list, comparing it with a
 * plain walk of the same list. The grid may yield too much but must not miss an entry the exact
 * test accepts, and it must yield indices in ascending order without repeats. Random layouts are
 * queried, partly moved, filed again and queried again. Other tests cover the queries the grid
 * declines, the key table by itself, and a set that keeps one grid per key and follows parented
 * entities. Seeds are fixed, so failures repeat.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "entity/base/entity.h"
#include "entity/base/entity_id.h"
#include "entity/base/tests/entity_support.h"
#include "entity/base/link_interface.h"
#include "world/collision/entity_grid.h"
#include "world/collision/intersections.h"

namespace zv {
namespace {

bool boxed(const entity* e) { return e->ext != nullptr && e->ext->collision_box.has_value(); }
float radius_of(entity* e) { return e->get_radius(); }
// Counts reach lookups, so a test can tell a grid being filed from one being reused. It is global
// and has to be zeroed before each measurement.
int reaches_asked = 0;
float counted_reach(entity* e) {
  ++reaches_asked;
  return e->get_radius();
}

TEST(KeyTable, finds_every_key_it_was_given_through_its_growth) {
  key_table t;
  // Starting at 2 makes the table grow many times under 5000 keys. Each get inserts the given
  // default and the increment goes through the returned reference, so k = 7 must read back as 8.
  // Key 0 is among them and must work like the others.
  t.reset(2);
  for (uint64_t k = 0; k < 5000; ++k) t.get(k * 0x10001ull, static_cast<int32_t>(k)) += 1;
  EXPECT_EQ(t.size(), 5000u);
  for (uint64_t k = 0; k < 5000; ++k) {
    const int32_t* v = t.find(k * 0x10001ull);
    ASSERT_NE(v, nullptr) << k;
    EXPECT_EQ(*v, static_cast<int32_t>(k) + 1);
  }
  // 3 is no multiple of 0x10001, so it was not inserted.
  EXPECT_EQ(t.find(3), nullptr);
  EXPECT_EQ(key_table().find(1), nullptr) << "a table never reset holds nothing";
}

// The entities belong to owned; list holds plain pointers in the order the grid indexes them, and
// may contain nulls.
class EntityGrid : public testing_support::entity_test {
protected:
  entity* make(const vector3d& at, float radius) {
    owned.push_back(std::make_unique<entity>(entity_id(), entity_flavor::ENTITY, F1_VISIBLE));
    entity* e = owned.back().get();
    e->set_rel_position(at);
    e->set_radius(radius);
    return e;
  }
  // What the partner search's sphere test lets through, by the same arithmetic.
  std::vector<uint32_t> reached(const vector3d& p, float r) const {
    std::vector<uint32_t> out;
    for (uint32_t i = 0; i < list.size(); ++i) {
      entity* e = list[i];
      if (e == nullptr || boxed(e)) continue;
      // The comparison is strict, so a NaN position or radius never passes. A radius of -1 can
      // still pass: with r = 2.5 the entry is reached within 1.5.
      if ((p - e->get_abs_position()).length() < e->get_radius() + r) out.push_back(i);
    }
    return out;
  }
  // The grid yields, ascending and once each, every entry the sphere test lets through.
  void expect_covers(const entity_grid& grid, const vector3d& p, float r, const std::string& what) {
    node_vector<uint32_t> got;
    // A false return means the grid declines and the caller must walk the list itself, so the
    // queries passed here have to be ones it can answer. A failed ASSERT leaves only this helper;
    // the calling loop goes on.
    ASSERT_TRUE(grid.gather(p, r, got)) << what;
    // Strictly rising indices rule out repeats and also give binary_search below the sorted range
    // it needs.
    for (size_t i = 1; i < got.size(); ++i) ASSERT_LT(got[i - 1], got[i]) << what;
    for (uint32_t i : got) {
      ASSERT_NE(list[i], nullptr) << what;
      ASSERT_FALSE(boxed(list[i])) << what << ": an entry left aside";
    }
    // Only omissions fail. Extra entries are allowed, since the exact sphere test is left to the
    // caller.
    for (uint32_t want : reached(p, r)) {
      ASSERT_TRUE(std::binary_search(got.begin(), got.end(), want)) << what << ": entry " << want << " left out";
    }
  }

  std::vector<std::unique_ptr<entity>> owned;
  std::vector<entity*> list;
};

TEST_F(EntityGrid, yields_every_entry_the_sphere_test_passes_before_and_after_moves) {
  struct layout {
    const char* name;
    int count;
    float spread;      // positions within +-spread on x and z, 0 .. spread / 2 on y
    float radius_min, radius_max;
    float query_max;   // mover radii 0 .. this
  } layouts[] = {
      {"crates of one size", 3000, 40.0f, 0.6f, 0.6f, 1.5f},
      {"mixed sizes", 2000, 25.0f, 0.1f, 2.0f, 3.0f},
      {"a tight pile", 800, 3.0f, 0.2f, 1.0f, 1.0f},
      {"far from the origin", 500, 20.0f, 0.5f, 1.5f, 2.0f},
  };
  std::mt19937 random(1234);
  for (const layout& l : layouts) {
    owned.clear();
    list.clear();
    std::uniform_real_distribution<float> along(-l.spread, l.spread), up(0.0f, l.spread / 2.0f),
        size(l.radius_min, l.radius_max), query(0.0f, l.query_max), chance(0.0f, 1.0f);
    // Floats near 70000 are about 0.008 apart, so this layout shows whether rounding can push an
    // entry out of the cells a query visits.
    const vector3d offset = std::string(l.name) == "far from the origin" ? vector3d(30000, 50, -70000) : vector3d(0, 0, 0);
    auto somewhere = [&] { return offset + vector3d(along(random), up(random), along(random)); };
    for (int i = 0; i < l.count; ++i) {
      const float c = chance(random);
      // One draw picks the kind of entry: below 0.03 a null, from 0.03 to 0.06 a boxed entity,
      // otherwise a plain one. In the layout of 3000 that is roughly 90 nulls and 90 boxed.
      if (c < 0.03f) {
        list.push_back(nullptr);
        continue;
      }
      entity* e = make(somewhere(), size(random));
      // The box has no extent; its presence alone makes boxed() leave the entity aside.
      if (c < 0.06f) e->get_extension().collision_box = entity_box{e->get_abs_position(), e->get_abs_position()};
      list.push_back(e);
    }
    // Entries no cell can hold: yielded for every mover.
    list.push_back(make(somewhere(), 500.0f));
    list.push_back(make(vector3d(std::numeric_limits<float>::quiet_NaN(), 0, 0), 1.0f));
    list.push_back(make(vector3d(3e9f, 0, 0), 1.0f));
    list.push_back(make(somewhere(), std::numeric_limits<float>::infinity()));
    list.push_back(make(somewhere(), -1.0f));
    entity_grid grid;
    // Filing comes after the last push_back, because the grid is tied to this very vector and its
    // indices.
    grid.build(list, &boxed, &radius_of);
    EXPECT_TRUE(grid.filed_from(list)) << l.name;
    for (int round = 0; round < 3; ++round) {
      for (int q = 0; q < 300; ++q) {
        // Half the movers stand on an entry, where the neighbours are.
        entity* near = list[static_cast<size_t>(random() % list.size())];
        // The NaN entry must not become a query centre, as gather would decline it and
        // expect_covers would fail. The entry at 3e9 is kept out by the 1e6 limit, and null
        // entries fall back to a random place too.
        const vector3d p = q % 2 == 0 && near != nullptr && std::isfinite(near->get_abs_position().x) &&
                                   std::fabs(near->get_abs_position().x) < 1e6f
                               ? near->get_abs_position() + vector3d(query(random), 0, 0)
                               : somewhere();
        expect_covers(grid, p, query(random), std::string(l.name) + " round " + std::to_string(round));
      }
      // A fifth of the entries move, some far; each is filed again.
      for (uint32_t i = 0; i < list.size(); ++i) {
        if (list[i] == nullptr || chance(random) > 0.2f) continue;
        // Boxed and oversized entries move as well, so the NaN entry can gain an ordinary
        // position. The factor of 3 also scales the offset: around (30000, 50, -70000) an entry
        // lands near (90000, 150, -210000), far outside the area first filed.
        list[i]->set_rel_position(chance(random) < 0.1f ? somewhere() * 3.0f : somewhere());
        // Has to follow the move, since the grid files the entry by its position at this moment.
        grid.refile(i);
      }
    }
  }
}

TEST_F(EntityGrid, a_mover_without_a_finite_sphere_or_reaching_too_many_cells_walks_the_whole_list) {
  // A row along x from 0 to 49.5, one entry every 0.5.
  for (int i = 0; i < 100; ++i) list.push_back(make(vector3d(0.5f * static_cast<float>(i), 0, 0), 0.5f));
  entity_grid grid;
  grid.build(list, &boxed, &radius_of);
  node_vector<uint32_t> got;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct row {
    const char* what;
    vector3d centre;
    float radius;
  } rows[] = {
      {"NaN centre", vector3d(nan, 0, 0), 1.0f},
      {"infinite centre", vector3d(0, -std::numeric_limits<float>::infinity(), 0), 1.0f},
      {"NaN radius", vector3d(3, 0, 0), nan},
      {"a sphere over more cells than entries", vector3d(3, 0, 0), 40.0f},
  };
  for (const row& r : rows) EXPECT_FALSE(grid.gather(r.centre, r.radius, got)) << r.what;
  // The same grid answers a modest sphere, so the refusals above come from the queries and not
  // from how it was filed.
  EXPECT_TRUE(grid.gather(vector3d(3, 0, 0), 1.0f, got));
  EXPECT_FALSE(got.empty());
  // Finite ends are not enough: from -3e38 to 3e38 the difference is 6e38, beyond the largest
  // float of about 3.4e38, and becomes infinite.
  struct segment_row {
    const char* what;
    vector3d start, end;
  } segments[] = {
      {"NaN end", vector3d(3, 0, 0), vector3d(4, nan, 0)},
      {"infinite start", vector3d(std::numeric_limits<float>::infinity(), 0, 0), vector3d(4, 0, 0)},
      {"too long to add up", vector3d(-3e38f, 0, 0), vector3d(3e38f, 0, 0)},
      {"a segment over more cells than entries", vector3d(0, 0, 0), vector3d(40, 40, 40)},
  };
  for (const segment_row& r : segments) EXPECT_FALSE(grid.gather_segment(r.start, r.end, got)) << r.what;
  // Crosses y = 0 at x = 4.5, right at entry 9.
  EXPECT_TRUE(grid.gather_segment(vector3d(3, 1, 0), vector3d(6, -1, 0), got));
  EXPECT_FALSE(got.empty());
  // The copy holds equal pointers in other storage, so filed_from must go by the list's identity
  // and not by its contents.
  std::vector<entity*> other = list;
  EXPECT_FALSE(grid.filed_from(other)) << "another list, though it holds the same entries";
}

// An entry's reach as the world queries give it: its radius, not a number at or below zero.
float reach_or_anywhere(entity* e) {
  const float r = e->get_radius();
  // Written as r > 0 so that a NaN radius takes the second branch along with zero and negative
  // ones. NaN marks an entry that no distance can rule out.
  return r > 0.0f ? r : std::numeric_limits<float>::quiet_NaN();
}

// Segments of every length and slope, also far from the origin, among entries of mixed reach: the
// grid yields every entry whose position lies within its reach of the segment by the arithmetic of
// the queries' cull (point_segment_distance_sq), and every entry that no cull can leave out.
TEST_F(EntityGrid, a_segment_yields_every_entry_within_reach_of_it_before_and_after_moves) {
  struct layout {
    const char* name;
    vector3d offset;
    float spread;
    float radius_min, radius_max;
    float length_max;
  } layouts[] = {
      {"crates of one size", vector3d(0, 0, 0), 30.0f, 0.8f, 0.8f, 4.0f},
      {"mixed sizes, long sight lines", vector3d(0, 0, 0), 30.0f, 0.1f, 2.5f, 60.0f},
      {"far from the origin", vector3d(-40000, 20, 9000), 20.0f, 0.5f, 1.5f, 20.0f},
  };
  std::mt19937 random(4321);
  for (const layout& l : layouts) {
    owned.clear();
    list.clear();
    std::uniform_real_distribution<float> along(-l.spread, l.spread), size(l.radius_min, l.radius_max),
        length(0.0f, l.length_max), unit(-1.0f, 1.0f), chance(0.0f, 1.0f);
    auto somewhere = [&] { return l.offset + vector3d(along(random), along(random) / 4.0f, along(random)); };
    for (int i = 0; i < 2000; ++i) {
      const float c = chance(random);
      // About 3% are null and 2% have radius 0, which reach_or_anywhere turns into NaN, so these
      // must come back for every segment.
      list.push_back(c < 0.03f ? nullptr : make(somewhere(), c < 0.05f ? 0.0f : size(random)));
    }
    list.push_back(make(somewhere(), 300.0f));  // beyond the cells: yielded for every segment
    list.push_back(make(vector3d(std::numeric_limits<float>::quiet_NaN(), 0, 0), 1.0f));
    entity_grid grid;
    // With no predicate, no entry is left aside.
    grid.build(list, nullptr, &reach_or_anywhere);
    for (int round = 0; round < 3; ++round) {
      for (int q = 0; q < 300; ++q) {
        const vector3d start = somewhere();
        // Every third direction may be steep, with y up to 4 against 1 on x and z; the others stay
        // nearly level.
        vector3d d(unit(random), unit(random) * (q % 3 == 0 ? 4.0f : 0.2f), unit(random));
        // A direction this short cannot be normalized reliably, so a fixed one replaces it.
        if (d.length2() < 1e-6f) d = vector3d(1, 0, 0);
        d.normalize();
        const vector3d end = start + d * length(random);
        const std::string what = std::string(l.name) + " round " + std::to_string(round) + " query " + std::to_string(q);
        node_vector<uint32_t> got;
        ASSERT_TRUE(grid.gather_segment(start, end, got)) << what;
        for (size_t i = 1; i < got.size(); ++i) ASSERT_LT(got[i - 1], got[i]) << what;
        for (uint32_t i = 0; i < list.size(); ++i) {
          entity* e = list[i];
          if (e == nullptr) continue;
          const float r = reach_or_anywhere(e);
          // An entry is culled only when the distance is certainly greater: at reach 0.8 a squared
          // distance of 0.7 exceeds 0.64 and is culled. A NaN position makes the comparison false,
          // so that entry is required too.
          const bool culled = !std::isnan(r) && point_segment_distance_sq(start, end, e->get_abs_position()) > r * r;
          if (culled) continue;
          ASSERT_TRUE(std::binary_search(got.begin(), got.end(), i)) << what << ": entry " << i << " left out";
        }
      }
      for (uint32_t i = 0; i < list.size(); ++i) {
        if (list[i] == nullptr || chance(random) > 0.2f) continue;
        list[i]->set_rel_position(somewhere());
        // A changed radius changes the reach, so refile must come after this as well as after the
        // move.
        if (chance(random) < 0.2f) list[i]->set_radius(size(random));
        grid.refile(i);
      }
    }
  }
}

// A set keeps one grid per key, filed from the list the first time it is asked for and again when
// the list is another; a move reported for a parent files its child again in every grid.
TEST_F(EntityGrid, a_set_files_each_list_once_and_follows_a_reported_family) {
  for (int i = 0; i < 200; ++i) {
    list.push_back(make(vector3d(0.5f * static_cast<float>(i % 20), 0, static_cast<float>(i / 20)), 0.4f));
  }
  entity* parent = list[0];
  entity* child = list[150];
  // With a relative position of zero the child sits where its parent is, and a later move of the
  // parent carries it along.
  child->link->set_parent(parent);
  child->set_rel_position(vector3d(0, 0, 0));
  entity_grid_set set(nullptr, &counted_reach);
  set.clear();
  const std::vector<entity*> reversed(list.rbegin(), list.rend());
  reaches_asked = 0;
  EXPECT_TRUE(set.grid_for(1, list).filed_from(list));
  EXPECT_TRUE(set.grid_for(2, reversed).filed_from(reversed));
  const int filed = reaches_asked;
  EXPECT_GT(filed, 0);
  // The same key with the same list must reuse the grid, which the unchanged lookup count proves.
  set.grid_for(1, list);
  EXPECT_EQ(reaches_asked, filed) << "asked again, the grid is not filed again";
  // Moving the parent does not tell the set. Until moved() is called, the child stays filed at its
  // old place in both grids.
  parent->set_rel_position(vector3d(30, 5, 30));
  EXPECT_TRUE(set.moved(parent)) << "the parent has an entity below it";
  // An entity with nothing below it gives false, so the result tells whether there are children
  // and not whether the move was handled.
  EXPECT_FALSE(set.moved(list[3]));
  // The child is entry 150 of 200, so in the reversed list it is 199 - 150 = 49. The other entries
  // stay within x 9.5 and z 9, far from the place queried.
  for (const auto& [key, index] : {std::pair{uint64_t{1}, uint32_t{150}}, std::pair{uint64_t{2}, uint32_t{49}}}) {
    node_vector<uint32_t> got;
    ASSERT_TRUE(set.grid_for(key, key == 1 ? std::span<entity* const>(list) : std::span<entity* const>(reversed))
                    .gather(vector3d(30, 5, 30), 0.1f, got));
    EXPECT_TRUE(std::binary_search(got.begin(), got.end(), index)) << "the child where it was carried, grid " << key;
  }
  std::vector<entity*> longer = list;
  longer.push_back(make(vector3d(30, 5, 30), 0.4f));
  EXPECT_TRUE(set.grid_for(1, longer).filed_from(longer)) << "another list under the same key is filed again";
}

}  // namespace
}  // namespace zv
