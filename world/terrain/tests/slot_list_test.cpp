/*
 * Exercises a pointer list whose entries keep their positions when others are removed, along with
 * a pointer-to-place index and a set of free places, each tested on its own. The index runs beside
 * a std::map and the free-place set beside a running minimum, while the whole list is compared
 * with a plain vector driven by linear search. Both random generators have fixed seeds, so a step
 * number in a failure message leads back to the same sequence of operations.
 */
#include "world/terrain/slot_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <vector>

#include "world/terrain/tests/linear_list.h"

namespace zv {
namespace {

struct item {
  int n = 0;
};

// Copies the list with its null places included, so a comparison checks positions as well as
// membership.
std::vector<item*> places_of(const slot_list<item>& list) { return {list.begin(), list.end()}; }

TEST(SlotList, a_removal_nulls_its_place_and_the_lowest_null_place_is_filled_first) {
  item a, b, c, d, e;
  slot_list<item> list;
  for (item* p : {&a, &b, &c, &d}) EXPECT_TRUE(list.add(p));
  EXPECT_FALSE(list.add(&b)) << "listed already";
  EXPECT_TRUE(list.remove(&c));
  EXPECT_TRUE(list.remove(&a));
  EXPECT_FALSE(list.remove(&a)) << "no longer listed";
  EXPECT_EQ(places_of(list), (std::vector<item*>{nullptr, &b, nullptr, &d}));
  EXPECT_FALSE(list.contains(&a));
  EXPECT_TRUE(list.contains(&d));
  EXPECT_TRUE(list.add(&e));
  EXPECT_TRUE(list.add(&a));
  EXPECT_TRUE(list.add(&c));
  // The two removals left places 0 and 2 null. Adding e takes 0, a takes 2 rather than its old
  // place 0, and c finds no hole left and is appended at 4.
  EXPECT_EQ(places_of(list), (std::vector<item*>{&e, &b, &a, &d, &c}));
  EXPECT_FALSE(list.add(nullptr));
  EXPECT_FALSE(list.remove(nullptr));
  EXPECT_FALSE(list.contains(nullptr));
  EXPECT_EQ(list.size(), 5u);
  list.clear();
  EXPECT_TRUE(list.empty());
  EXPECT_TRUE(list.add(&d));
  EXPECT_EQ(places_of(list), (std::vector<item*>{&d}));
}

// Every pointer is found at the place recorded for it, through growth, removals that shift runs
// back across the table's end, and refilling.
TEST(PlaceIndex, finds_what_it_holds_through_insertion_and_removal) {
  std::mt19937 random(5u);
  for (size_t pool_size : {5u, 60u, 2000u}) {
    std::vector<item> pool(pool_size);
    place_index index;
    std::map<const void*, uint32_t> held;
    for (int step = 0; step < 30000; ++step) {
      const item* p = &pool[random() % pool.size()];
      const uint32_t place = static_cast<uint32_t>(random() % 100000);
      if (random() % 3 != 0) {
        // The map's emplace leaves an existing entry unchanged and returns false, so this also
        // requires a second insert of a held pointer to be refused. The later lookups then show
        // that the first place was kept.
        ASSERT_EQ(index.insert(p, place), held.emplace(p, place).second) << pool_size << " step " << step;
      } else {
        auto found = held.find(p);
        ASSERT_EQ(index.erase(p), found == held.end() ? place_index::none : found->second) << pool_size;
        if (found != held.end()) held.erase(found);
      }
      // A sweep looks up the whole pool, absent pointers included, so it runs at intervals instead
      // of at each step.
      if (step % 97 == 0) {
        for (const item& q : pool) {
          auto found = held.find(&q);
          ASSERT_EQ(index.find(&q), found == held.end() ? place_index::none : found->second) << pool_size;
        }
      }
    }
    index.clear();
    EXPECT_EQ(index.find(&pool[0]), place_index::none);
    EXPECT_TRUE(index.insert(&pool[0], 3));
    EXPECT_EQ(index.find(&pool[0]), 3u);
  }
}

// The free places across the summary's levels: one word, two levels, three levels.
TEST(FreePlaceSet, the_lowest_free_place_at_every_depth) {
  for (uint32_t size : {50u, 64u, 65u, 4096u, 4097u, 300000u}) {
    free_place_set holes;
    EXPECT_EQ(holes.lowest(), free_place_set::none);
    // For size 64, 63 % size equals size - 1, so 63 is inserted twice and the set must accept the
    // repeat. For size 50 the same term gives 13.
    std::vector<uint32_t> inserted = {size - 1, size / 2, size / 3, 63 % size, 0};
    uint32_t expected = size - 1;
    for (uint32_t p : inserted) {
      holes.insert(p);
      expected = std::min(expected, p);
      EXPECT_EQ(holes.lowest(), expected) << size << " after " << p;
    }
    std::sort(inserted.begin(), inserted.end());
    // A place inserted twice is still one member, so the expected order must hold it once before
    // the erasing loop.
    inserted.erase(std::unique(inserted.begin(), inserted.end()), inserted.end());
    for (size_t i = 0; i < inserted.size(); ++i) {
      EXPECT_EQ(holes.lowest(), inserted[i]) << size;
      holes.erase(inserted[i]);
    }
    EXPECT_TRUE(holes.empty()) << size;
    EXPECT_EQ(holes.lowest(), free_place_set::none) << size;
  }
}

// Filing and removal give exactly the places that the linear search gave, on generated sequences
// that fill, thin and refill lists of several sizes.
TEST(SlotList, places_match_the_linear_search_on_generated_sequences) {
  std::mt19937 random(20240611u);
  for (int pool_size : {3, 40, 700}) {
    std::vector<item> pool(static_cast<size_t>(pool_size));
    slot_list<item> list;
    std::vector<item*> linear;
    for (int step = 0; step < 20000; ++step) {
      item* p = &pool[random() % pool.size()];
      // Phases of mostly filing and mostly removing, so lists grow long and then fill with holes.
      const bool filing = (step / 1500) % 2 == 0 ? random() % 4 != 0 : random() % 4 == 0;
      if (filing) {
        ASSERT_EQ(list.add(p), test::linear_add(linear, p)) << pool_size << " step " << step;
      } else {
        ASSERT_EQ(list.remove(p), test::linear_remove(linear, p)) << pool_size << " step " << step;
      }
      ASSERT_EQ(places_of(list), linear) << pool_size << " step " << step;
    }
  }
}

}  // namespace
}  // namespace zv
