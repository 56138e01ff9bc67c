/*
 * Checks the bank, an ordered list of reference-counted records under name keys, whose entries
 * carry a varying number of links to speed up searches. Inserting a key that is present adds a
 * reference, and removing it drops one until the entry itself goes. The tests walk the list with
 * first and next to check its order and shape, and most of them empty it again to see that nothing
 * stays behind.
 */
#include "hwl/graphics/gfx_bank.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "core/base/random.h"


namespace zv {
namespace {

TEST(GfxBank, entries_walk_in_key_order_and_count_their_references) {
  zv_srand(1);
  gfx_bank bank;
  int records[5];
  const char* names[] = {"water", "grass", "zz", "a", "m"};
  for (int i = 0; i < 5; ++i) bank.insert(gfxNameKey::make(names[i]), &records[i]);
  EXPECT_EQ(bank.insert(gfxNameKey::make("WATER"), &records[4])->record, &records[0]);  // the old record stays
  std::vector<std::string> order;
  for (auto* e = bank.first(); e != nullptr; e = bank.next(e)) order.push_back(e->key.text().s);
  EXPECT_EQ(order, (std::vector<std::string>{"a", "grass", "m", "water", "zz"}));
  EXPECT_EQ(bank.lookup(gfxNameKey::make("water"))->count, 2);
  EXPECT_EQ(bank.lookup(gfxNameKey::make("nothing")), nullptr);
  // An unknown key answers -1, which keeps it apart from 0, the answer when the last reference
  // goes and the entry with it.
  EXPECT_EQ(bank.remove(gfxNameKey::make("nothing")), -1);
  EXPECT_EQ(bank.remove(gfxNameKey::make("water")), 1);
  EXPECT_EQ(bank.remove(gfxNameKey::make("water")), 0);
  EXPECT_EQ(bank.lookup(gfxNameKey::make("water")), nullptr);
  for (const char* n : {"grass", "zz", "a", "m"}) EXPECT_EQ(bank.remove(gfxNameKey::make(n)), 0);
  EXPECT_EQ(bank.first(), nullptr);
  EXPECT_EQ(bank.top_level(), 0);
}

TEST(GfxBank, many_entries_stay_ordered_and_levels_stay_below_16) {
  zv_srand(7);
  gfx_bank bank;
  // 7919 and 2000 share no factor, so the product runs through each number from 0 to 1999 once,
  // out of order: 0, 1919, 1838 and so on.
  for (int i = 0; i < 2000; ++i) bank.insert(gfxNameKey::make(("t" + std::to_string(i * 7919 % 2000)).c_str()), nullptr);
  int n = 0;
  std::string last;
  for (auto* e = bank.first(); e != nullptr; e = bank.next(e), ++n) {
    // The comparison is strict, so a repeated key would fail as well as a misplaced one. The empty
    // starting string sorts before every name.
    EXPECT_LT(last, std::string(e->key.text().s));
    EXPECT_LE(e->links, 16);
    last = e->key.text().s;
  }
  EXPECT_EQ(n, 2000);
  EXPECT_LE(bank.top_level(), 15);
  // Order alone would also hold in a plain list with one link per entry; this shows that higher
  // levels are really used.
  EXPECT_GT(bank.top_level(), 2);
  for (int i = 0; i < 2000; ++i) bank.remove(gfxNameKey::make(("t" + std::to_string(i)).c_str()));
  EXPECT_EQ(bank.first(), nullptr);
}

// The banks' level draws come from a generator of their own: loads leave the program's sequence
// where it was, and a bank's shape does not follow the program's seed.
TEST(GfxBank, insertions_leave_the_program_s_random_sequence_alone) {
  auto shape = [](uint32_t seed) {
    zv_srand(seed);
    gfx_bank bank;
    for (int i = 0; i < 300; ++i) bank.insert(gfxNameKey::make(("k" + std::to_string(i)).c_str()), nullptr);
    // Drawn after the insertions and before the removals, so any draw an insertion took from the
    // program's generator would shift this number.
    const int next = zv_rand();
    std::vector<int> links;
    for (auto* e = bank.first(); e != nullptr; e = bank.next(e)) links.push_back(e->links);
    for (int i = 0; i < 300; ++i) bank.remove(gfxNameKey::make(("k" + std::to_string(i)).c_str()));
    return std::make_pair(next, links);
  };
  zv_srand(5);
  const int first_draw = zv_rand();
  const auto [next, links] = shape(5);
  EXPECT_EQ(next, first_draw);
  // Equal link counts under another seed also mean that a new bank does not carry on from the
  // draws of the one before it.
  EXPECT_EQ(shape(99).second, links);
  // Without an entry of several links the comparison above would hold trivially.
  EXPECT_GT(*std::max_element(links.begin(), links.end()), 1);
}

TEST(GfxBank, a_key_that_sorts_after_the_end_marker_stays_in_the_list) {
  gfx_bank bank;
  const std::string high(32, '\xFF');
  // The high key goes in first, so the later insertion of "a" has to find its place in front of it
  // without losing it.
  bank.insert(gfxNameKey::make(high.c_str()), nullptr);
  bank.insert(gfxNameKey::make("a"), nullptr);
  EXPECT_NE(bank.lookup(gfxNameKey::make(high.c_str())), nullptr);
  EXPECT_EQ(bank.remove(gfxNameKey::make(high.c_str())), 0);
  EXPECT_EQ(bank.remove(gfxNameKey::make("a")), 0);
}

}  // namespace
}  // namespace zv
