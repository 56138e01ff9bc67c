// The melee combo table: the file's layout and keywords, its fatal errors and warnings, appending
// and a missing file, and the lookups' timing and lock rules.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "ai/combos/combo_table.h"
#include "core/config/startup_options.h"
#include "core/testing/reader_fixture.h"
#include "core/testing/report_capture.h"
#include "core/testing/scoped_install.h"
#include "entity/base/tests/entity_support.h"
#include "frontend/settings/game_settings.h"
#include "frontend/style/style_bonus.h"
#include "frontend/testing/frontend_double.h"
#include "visual/testing/fake_anim.h"

namespace zv {
namespace {

using testing_support::fatal_text;

// Shared fixture for the table tests. The reports and anims members are declared before table, so
// they exist before a read can warn or load an animation list, and they outlive the table on
// teardown. Keep that order when adding members.
class ComboTable : public testing_support::reader_test {
protected:
  // A STYLE_INFO keyword writes a style entry outside the combo table, so emptying or destroying
  // the table does not undo it. Restoring the style table before and after a test keeps, for
  // example, a redefined entry 12 from showing up in the next one.
  ComboTable() { style_bonus_restore_table(); }
  ~ComboTable() override { style_bonus_restore_table(); }

  // Reads text as the file "combo.cmb" (asked for with a folder, which the search ignores).
  void read_text(const std::string& text, bool append = false) {
    // Calls share one file name, so a later call puts its text in place of the earlier one. Unless
    // append is set, the read also empties the table, which lets the loops below treat their rows
    // as independent.
    write("combo.cmb", text);
    table.read(pooled_string("melee\\combo.cmb"), append);
  }
  // A file of one move with those keywords.
  const combo_move& one_move(const std::string& keywords) {
    // The keywords land inside the move, after its ANIM. The first chunkend closes the move, the
    // second the MOVES: section and the last an empty COMBOS: section. The returned reference
    // points into the table and is good only until the next read replaces the moves.
    read_text("base\\ MOVES: MOVE M ANIM m " + keywords + " chunkend chunkend COMBOS: chunkend");
    return table.moves.at(packed_name("M"));
  }
  std::string sample() const { return fixture("brawler.cmb"); }

  test_support::report_capture reports;
  testing_support::fake_anim_player anims;
  combo_table table;
};

TEST_F(ComboTable, the_sample_file_gives_two_moves_one_link_and_loads_each_animation_list_under_the_base) {
  write("brawler.cmb", sample());
  table.read(pooled_string("melee\\brawler.cmb"), false);
  // Warnings do not stop a read, so an empty capture is what shows that the sample was understood
  // in full and not merely read to its end.
  EXPECT_EQ(reports.debug_output, "");
  ASSERT_EQ(table.moves.size(), 2u);
  const combo_move& jab = table.moves.at(packed_name("jab"));
  EXPECT_EQ(jab.anim, packed_name("jab.anml"));
  EXPECT_EQ(jab.damage, 5);
  EXPECT_EQ(jab.flags, COMBO_R_HAND);
  EXPECT_EQ(jab.arc_mask, ARC_FRONT);
  const combo_move& cross = table.moves.at(packed_name("CROSS"));
  EXPECT_EQ(cross.damage, 8);
  // The table keeps half the arc: a full arc of 90 degrees gives 45 degrees, 0.7853982 radians,
  // and the stored cosine 0.70710677 belongs to that half angle.
  EXPECT_FLOAT_EQ(cross.target_arc, 0.7853982f);
  EXPECT_FLOAT_EQ(cross.target_arc_cos, 0.70710677f);
  // The base folder goes into the load path only; the move's own anim field holds the bare
  // "jab.anml". The list also fixes the load order, which follows the order of the moves in the
  // file.
  EXPECT_EQ(anims.loaded, (std::vector<std::string>{"anims\\brawler\\jab.anml", "anims\\brawler\\cross.anml"}));
  ASSERT_EQ(table.combos.at(packed_name("JAB")).size(), 1u);
  const combo_link& link = table.combos.at(packed_name("JAB"))[0];
  EXPECT_EQ(link.to_move, packed_name("CROSS"));
  EXPECT_EQ(link.button, BUTTON_PUNCH);
  EXPECT_FLOAT_EQ(link.begin_time, 0.2f);
  EXPECT_FLOAT_EQ(link.end_time, 0.6f);
  // An animation time of -1 means the link has none, and the untimed lookup then sets no upper
  // limit for it.
  EXPECT_EQ(link.anim_time, -1.0f);
}

TEST_F(ComboTable, move_keywords_set_their_fields_and_the_defaults_hold_otherwise) {
  struct row {
    const char* keywords;
    std::function<void(const combo_move&)> check;
  } rows[] = {
      {"",
       [](const combo_move& m) {
         EXPECT_EQ(m.code_combo, -1);
         EXPECT_EQ(m.sweet_angle, -1.0f);
         EXPECT_EQ(m.sweet_distance, -1.0f);
         EXPECT_EQ(m.target_arc, 1.5707964f);
         // The nearest float to a quarter turn is not exact, so its cosine comes out near -4.4e-8
         // and not as 0; hence a tolerance here where the other defaults are compared exactly.
         EXPECT_NEAR(m.target_arc_cos, 0.0f, 1e-7f);
         EXPECT_EQ(m.arc_mask, ARC_FRONT);
         EXPECT_EQ(m.delay, -1.0f);
         EXPECT_EQ(m.duration, 3.4028235e38f);
         EXPECT_EQ(m.taunt_chance, 0.1f);
         EXPECT_EQ(m.prone_time, -1.0f);
         EXPECT_EQ(m.prone_time_var, 0.0f);
         EXPECT_EQ(m.flags, 0u);
       }},
      {"target_left_arc", [](const combo_move& m) { EXPECT_EQ(m.arc_mask, ARC_LEFT) << "the front bit is gone"; }},
      {"TARGET_REAR_ARC TARGET_FRONT_ARC", [](const combo_move& m) { EXPECT_EQ(m.arc_mask, ARC_REAR | ARC_FRONT); }},
      {"TARGET_FRONT_ARC TARGET_REAR_ARC TARGET_LEFT_ARC TARGET_RIGHT_ARC",
       [](const combo_move& m) {
         // The first arc keyword of a move replaces the default front bit and later ones add to
         // it: 0x1, then 0x3, 0x7 and 0xf. Once all four directions are set, the arc no longer
         // restricts anything, and the reader also sets the ignore-arc flag, as TARGET_360_ARC
         // does.
         EXPECT_EQ(m.arc_mask, ARC_ALL);
         EXPECT_EQ(m.flags, COMBO_TARGET_IGNORE_ARC);
       }},
      {"TARGET_360_ARC", [](const combo_move& m) { EXPECT_EQ(m.flags, COMBO_TARGET_IGNORE_ARC); }},
      {"TARGET_ARC -2.0", [](const combo_move& m) { EXPECT_FLOAT_EQ(m.target_arc, 1.0f) << "half of |full arc|"; }},
      {"TARGET_ARC_DEG 90", [](const combo_move& m) { EXPECT_FLOAT_EQ(m.target_arc_cos, 0.70710677f); }},
      {"TAUNT_CHANCE 2", [](const combo_move& m) { EXPECT_EQ(m.taunt_chance, 1.0f); }},
      {"TAUNT_CHANCE -1", [](const combo_move& m) { EXPECT_EQ(m.taunt_chance, 0.0f); }},
      {"LARGE_HIT", [](const combo_move& m) { EXPECT_EQ(m.flags, COMBO_BIG_HIT); }},
      {"NON_REQUIRE_TARGET REQUIRE_HIT AERIAL_ATTACK DISABLE_COLLISION COMBO_BREAKER REQUIRE_TARGET "
       "NON_REQUIRE_HIT GROUND_ATTACK ENABLE_COLLISION NON_COMBO_BREAKER",
       [](const combo_move& m) { EXPECT_EQ(m.flags, 0u) << "each NON_ keyword clears its bit"; }},
      {"script Brawler_Taunt wounded_anim reel lock_name COMBO_UPPERCUT code_combo 3 sweet_ang 0.5 sweet_dist 1.5 "
       "target_range_adjust 0.25 delay 0.1 duration 2 prone_time 3 prone_time_var 1",
       [](const combo_move& m) {
         // Script names are stored as plain strings in lower case, so the comparison is exact; the
         // packed names below ignore case and match whichever way they are written.
         EXPECT_STREQ(m.script.c_str(), "brawler_taunt");
         EXPECT_EQ(m.wounded_anim, packed_name("REEL"));
         EXPECT_EQ(m.lock_name, packed_name("COMBO_UPPERCUT"));
         EXPECT_EQ(m.code_combo, 3);
         EXPECT_EQ(m.sweet_angle, 0.5f);
         EXPECT_EQ(m.sweet_distance, 1.5f);
         EXPECT_EQ(m.target_range_adjust, 0.25f);
         EXPECT_EQ(m.delay, 0.1f);
         EXPECT_EQ(m.duration, 2.0f);
         EXPECT_EQ(m.prone_time, 3.0f);
         EXPECT_EQ(m.prone_time_var, 1.0f);
       }},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.keywords);
    // one_move reads without appending, so a row starts from a default move and sees only its own
    // keywords. Fields set by an earlier row cannot make a later check pass.
    r.check(one_move(r.keywords));
  }
  EXPECT_EQ(reports.debug_output, "");
}

TEST_F(ComboTable, every_flag_keyword_sets_its_own_bit) {
  // The bits are written as numbers and not as enum constants, so renumbering the enum fails here.
  // The values have to stay in step with the animation table's entry flags, gaps such as 0x200000
  // included.
  const std::pair<const char*, uint32_t> rows[] = {
      {"PRONE_HIT", 0x1},          {"SYNC_WOUNDED", 0x2},          {"SYNC_DIST", 0x4},
      {"SYNC_ANG", 0x8},           {"EXPLOSIVE", 0x10},            {"R_HAND", 0x20},
      {"L_HAND", 0x40},            {"R_FOOT", 0x80},               {"L_FOOT", 0x100},
      {"TAUNT", 0x200},            {"MULTI_HIT", 0x400},           {"SMALL_HIT", 0x800},
      {"MEDIUM_HIT", 0x1000},      {"BIG_HIT", 0x2000},            {"NON_SIGNAL", 0x4000},
      {"MAINTAIN_ENEMY_FACING", 0x8000}, {"NON_ROTATE_SELF", 0x10000}, {"TARGET_IGNORE_ARC", 0x20000},
      {"CALC_TARGET", 0x40000},    {"NON_REQUIRE_TARGET", 0x80000}, {"REQUIRE_HIT", 0x100000},
      {"AERIAL_ATTACK", 0x400000}, {"DISABLE_COLLISION", 0x800000}, {"COMBO_BREAKER", 0x1000000},
      {"FORCE_TWEEN", 0x8000000},  {"FORCE_NO_TWEEN", 0x10000000},
  };
  // The whole flag word is compared, not just the one bit, so a keyword that sets a second bit as
  // a side effect fails too.
  for (const auto& [key, bit] : rows) EXPECT_EQ(one_move(key).flags, bit) << key;
}

TEST_F(ComboTable, link_keywords_and_button_names_with_an_unknown_button_keeping_punch) {
  struct row {
    const char* keywords;
    int32_t button;
  } rows[] = {
      {"BUTTON BUTTON_KICK", BUTTON_KICK}, {"MOVE kick", BUTTON_KICK}, {"BUTTON JUMP", BUTTON_JUMP},
      {"BUTTON BUTTON_JUMP", BUTTON_JUMP}, {"BUTTON SPECIAL", BUTTON_WEB}, {"BUTTON BUTTON_WEB", BUTTON_WEB},
      {"BUTTON BUTTON_PUNCH", BUTTON_PUNCH}, {"BUTTON THROW", BUTTON_PUNCH}, {"BUTTON KICK BUTTON SHOUT", BUTTON_KICK},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.keywords);
    // The row's keywords come after TO A, and the link runs from A to itself so that one move
    // serves as both ends. An unknown button name leaves the value as it was: THROW keeps the
    // default punch, while KICK followed by SHOUT keeps kick.
    read_text(std::string("b\\ MOVES: MOVE A ANIM a chunkend chunkend COMBOS: COMBO A TO A ") + r.keywords +
              " LISTEN_BEGIN_TIME 0.1 LISTEN_END_TIME 0.3 ANIMATION_TIME 0.9 chunkend chunkend");
    const combo_link& l = table.combos.at(packed_name("A")).at(0);
    EXPECT_EQ(l.button, r.button);
    EXPECT_FLOAT_EQ(l.begin_time, 0.1f);
    EXPECT_FLOAT_EQ(l.end_time, 0.3f);
    EXPECT_FLOAT_EQ(l.anim_time, 0.9f);
  }
}

TEST_F(ComboTable, bad_layout_is_fatal_and_names_the_file_asked_for) {
  struct row {
    std::string text;
    const char* report;
  } rows[] = {
      {"b\\ MOVE A chunkend",
       "Combo file: 'melee\\combo.cmb' does not have 'moves:' section first after animation base!"},
      {"b\\ MOVES: STEP A chunkend", "Combo file: 'melee\\combo.cmb' error in 'moves:' section"},
      {"b\\ MOVES: chunkend COMBO A TO B chunkend",
       "Combo file: 'melee\\combo.cmb' does not have 'combos:' section first after 'moves:' section!"},
      {"b\\ MOVES: chunkend COMBOS: CHAIN A TO B chunkend chunkend", "Combo file: 'melee\\combo.cmb' error in 'combos:' section"},
      {"b\\ MOVES: chunkend COMBOS: COMBO A INTO B chunkend chunkend",
       "Combo file: 'melee\\combo.cmb' error in 'combos:' section"},
      {fixture("unknown_combo_token.cmb"), "MBO file error 'WOBBLE' in 'melee\\combo.cmb'"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.report);
    // The report is searched for the message, not compared whole, so it may carry other text
    // around it. The expected text holds the path with its folder, as the caller gave it, though
    // the file was written without one.
    const std::string report = fatal_text([&] { read_text(r.text); });
    EXPECT_NE(report.find(r.report), std::string::npos) << report;
  }
}

TEST_F(ComboTable, warnings_name_the_file_and_the_move_and_reading_goes_on) {
  struct row {
    std::string text;
    std::string warning;
    std::function<void(combo_table&)> check;
  } rows[] = {
      {"b\\ MOVES: MOVE A ANIM a WIGGLE DAMAGE 4 chunkend chunkend COMBOS: chunkend",
       "Error reading 'melee\\combo.cmb', unknown keyword 'WIGGLE' in combo move 'A'",
       [](combo_table& t) { EXPECT_EQ(t.moves.at(packed_name("A")).damage, 4) << "the next token is read on"; }},
      {fixture("move_without_anim.cmb"), "Error reading 'melee\\combo.cmb', combo move 'FEINT' does not have an animation!",
       [](combo_table& t) { EXPECT_EQ(t.moves.at(packed_name("FEINT")).flags, COMBO_TAUNT) << "the move is kept"; }},
      {"b\\ MOVES: MOVE A ANIM a chunkend chunkend COMBOS: COMBO GHOST TO A chunkend chunkend",
       "Error reading 'melee\\combo.cmb', chaining (from) combo move 'GHOST' does not exist (or does not have an animation)!",
       [](combo_table& t) {
         // at() does not insert, so finding GHOST here shows that the read added it: checking the
         // link's ends goes through the inserting lookup. A default move has an empty animation,
         // which is why one warning covers both a missing move and a move without an animation.
         EXPECT_EQ(t.moves.at(packed_name("GHOST")).anim, packed_name()) << "inserted with an empty animation";
         EXPECT_EQ(t.combos.at(packed_name("GHOST")).size(), 1u) << "the link is still stored";
       }},
      {"b\\ MOVES: MOVE A ANIM a chunkend chunkend COMBOS: COMBO A TO GHOST chunkend chunkend",
       "Error reading 'melee\\combo.cmb', chaining (to) combo move 'GHOST' does not exist (or does not have an animation)!",
       [](combo_table& t) { EXPECT_EQ(t.combos.at(packed_name("A")).size(), 1u) << "the link is still stored"; }},
      {"b\\ MOVES: MOVE A ANIM a STYLE_INFO 53 PUNCH 10 DAMAGE 2 chunkend chunkend COMBOS: chunkend",
       "Error reading 'melee\\combo.cmb', STYLE_INFO 53 of combo move 'A' is not one of 0..52",
       [](combo_table& t) {
         // The bad index stays in the move, but the name and number behind it must still be
         // consumed. Otherwise PUNCH and 10 would be taken as move keywords, as WIGGLE is in the
         // first row.
         EXPECT_EQ(t.moves.at(packed_name("A")).style_index, 53);
         EXPECT_EQ(t.moves.at(packed_name("A")).damage, 2) << "its three values were read";
       }},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.warning);
    // The capture keeps growing across reads, so without this a warning from an earlier row could
    // satisfy a later one.
    reports.debug_output.clear();
    read_text(r.text);
    EXPECT_NE(reports.debug_output.find(r.warning), std::string::npos) << reports.debug_output;
    r.check(table);
  }
}

TEST_F(ComboTable, a_file_that_is_not_found_warns_and_leaves_the_table_as_it_was) {
  write("brawler.cmb", sample());
  table.read(pooled_string("brawler.cmb"), false);
  // This read does not append, so a table emptied before the file was opened would show up as zero
  // moves below.
  table.read(pooled_string("melee\\missing.cmb"), false);
  EXPECT_NE(reports.debug_output.find("Combo file 'melee\\missing.cmb' not found"), std::string::npos);
  EXPECT_EQ(table.moves.size(), 2u);
  EXPECT_EQ(table.combos.size(), 1u);
}

TEST_F(ComboTable, appending_adds_moves_replaces_same_names_and_doubles_the_links_while_a_new_read_replaces_all) {
  write("brawler.cmb", sample());
  table.read(pooled_string("brawler.cmb"), false);
  // JAB exists already and is overwritten under its key, while HOOK is new: two moves become
  // three. The empty COMBOS: section leaves the existing link alone.
  read_text("b\\ MOVES: MOVE JAB ANIM jab2 DAMAGE 7 chunkend MOVE HOOK ANIM hook chunkend chunkend COMBOS: chunkend",
            true);
  EXPECT_EQ(table.moves.size(), 3u);
  EXPECT_EQ(table.moves.at(packed_name("JAB")).damage, 7) << "replaced";
  // Moves are keyed by name, but links are pushed onto a list with no check for duplicates, so
  // reading the same file again gives JAB the same link twice. The plain read after it drops HOOK
  // and the doubled link together.
  table.read(pooled_string("brawler.cmb"), true);
  EXPECT_EQ(table.combos.at(packed_name("JAB")).size(), 2u);
  table.read(pooled_string("brawler.cmb"), false);
  EXPECT_EQ(table.moves.size(), 2u);
  EXPECT_EQ(table.combos.at(packed_name("JAB")).size(), 1u);

  combo_table copy;
  copy.copy_from(table);
  EXPECT_EQ(copy.moves.size(), 2u);
  EXPECT_EQ(copy.combos.at(packed_name("JAB")).size(), 1u);
}

TEST_F(ComboTable, style_info_defines_the_style_entry_with_its_localised_text_cut_to_31_characters) {
  // The stored text starts with a "$" put before the name from the file, and that sign counts
  // towards the 31 characters, so 30 of the name remain and "s_Kind" is lost.
  one_move("STYLE_INFO 12 Haymaker_Of_The_Most_Tremendous_Kind 40");
  EXPECT_STREQ(style_bonus_get_name(12), "$Haymaker_Of_The_Most_Tremendou") << "no text table: the key itself";
  EXPECT_EQ(style_bonus_base_worth(12), 40.0f);
  EXPECT_EQ(style_bonus_worth(12), 40.0f);
  EXPECT_EQ(table.moves.at(packed_name("M")).style_index, 12);
}

// Adds what the lock rules consult: start-up options, frontend bonuses and game settings. These
// members are built before the constructor body runs, so the body can already use settings.
class ComboLookup : public ComboTable {
protected:
  ComboLookup() {
    // PUNCH chains to A (window 0.2 to 0.6, anim time 0.5) and B (kick); A chains to a locked move.
    read_text(
        "b\\ MOVES: MOVE START ANIM s chunkend MOVE A ANIM a chunkend MOVE B ANIM b chunkend "
        "MOVE SECRET ANIM x LOCK_NAME CLASSIC_CONTROLS chunkend MOVE FREE ANIM f LOCK_NAME NO_SUCH_VALUE chunkend chunkend "
        "COMBOS: COMBO START TO A BUTTON PUNCH BUTTON_BEGIN_TIME 0.2 BUTTON_END_TIME 0.6 ANIMATION_TIME 0.5 chunkend "
        "COMBO START TO B BUTTON KICK BUTTON_BEGIN_TIME 0 BUTTON_END_TIME 1 chunkend "
        "COMBO A TO SECRET BUTTON PUNCH BUTTON_END_TIME 1 chunkend "
        "COMBO B TO FREE BUTTON PUNCH BUTTON_END_TIME 1 chunkend chunkend");
    // Setting the value after the read is enough, because locks are judged at lookup time.
    // NO_SUCH_VALUE is deliberately left undefined for the test of unknown lock names.
    settings->set_num(packed_name("CLASSIC_CONTROLS"), 0.0f);
  }
  // Gives the target move's name, or an empty string when no link matches. The text sits in one
  // static buffer that the next successful call overwrites, so compare a result before asking
  // again.
  const char* found(const char* from, int button, float time, bool nothing_queued, bool timed) {
    const combo_link* l = table.find_combo(packed_name(from), button, time, nothing_queued, timed);
    if (l == nullptr) return "";
    static char name[48];
    std::snprintf(name, sizeof name, "%s", l->to_move.c_str());
    return name;
  }

  testing_support::scoped_instance<startup_options> options{startup_options::defaults_only{}};
  testing_support::frontend_double frontend;
  std::unique_ptr<game_settings> settings = std::make_unique<game_settings>();
};

TEST_F(ComboLookup, find_combo_follows_the_timed_and_untimed_rules) {
  // START has a punch link with window 0.2 to 0.6 and animation time 0.5, and a kick link with
  // window 0 to 1 and no animation time. Both limits are inclusive. A time of -1 means finished
  // and not early: it is numerically below 0.5, yet the untimed punch must fail.
  struct row {
    const char* what;
    int button;
    float time;
    bool nothing_queued, timed;
    const char* to;
  } rows[] = {
      {"timed inside the window", BUTTON_PUNCH, 0.4f, true, true, "A"},
      {"timed at the window's ends", BUTTON_PUNCH, 0.6f, true, true, "A"},
      {"timed before the window", BUTTON_PUNCH, 0.1f, true, true, ""},
      {"timed after the window", BUTTON_PUNCH, 0.61f, true, true, ""},
      {"timed with an animation that has finished", BUTTON_KICK, -1.0f, true, true, ""},
      {"timed with something queued never matches", BUTTON_PUNCH, 0.4f, false, true, ""},
      {"untimed with something queued: any time", BUTTON_PUNCH, 5.0f, false, false, "A"},
      {"untimed with nothing queued: up to the animation time", BUTTON_PUNCH, 0.5f, true, false, "A"},
      {"untimed with nothing queued: past the animation time", BUTTON_PUNCH, 0.51f, true, false, ""},
      {"untimed with a finished animation", BUTTON_PUNCH, -1.0f, true, false, ""},
      {"untimed, anim time -1: any time", BUTTON_KICK, 7.0f, true, false, "B"},
      {"the button must agree", BUTTON_JUMP, 0.4f, true, true, ""},
  };
  for (const row& r : rows) {
    EXPECT_STREQ(found("START", r.button, r.time, r.nothing_queued, r.timed), r.to) << r.what;
  }
  EXPECT_STREQ(found("NOWHERE", BUTTON_PUNCH, 0.0f, false, false), "");
  EXPECT_EQ(table.combos.count(packed_name("NOWHERE")), 1u) << "the lookup inserted an empty list";
}

TEST_F(ComboLookup, a_locked_move_opens_by_the_start_up_flag_the_bonus_or_its_value_and_count_combos_ignores_the_bonus) {
  struct row {
    const char* what;
    bool combos_enabled;
    uint8_t bonus_16;
    float value;
    bool found;
    int counted;
  } rows[] = {
      {"locked", false, 0, 0.0f, false, 0},
      {"COMBOS_ENABLED", true, 0, 0.0f, true, 1},
      {"bonus 16", false, 1, 0.0f, true, 0},
      {"its game info value is not 0", false, 0, 1.0f, true, 1},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    // All three ways to open the lock are set afresh in each row, so none carries over. Time 0.5
    // lies within the link's window of 0 to 1, which leaves the lock as the only thing that can
    // change the outcome.
    options->flags[startup_flag::COMBOS_ENABLED] = r.combos_enabled;
    frontend.bonus[16] = r.bonus_16;
    settings->set_num(packed_name("CLASSIC_CONTROLS"), r.value);
    EXPECT_EQ(found("A", BUTTON_PUNCH, 0.5f, true, true)[0] != '\0', r.found);
    EXPECT_EQ(table.count_combos(packed_name("A"), 0.5f, true), r.counted);
  }
  // The last row left the flag and the bonus off, so FREE can be open only because its lock name
  // has no value behind it.
  EXPECT_STREQ(found("B", BUTTON_PUNCH, 0.5f, true, true), "FREE") << "a lock name without a game info value is open";
  settings.reset();
  EXPECT_EQ(table.count_combos(packed_name("A"), 0.5f, true), 1) << "without game settings nothing is locked";
}

TEST_F(ComboLookup, count_combos_counts_the_open_links_of_any_button) {
  // At 0.4 both windows are open; at 0.7 the one to A has closed at 0.6 and the one to B runs on
  // to 1. Neither target has a lock name, so timing alone decides these counts.
  EXPECT_EQ(table.count_combos(packed_name("START"), 0.4f, true), 2);
  EXPECT_EQ(table.count_combos(packed_name("START"), 0.7f, true), 1);
  EXPECT_EQ(table.count_combos(packed_name("START"), 0.7f, false), 1) << "A's animation time has passed";
  EXPECT_EQ(table.count_combos(packed_name("START"), -1.0f, false), 1) << "B has no animation time";
}

TEST_F(ComboLookup, find_move_by_lock_answers_the_first_move_in_key_order_or_is_fatal) {
  // This lookup is const and returns a copy, so changing the result does not touch the table and a
  // failed search inserts nothing. find_move below does the opposite: it returns a reference into
  // the table and adds what it does not find.
  EXPECT_EQ(table.find_move_by_lock(packed_name("classic_controls")).name, packed_name("SECRET"));
  const std::string report = fatal_text([&] { table.find_move_by_lock(packed_name("NOT_A_LOCK")); });
  EXPECT_NE(report.find("Nonexistent lock name for combo."), std::string::npos) << report;
  EXPECT_EQ(table.find_move(packed_name("UNSEEN")).anim, packed_name());
  EXPECT_EQ(table.moves.count(packed_name("UNSEEN")), 1u) << "asking inserts a default move";
}

}  // namespace
}  // namespace zv
