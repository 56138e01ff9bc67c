/*
 * Checks the bonus table and the rules game_settings builds on it: which flags exclude each other,
 * what selecting a costume changes, and how bonuses unlock, rank and describe themselves. Most
 * tests construct their own game_settings on the shared fixture, put flags, levels or mission
 * counters straight into its state, and then ask the public queries. Expected values are written
 * out as literals, so a change to the bonus table has to be repeated here.
 */
#include <gtest/gtest.h>

#include <string>

#include "frontend/settings/game_settings.h"
#include "frontend/settings/tests/settings_fixture.h"

namespace zv {
namespace {

using testing_support::SettingsFixture;
using BonusFlags = SettingsFixture;

// Reads the raw flags rather than get_bonus and puts a blank after each index, which is why the
// expected strings end in one: flags 0 and 9 give "0 9 ".
std::string on_flags(const game_settings& s) {
  std::string out;
  for (int i = 0; i < 23; ++i)
    if (s.bonus_flags[i] != 0) out += std::to_string(i) + " ";
  return out;
}

TEST_F(BonusFlags, the_games_table_holds_the_rows_of_the_bonus_table) {
  struct row {
    int kind;
    const char* code;
    int points;
    int group;
    const char* detail;
  };
  // A row's position is its bonus index, so the order matters as much as the contents.
  const row rows[23] = {
      {3, "sumbrivatol", 10000, 0, "Garbage Text"},   {2, "no cheat code", 20000, 0, "no internal desc"},
      {2, "no cheat code", 30000, 0, "no internal desc"}, {2, "no cheat code", 99999, 2, "dornstudent"},
      {2, "no cheat code", 99999, 2, "zelvywrestle"}, {2, "no cheat code", 99999, 2, "tammzelvy"},
      {2, "no cheat code", 99999, 2, "plrgrelk"},     {1, "plovatremquid", 0, 2, "thrumzelvy"},
      {1, "gadok", 0, 2, "scizelvy"},                 {1, "brimvoth", 0, 2, "thugzelvy"},
      {1, "wondapelix", 0, 2, "btgzelvy"},            {1, "calmveir", 0, 2, "sthzelvy"},
      {1, "morlidgeventh", 0, 2, "helizelvy"},        {1, "glimsobe", 0, 2, "freakzelvy"},
      {1, "tunkvasp", 0, 2, "copzelvy"},              {3, "plimsoduvertak", 50000, 1, "Got webbing?"},
      {1, "yindr", 0, 1, "Zelvan eats his spinach!"}, {1, "welbunk", 0, 1, "Get me outta here!"},
      {1, "dostrelp", 0, 1, "Gimme all levels!"},     {1, "quanvelor", 0, 1, "Zelvan takes the red pill!"},
      {1, "hablorintwex", 0, 1, "Over-sized egos all around!"}, {1, "frolsapinkde", 0, 1, "Through the eyes of Zelvan!"},
      {1, "vortanem", 0, 1, "Super coolant!"},
  };
  game_settings s;
  for (int i = 0; i < 23; ++i) {
    const bonus_entry& e = bonus_at(i);
    EXPECT_EQ(e.kind, rows[i].kind) << i;
    EXPECT_EQ(e.cheat_code, rows[i].code) << i;
    EXPECT_EQ(s.bonus_points_needed(i), rows[i].points) << i;
    EXPECT_EQ(s.bonus_group(i), rows[i].group) << i;
    EXPECT_EQ(e.target, rows[i].detail) << i;
  }
  EXPECT_EQ(s.bonus_name(0), "$Bowling");  // the table's titles go through the text table
  // The eight are the rows with a nonzero price: 0 to 6 and 15.
  EXPECT_EQ(s.bonus_count_secrets(), 8);
}

TEST_F(BonusFlags, set_bonus_keeps_one_costume_and_leaves_other_groups_alone) {
  game_settings s;
  s.current.set_hero_name("zelvan");
  struct row {
    const char* before;  // flags on before, as indices
    int index;
    uint8_t on;
    const char* after;
  };
  // Group 2, the costumes at 3 to 14, allows one flag at a time: turning on 4 clears 3, 5 and 9.
  // Turning off 4 when it is already off clears nothing. Groups 0 and 1 stay as they are, and
  // several flags of group 1 may be on together. Indices 23 and -1 change nothing.
  const row rows[] = {
      {"3 5 9", 4, 1, "4 "},
      {"3 5 9", 4, 0, "3 5 9 "},
      {"0 1 16", 15, 1, "0 1 15 16 "},
      {"15 16 17", 18, 1, "15 16 17 18 "},
      {"0 3", 9, 1, "0 9 "},
      {"0 3", 23, 1, "0 3 "},
      {"0 3", -1, 1, "0 3 "},
  };
  for (const row& r : rows) {
    s.clear_bonuses();
    std::string list = r.before;
    for (size_t p = 0; p < list.size();) {
      const size_t q = list.find(' ', p);
      // Set directly because set_bonus would clear the other costumes, and a start such as "3 5 9"
      // could not be built. For the last number q is npos, and substr simply takes the rest of the
      // text.
      s.bonus_flags[std::stoi(list.substr(p, q - p))] = 1;
      p = q == std::string::npos ? list.size() : q + 1;
    }
    s.set_bonus(r.index, r.on);
    EXPECT_EQ(on_flags(s), r.after) << r.before << " set_bonus(" << r.index << ")";
    // Unlike select_costume, set_bonus leaves the hero's name alone even when it turns a costume
    // on.
    EXPECT_EQ(s.current.hero_name(), "zelvan");
  }
  EXPECT_EQ(s.get_bonus(23), 0);
  EXPECT_EQ(s.get_bonus(-1), 0);
}

TEST_F(BonusFlags, select_costume_takes_the_costumes_entity_name) {
  game_settings s;
  // Two costumes at once plus flag 0 from another group, to show that both costumes go and 0
  // stays.
  s.bonus_flags[3] = s.bonus_flags[5] = s.bonus_flags[0] = 1;
  s.select_costume(9, 1);
  EXPECT_EQ(on_flags(s), "0 9 ");
  EXPECT_EQ(s.current.hero_name(), "thugzelvy");
  // Turning a costume off clears its flag but does not bring back an earlier hero name.
  s.select_costume(9, 0);
  EXPECT_EQ(on_flags(s), "0 ");
  EXPECT_EQ(s.current.hero_name(), "thugzelvy");
  s.select_costume(18, 1);  // not a costume: the flag alone
  EXPECT_EQ(on_flags(s), "0 18 ");
  EXPECT_EQ(s.current.hero_name(), "thugzelvy");
  s.select_costume(5, 1);
  EXPECT_EQ(s.current.hero_name(), "tammzelvy");
}

TEST_F(BonusFlags, find_next_secret) {
  game_settings s;
  // The search starts after the given index: 6 jumps over the free costumes to 15, and nothing
  // follows 15. Any negative start finds 0, and a start past the table finds nothing.
  const int cases[][2] = {{-1, 0}, {-5, 0}, {0, 1}, {6, 15}, {15, -1}, {22, -1}, {30, -1}};
  for (const auto& c : cases) EXPECT_EQ(s.bonus_find_next_secret(c[0]), c[1]) << c[0];
}

TEST_F(BonusFlags, costumes_unlock_by_beating_the_game_and_others_by_points) {
  game_settings s;
  // With the default count of 24 levels, 23 is the value that counts as beaten. Difficulty 2 has
  // it here, which opens costumes 3, 4 and 5 but not 6.
  const int beaten[5] = {1, 1, 23, 1, 1};
  for (int d = 0; d < 5; ++d) s.current.set_max_level_unlocked(d, beaten[d]);
  EXPECT_TRUE(s.is_bonus_unlocked(3));
  EXPECT_TRUE(s.is_bonus_unlocked(4));
  EXPECT_TRUE(s.is_bonus_unlocked(5));
  EXPECT_FALSE(s.is_bonus_unlocked(6));
  s.current.set_max_level_unlocked(2, 1);
  s.current.set_max_level_unlocked(0, 23);  // difficulty 0 counts for none
  EXPECT_FALSE(s.is_bonus_unlocked(3));
  // Difficulty 4 is what costume 6 asks for.
  s.current.set_max_level_unlocked(4, 23);
  EXPECT_TRUE(s.is_bonus_unlocked(6));
  // The count is static and outlives s. With 30 levels an unlocked level of 23 no longer means the
  // game is beaten.
  game_settings::set_level_count(30);
  EXPECT_FALSE(s.is_bonus_unlocked(6));

  // 19999 points in signed counters: 20000 + 32767 - 32768 + 32767 + ... kept simple.
  s.current.set_i16(save_slot::mission_bonuses_at, 10000);
  // Counter 103 is the last one, so the total also proves that the sum reaches the end. 19999 is
  // enough for bonus 0 at 10000 and one point short for bonus 1.
  s.current.set_i16(save_slot::mission_bonuses_at + 2 * 103, 9999);
  EXPECT_EQ(s.get_bonus_total(), 19999);
  EXPECT_TRUE(s.is_bonus_unlocked(0));
  EXPECT_FALSE(s.is_bonus_unlocked(1));
  EXPECT_TRUE(s.is_bonus_unlocked(16));  // 0 points
  EXPECT_FALSE(s.is_bonus_unlocked(23));
  // Replaces a zero counter, giving 10000 - 20000 + 9999 = -1. A negative total locks even the
  // bonuses that cost 0 points.
  s.current.set_i16(save_slot::mission_bonuses_at + 2, -20000);
  EXPECT_EQ(s.get_bonus_total(), -1);
  EXPECT_FALSE(s.is_bonus_unlocked(16));
}

TEST_F(BonusFlags, bonus_total_sums_signed_counters_in_32_bits) {
  save_slot slot;
  // The total of 3407768 is far beyond 16 bits, so a narrower sum would show.
  for (uint32_t i = 0; i < 104; ++i) slot.set_i16(save_slot::mission_bonuses_at + 2 * i, 32767);
  EXPECT_EQ(slot.bonus_total(), 104 * 32767);
  slot.set_i16(save_slot::mission_bonuses_at, -32768);
  // Reading the counter as unsigned would add 32768 here instead of taking it away.
  EXPECT_EQ(slot.bonus_total(), 103 * 32767 - 32768);
}

TEST_F(BonusFlags, unlock_texts) {
  const char text_table[] =
      "pts to open next secret = \"pts to open\"\n"
      "Beat On Easy = \"Beat the game on Easy\"\n"
      "Beat On Normal = \"Beat the game on Normal\"\n"
      "Beat On Hard = \"Beat the game on Hard\"\n";
  // The length leaves out the array's terminating zero.
  texts.load_text(text_table, static_cast<int32_t>(sizeof text_table - 1));
  game_settings s;
  struct row {
    int index;
    const char* text;
  };
  // Priced bonuses show their points followed by the table's text. Costumes 3 to 6 name a
  // difficulty instead, although they carry 99999 points, and an index outside the table gives an
  // empty text.
  const row rows[] = {{2, "30000 pts to open"}, {0, "10000 pts to open"}, {15, "50000 pts to open"},
                      {3, "Beat the game on Easy"}, {4, "Beat the game on Easy"}, {5, "Beat the game on Normal"},
                      {6, "Beat the game on Hard"}, {23, ""}};
  for (const row& r : rows) EXPECT_EQ(s.bonus_unlock_text(r.index), r.text) << r.index;
  EXPECT_EQ(s.bonus_query_text(3, 0), "");
}

TEST_F(BonusFlags, secrets_rank_by_points_lower_index_first) {
  game_settings s;
  // Bonus 15 costs 50000 and so falls between 2 at 30000 and the costumes 3 to 6, which tie at
  // 99999 and keep index order.
  const int expected[] = {0, 1, 2, 15, 3, 4, 5, 6};
  for (int rank = 0; rank < 8; ++rank) EXPECT_EQ(s.secret_by_rank(rank), expected[rank]) << rank;
  EXPECT_EQ(s.secret_by_rank(8), -1);
  EXPECT_EQ(s.secret_by_rank(-1), -1);
}

}  // namespace
}  // namespace zv
