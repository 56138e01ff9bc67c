/*
 * Checks how the smoke test walks a level table and how long each level plays. A table ends at a
 * row of null pointers. The constructor copies its rows into entries that share one play time,
 * start() hands out the first, and step() adds up frame time until it returns the next entry to
 * load. After the last entry step() returns null and finished is set, which is what ends the frame
 * loop here.
 */
#include "core/config/smoke_test.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/config/startup_options.h"

namespace zv {
namespace {

TEST(SmokeTest, the_game_list_starts_in_origin_and_ends_in_fifteen_arena_rounds) {
  smoke_test walk(smoke_test_levels, 2.0f);
  // The checks below index count - 16, the entry just before the fifteen arena rounds, so a
  // shorter list has to end the test here.
  ASSERT_GE(walk.count, 16);
  EXPECT_LE(walk.count, smoke_test::max_entries);
  EXPECT_EQ(walk.current, -1);
  EXPECT_FALSE(walk.finished);
  const smoke_test::entry* first = walk.start();
  ASSERT_NE(first, nullptr);
  EXPECT_STREQ(first->level_path->c_str(), "M1origin\\origin_a");
  EXPECT_STREQ(first->package_path->c_str(), "levels\\origin_a");
  for (int i = walk.count - 15; i < walk.count; ++i) {
    EXPECT_STREQ(walk.entries[i].level_path->c_str(), "M0_Arena\\M0_Arena") << i;
    EXPECT_STREQ(walk.entries[i].package_path->c_str(), "bonus\\M0_Arena") << i;
  }
  EXPECT_STRNE(walk.entries[walk.count - 16].level_path->c_str(), "M0_Arena\\M0_Arena");
  for (int i = 0; i < walk.count; ++i) EXPECT_EQ(walk.entries[i].seconds, 2.0f);
}

TEST(SmokeTest, seconds_per_level_come_from_soak_smoke) {
  struct row {
    int32_t soak;
    float seconds;
  } const rows[] = {{0, 2.0f}, {5, 5.0f}, {1, 1.0f}};
  // A SOAK_SMOKE of 0 falls back to 2 seconds; 5 and 1 are taken as they stand.
  for (const row& r : rows) {
    startup_options options(startup_options::defaults_only{});
    options.ints[startup_int::SOAK_SMOKE] = r.soak;
    EXPECT_EQ(smoke_test_seconds(options), r.seconds) << r.soak;
  }
}

TEST(SmokeTest, each_level_gets_its_seconds_of_play_then_the_next_is_asked_for) {
  const smoke_level table[] = {{"A\\a", "levels\\a"}, {"B\\b", "levels\\b"}, {"C\\c", "levels\\c"}, {nullptr, nullptr}};
  smoke_test walk(table, 1.0f);
  EXPECT_EQ(walk.step(5.0f), nullptr);  // not started
  ASSERT_NE(walk.start(), nullptr);
  std::vector<std::string> loads;
  // Three levels of 1 second at 0.1 a frame need about 30 frames; the bound of 100 only stops a
  // walk that fails to finish.
  for (int frame = 0; frame < 100 && !walk.finished; ++frame) {
    if (const smoke_test::entry* next = walk.step(0.1f)) loads.push_back(next->level_path->c_str());
  }
  EXPECT_EQ(loads, (std::vector<std::string>{"B\\b", "C\\c"}));
  EXPECT_TRUE(walk.finished);
  EXPECT_EQ(walk.step(10.0f), nullptr);
}

TEST(SmokeTest, an_empty_list_is_finished_at_once) {
  const smoke_level none[] = {{nullptr, nullptr}};
  smoke_test walk(none, 2.0f);
  EXPECT_TRUE(walk.finished);
  EXPECT_EQ(walk.count, 0);
  EXPECT_EQ(walk.start(), nullptr);
}

TEST(SmokeTest, at_most_96_levels_are_taken) {
  std::vector<smoke_level> table(120, smoke_level{"L\\l", "levels\\l"});
  table.push_back({nullptr, nullptr});
  smoke_test walk(table.data(), 2.0f);
  EXPECT_EQ(walk.count, 96);
}

}  // namespace
}  // namespace zv
