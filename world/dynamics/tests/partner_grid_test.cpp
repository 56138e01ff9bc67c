/*
 * Checks the partner grid, which narrows the entries a moving sphere may touch, against a plain
 * walk over the same list. A list of entities is filed with build(), asked with gather() and kept
 * up to date with refile() after an entry moves. The grid may yield too many entries but must not
 * miss one that the sphere test passes. When gather() returns false, the caller has to walk the
 * whole list itself. The key table is tested first, on its own.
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
#include "world/dynamics/collision_pass.h"

namespace zv {
namespace {

// The predicate given to build(): entries with a collision box stay out of the grid. An entity
// without an extension has no box.
bool boxed(const entity* e) { return e->ext != nullptr && e->ext->collision_box.has_value(); }

// Starting from room for 2, the table has to grow many times on its way to 5000 keys. get() files
// a missing key with the given value and returns a reference to it: k = 7 is filed under 458759
// with 7, then raised to 8.
TEST(KeyTable, finds_every_key_it_was_given_through_its_growth) {
  key_table t;
  t.reset(2);
  for (uint64_t k = 0; k < 5000; ++k) t.get(k * 0x10001ull, static_cast<int32_t>(k)) += 1;
  EXPECT_EQ(t.size(), 5000u);
  for (uint64_t k = 0; k < 5000; ++k) {
    const int32_t* v = t.find(k * 0x10001ull);
    ASSERT_NE(v, nullptr) << k;
    EXPECT_EQ(*v, static_cast<int32_t>(k) + 1);
  }
  // The keys are multiples of 65537, so 3 is not among them.
  EXPECT_EQ(t.find(3), nullptr);
  EXPECT_EQ(key_table().find(1), nullptr) << "a table never reset holds nothing";
}

class PartnerGrid : public testing_support::entity_test {
protected:
  // The entity lives in owned, and the caller decides whether and where its pointer goes into
  // list.
  entity* make(const vector3d& at, float radius) {
    owned.push_back(std::make_unique<entity>(entity_id(), entity_flavor::ENTITY, F1_VISIBLE));
    entity* e = owned.back().get();
    e->set_rel_position(at);
    e->set_radius(radius);
    return e;
  }
  // What the sphere test of the pass lets through, by the same arithmetic.
  std::vector<uint32_t> reached(const vector3d& p, float r) const {
    std::vector<uint32_t> out;
    for (uint32_t i = 0; i < list.size(); ++i) {
      entity* e = list[i];
      if (e == nullptr || boxed(e)) continue;
      // Strictly less, so spheres that just touch do not count: radii 0.6 and 0.5 reach each other
      // at distance 1 but not at 1.2. A NaN position fails the comparison and an infinite radius
      // passes it.
      if ((p - e->get_abs_position()).length() < e->get_radius() + r) out.push_back(i);
    }
    return out;
  }
  // The grid yields, ascending and once each, every entry the sphere test lets through.
  void expect_covers(const partner_grid& grid, const vector3d& p, float r, const std::string& what) {
    node_vector<uint32_t> got;
    ASSERT_TRUE(grid.gather(p, r, got)) << what;
    // Strictly rising indices prove both the order and the absence of duplicates, and the binary
    // search below depends on that order.
    for (size_t i = 1; i < got.size(); ++i) ASSERT_LT(got[i - 1], got[i]) << what;
    for (uint32_t i : got) {
      ASSERT_NE(list[i], nullptr) << what;
      ASSERT_FALSE(boxed(list[i])) << what << ": a static entry is the first pass's";
    }
    // One direction only: an entry that was yielded but is out of reach is no failure.
    for (uint32_t want : reached(p, r)) {
      ASSERT_TRUE(std::binary_search(got.begin(), got.end(), want)) << what << ": entry " << want << " left out";
    }
  }

  std::vector<std::unique_ptr<entity>> owned;
  std::vector<entity*> list;
};

TEST_F(PartnerGrid, yields_every_entry_the_sphere_test_passes_before_and_after_moves) {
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
  // A fixed seed, so a failing layout comes back on the next run.
  std::mt19937 random(1234);
  for (const layout& l : layouts) {
    owned.clear();
    list.clear();
    std::uniform_real_distribution<float> along(-l.spread, l.spread), up(0.0f, l.spread / 2.0f),
        size(l.radius_min, l.radius_max), query(0.0f, l.query_max), chance(0.0f, 1.0f);
    const vector3d offset = std::string(l.name) == "far from the origin" ? vector3d(30000, 50, -70000) : vector3d(0, 0, 0);
    auto somewhere = [&] { return offset + vector3d(along(random), up(random), along(random)); };
    for (int i = 0; i < l.count; ++i) {
      // One draw decides the kind of entry: below 0.03 a null, from there to 0.06 a boxed one,
      // otherwise an ordinary one. Of 3000 crates about 90 are null and 90 boxed.
      const float c = chance(random);
      if (c < 0.03f) {
        list.push_back(nullptr);
        continue;
      }
      entity* e = make(somewhere(), size(random));
      // The box has no size; its presence alone is what boxed() asks about.
      if (c < 0.06f) e->get_extension().collision_box = entity_box{e->get_abs_position(), e->get_abs_position()};
      list.push_back(e);
    }
    // Entries no cell can hold: yielded for every mover.
    list.push_back(make(somewhere(), 500.0f));
    list.push_back(make(vector3d(std::numeric_limits<float>::quiet_NaN(), 0, 0), 1.0f));
    list.push_back(make(vector3d(3e9f, 0, 0), 1.0f));
    list.push_back(make(somewhere(), std::numeric_limits<float>::infinity()));
    list.push_back(make(somewhere(), -1.0f));
    partner_grid grid;
    grid.build(list, &boxed);
    EXPECT_TRUE(grid.filed_from(list)) << l.name;
    for (int round = 0; round < 3; ++round) {
      for (int q = 0; q < 300; ++q) {
        // Half the movers stand on an entry, where the neighbours are.
        entity* near = list[static_cast<size_t>(random() % list.size())];
        // Entries at NaN or at 3e9 are no use as a place for a mover, so those draws fall back to
        // a random position.
        const vector3d p = q % 2 == 0 && near != nullptr && std::isfinite(near->get_abs_position().x) &&
                                   std::fabs(near->get_abs_position().x) < 1e6f
                               ? near->get_abs_position() + vector3d(query(random), 0, 0)
                               : somewhere();
        expect_covers(grid, p, query(random), std::string(l.name) + " round " + std::to_string(round));
      }
      // A fifth of the entries move, some far; each is filed again.
      for (uint32_t i = 0; i < list.size(); ++i) {
        if (list[i] == nullptr || chance(random) > 0.2f) continue;
        // One move in ten goes up to three times as far out, beyond the space first filed. The
        // oversized and NaN entries are moved like the rest, so the NaN one can become an ordinary
        // entry.
        list[i]->set_rel_position(chance(random) < 0.1f ? somewhere() * 3.0f : somewhere());
        grid.refile(i);
      }
    }
  }
}

TEST_F(PartnerGrid, a_mover_without_a_finite_sphere_or_reaching_too_many_cells_walks_the_whole_list) {
  // A row of 100 entries from x = 0 to 49.5, so a sphere of radius 40 spans more cells than there
  // are entries to walk.
  for (int i = 0; i < 100; ++i) list.push_back(make(vector3d(0.5f * static_cast<float>(i), 0, 0), 0.5f));
  partner_grid grid;
  grid.build(list, &boxed);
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
  // The same grid still answers an ordinary sphere after the refusals.
  EXPECT_TRUE(grid.gather(vector3d(3, 0, 0), 1.0f, got));
  EXPECT_FALSE(got.empty());
  // A copy with equal contents: the grid recognises the list it was built from, not what the list
  // holds.
  std::vector<entity*> other = list;
  EXPECT_FALSE(grid.filed_from(other)) << "another list, though it holds the same entries";
}

}  // namespace
}  // namespace zv
