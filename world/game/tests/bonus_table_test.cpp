/*
 * Checks the table of 23 bonuses, the cheat codes that switch them and the clearing for a new
 * game. The front-end double keeps one value for each bonus in frontend.bonus; process_cheat() and
 * reset_progress_bonuses() change these values, and queries such as slow_motion_enabled() give the
 * resulting state. The shared call log shows in which order the master code makes its switches.
 */
#include "world/game/bonus_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/config/localizer.h"
#include "core/testing/call_log.h"
#include "core/testing/scoped_install.h"
#include "frontend/testing/frontend_double.h"

namespace zv {
namespace {

using testing_support::call_log;

class BonusTable : public ::testing::Test {
protected:
  // Members are built before this body runs, although they are declared below it, so the table is
  // filled with the log and the front-end double already in place.
  BonusTable() { fill_bonus_table(); }
  testing_support::scoped_call_log log;
  testing_support::frontend_double frontend;
};

// Thirteen of the 23 rows are compared, the first and the last among them. The accessors
// bonus_kind() and bonus_target() must agree with the entry itself.
TEST_F(BonusTable, holds_the_23_bonuses) {
  struct row {
    int index, kind;
    const char* code;
    int points, group;
    const char* target;
  } const rows[] = {
      {0, 3, "sumbrivatol", 10000, 0, "Garbage Text"},     {1, 2, "no cheat code", 20000, 0, "no internal desc"},
      {2, 2, "no cheat code", 30000, 0, "no internal desc"}, {3, 2, "no cheat code", 99999, 2, "dornstudent"},
      {4, 2, "no cheat code", 99999, 2, "zelvywrestle"},     {5, 2, "no cheat code", 99999, 2, "tammzelvy"},
      {6, 2, "no cheat code", 99999, 2, "plrgrelk"},         {7, 1, "plovatremquid", 0, 2, "thrumzelvy"},
      {10, 1, "wondapelix", 0, 2, "btgzelvy"},               {14, 1, "tunkvasp", 0, 2, "copzelvy"},
      {15, 3, "plimsoduvertak", 50000, 1, "Got webbing?"},   {16, 1, "yindr", 0, 1, "Zelvan eats his spinach!"},
      {22, 1, "vortanem", 0, 1, "Super coolant!"},
  };
  for (const row& r : rows) {
    const bonus_entry& e = bonus_at(r.index);
    EXPECT_EQ(e.kind, r.kind) << r.index;
    EXPECT_STREQ(e.cheat_code.c_str(), r.code) << r.index;
    EXPECT_EQ(e.points, r.points) << r.index;
    EXPECT_EQ(e.group, r.group) << r.index;
    EXPECT_STREQ(e.target.c_str(), r.target) << r.index;
    EXPECT_EQ(bonus_kind(r.index), r.kind);
    EXPECT_STREQ(bonus_target(r.index), r.target);
  }
  // The nearest indexes outside the table on either side, 0 to 22 being valid.
  for (int bad : {-1, 23}) {
    EXPECT_EQ(bonus_kind(bad), 0);
    EXPECT_STREQ(bonus_target(bad), "");
  }
}

TEST_F(BonusTable, titles_and_descriptions_come_from_the_language_table) {
  testing_support::scoped_instance<localizer> texts;
  const char* table = "Bowling = \"Knobble Bowling\"\n$KEEP = \"kept\"\n";
  texts->load_text(table, static_cast<int32_t>(std::strlen(table)));
  // The constructor filled the table before this localizer existed, so it has to be filled again
  // for the texts to be looked up.
  fill_bonus_table();
  EXPECT_STREQ(bonus_at(0).title.c_str(), "Knobble Bowling");
  // Texts without an entry stay as their keys.
  EXPECT_STREQ(bonus_at(1).title.c_str(), "$Skornel Movie");
  // The dollar sign stays in place when the lookup finds nothing.
  EXPECT_STREQ(bonus_at(7).title.c_str(), "$no item name");
  EXPECT_STREQ(bonus_at(16).description.c_str(), "$Zelvan eats his spinach!");
  // Cheat codes and targets are not localised.
  EXPECT_STREQ(bonus_at(0).cheat_code.c_str(), "sumbrivatol");
}

// The match is on the whole text: another case, a missing letter or a trailing blank answers 0.
// "no cheat code" is the filler that rows without a code share, so typing it must not switch them.
TEST_F(BonusTable, a_cheat_code_toggles_its_bonus_in_its_exact_case) {
  struct row {
    const char* text;
    float answer;
    int index;  // -1: no bonus changes
  } const rows[] = {
      {"gadok", 1.0f, 8}, {"GADOK", 0.0f, -1}, {"gado", 0.0f, -1}, {"gadok ", 0.0f, -1},
      {"no cheat code", 0.0f, -1}, {"quanvelor", 1.0f, 19}, {"sumbrivatol", 1.0f, 0},
  };
  for (const row& r : rows) {
    // With every bonus off, one toggle shows as a single 1 at the expected index, and the inner
    // loop catches a code that switches a second one.
    frontend.bonus = {};
    EXPECT_EQ(process_cheat(pooled_string(r.text)), r.answer) << r.text;
    for (int i = 0; i < bonus_count; ++i) EXPECT_EQ(frontend.bonus[i], i == r.index ? 1 : 0) << r.text << " " << i;
  }
  // Twice switches it on and off again.
  frontend.bonus = {};
  process_cheat(pooled_string("gadok"));
  EXPECT_EQ(frontend.bonus[8], 1);
  process_cheat(pooled_string("gadok"));
  EXPECT_EQ(frontend.bonus[8], 0);
  process_cheat(pooled_string("quanvelor"));
  EXPECT_TRUE(slow_motion_enabled());
  EXPECT_FALSE(next_level_cheat_enabled());
}

TEST_F(BonusTable, the_master_code_switches_its_bonuses_on_every_time) {
  // A toggle would switch the bonuses off in the second round; the same five calls with a 1 in
  // both rounds show that the code sets them.
  for (int round = 0; round < 2; ++round) {
    call_log().clear();
    EXPECT_EQ(process_cheat(pooled_string("mortivel")), 1.0f);
    EXPECT_EQ(call_log(), (std::vector<std::string>{"set_bonus(1,1)", "set_bonus(2,1)", "select_costume(16,1)",
                                                     "set_bonus(0,1)", "select_costume(18,1)"}));
  }
  // The costumes from 3 to 14 are not among the five switches, so they stay off.
  for (int costume = 3; costume <= 14; ++costume) EXPECT_EQ(frontend.bonus[costume], 0) << costume;
  EXPECT_TRUE(extra_strength_enabled());
  EXPECT_TRUE(level_cheat_status());
  EXPECT_FALSE(unlimited_webbing_enabled());
  EXPECT_FALSE(stealth_cheat_enabled());
}

TEST_F(BonusTable, a_new_game_switches_the_secrets_off) {
  frontend.bonus.fill(1);
  // With false nothing is cleared; with true each bonus whose kind has the secret bit is.
  reset_progress_bonuses(false);
  EXPECT_EQ(frontend.bonus[0], 1);
  reset_progress_bonuses(true);
  for (int i = 0; i < bonus_count; ++i) {
    // The kind is tested as bits and not for equality, so a kind with further bits set still
    // counts as secret.
    EXPECT_EQ(frontend.bonus[i], (bonus_kind(i) & bonus_is_secret) != 0 ? 0 : 1) << i;
  }
}

}  // namespace
}  // namespace zv
