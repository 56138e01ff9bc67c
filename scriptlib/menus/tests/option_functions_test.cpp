// The option, cheat and bonus-gallery functions over the real settings and the game's bonus table:
// the secrets by rank, the generic commands and their texts, the game info values, start-up flags,
// the game's flags and cheats.
#include <gtest/gtest.h>

#include <string>

#include "frontend/subtitles/subtitles.h"
#include "script/script_strings.h"
#include "scriptlib/conventions/static_strings.h"
#include "scriptlib/menus/tests/menu_world.h"
#include "world/game/game.h"

namespace zv {
namespace {

using testing_support::library_call;

// The helpers fill the four words of the generic functions: the command number comes first and the
// unused last word is 0. Commands take their numbers as floats, and those that pick a secret take
// its rank by points, not its index in the table.
class OptionFunctions : public testing_support::MenuWorld {
protected:
  float func1(float c, float a = 0.0f, float b = 0.0f) {
    return num("generic_func1(num,num,num,num)", {word(c), word(a), word(b), word(0)});
  }
  std::string funca(float c, float a = 0.0f) { return str("generic_funca(num,num,num,num)", {word(c), word(a), word(0), word(0)}); }
  // A save file too short to load: the device's old-file flag is set when it is read.
  void write_old_file() {
    lg.w.folder.write("SavedGames0/zelvn.sav", "short");
    settings->read_save_file(0);
  }
  // The text is the second word here, so b lands in the third, not in the second as a does in
  // funca.
  std::string funcb(float c, const char* s, float b = 0.0f) {
    return str("generic_funcb(num,str,num,num)", {word(c), text(s), word(b), word(0)});
  }
};

// The table's secrets by points: 0 (10000), 1 (20000), 2 (30000), 15 (50000), then 3, 4, 5 and 6
// at 99999 each.
TEST_F(OptionFunctions, secrets_are_picked_by_rank_of_points_with_ties_to_the_lower_index) {
  // Command 3 answers the points at a rank. Sorted, the entries run 0, 1, 2, 15, 3, 4, 5, 6, so
  // rank 3 gives 50000 and rank 7 the last 99999. Rank 0.9 loses its fraction and picks rank 0;
  // ranks below 0 or from 8 up answer 0.
  struct pick_case {
    float command, rank;
    float answer;
  } rows[] = {
      {3, 0, 10000},   {3, 1, 20000}, {3, 3, 50000}, {3, 0.9f, 10000}, {7, 4, 2},  // rank 4 is entry 3
      {7, 0, 0},       {3, 7, 99999}, {3, 8, 0},     {3, 99, 0},       {3, -1, 0},
      {4, -1, 0},      {4, 99, 0},    {7, -1, 0},    {18, -1, 0},      {18, 99, 0},
  };
  for (const pick_case& r : rows) EXPECT_EQ(func1(r.command, r.rank), r.answer) << r.command << " " << r.rank;
  // The answer 8 agrees with the eight listed secrets, whose valid ranks are 0 to 7.
  EXPECT_EQ(func1(8), 8.0f);
}

TEST_F(OptionFunctions, setting_a_picked_secret_clears_the_other_costumes) {
  // Command 6 writes a secret by rank and command 4 reads it by rank, while get_bonus takes the
  // table index: rank 4 is index 3.
  func1(6, 4, 1);  // entry 3
  EXPECT_EQ(settings->get_bonus(3), 1);
  EXPECT_EQ(func1(4, 4), 1.0f);
  func1(6, 5, 1);  // entry 4: one costume at a time
  EXPECT_EQ(settings->get_bonus(3), 0);
  EXPECT_EQ(func1(4, 5), 1.0f);
  func1(6, 5, 0);
  EXPECT_EQ(func1(4, 5), 0.0f);
  // Ranks out of range must write nothing. Entry 4 was switched off just above, so any flag found
  // by the loop would come from these two calls.
  func1(6, -1, 1);
  func1(6, 99, 1);
  for (int i = 0; i < 23; ++i) EXPECT_EQ(settings->get_bonus(i), 0) << i;
}

TEST_F(OptionFunctions, bonus_flags_totals_and_commands_without_effect) {
  // Set by table index, not by rank as command 6 would do.
  settings->set_bonus(1, 1);
  settings->set_bonus(17, 1);
  EXPECT_EQ(func1(10), 0.0f);
  EXPECT_EQ(func1(11), 1.0f);
  EXPECT_EQ(func1(12), 0.0f);
  EXPECT_EQ(num("next_level_cheat_enabled()"), 1.0f);
  EXPECT_EQ(num("get_level_cheat_status()"), 0.0f);
  EXPECT_EQ(num("is_stealth_cheat_enabled()"), 0.0f);
  EXPECT_EQ(func1(5), num("get_bonus_total()"));
  // Both arguments are 1, so a command that merely handed one back would fail the check for 0.
  for (float c : {13.0f, 15.0f, 16.0f, 22.0f, 28.0f, 0.0f, -1.0f, 2.5f}) EXPECT_EQ(func1(c, 1, 1), 0.0f) << c;
  EXPECT_EQ(func1(27, 0), 1.0f);
  EXPECT_EQ(num("generic_func2(num,str,num,num)", {word(1), text("x"), word(0), word(0)}), 1.0f);
  for (const char* sig : {"generic_func3(num,str,str,num)", "generic_funcc(num,str,str,num)"}) {
    EXPECT_EQ(num(sig, {word(1), text("x"), text("y"), word(0)}), 1.0f) << sig;
  }
}

TEST_F(OptionFunctions, progress_commands_read_and_change_the_levels_and_the_mission_flag) {
  settings->current.set_max_level_unlocked(2, 9);
  settings->current.set_max_level_unlocked(4, 3);
  // With 9 and 3 stored, the answer is the larger value, not the one written last.
  EXPECT_EQ(func1(24), 9.0f);
  game& g = lg.g();
  g.mission_started = false;
  // The command answers 0 although it sets the flag; command 19 reads the flag back.
  EXPECT_EQ(func1(20, 1), 0.0f);
  EXPECT_TRUE(g.mission_started);
  EXPECT_EQ(func1(19), 1.0f);
  g.advance_to_next_level = true;
  func1(17, 0);
  EXPECT_FALSE(g.advance_to_next_level);
  // Command 2 chooses a level; a mission request for it sets the chosen-level flag.
  func1(2, 6);
  EXPECT_EQ(game_settings::level_count, 6);
  // Level 6 was chosen, and request 5 matches it while request 4 doesn't, so the request number is
  // one lower than the chosen level.
  call("load_level(str,str,num)", {text(""), text(""), word(5)});
  EXPECT_EQ(func1(21), 1.0f);
  call("load_level(str,str,num)", {text(""), text(""), word(4)});
  EXPECT_EQ(func1(21), 0.0f);
  // The count is static and command 2 changed it, so it is put back or later tests would run with
  // 6 levels.
  game_settings::level_count = 24;
}

TEST_F(OptionFunctions, device_commands_ask_the_save_devices) {
  const float needed = static_cast<float>(settings->get_storage_space_needed(0));
  // A need of 0 would make the next checks worthless, since a plain 0 for the unknown device 5
  // would pass too.
  ASSERT_GT(needed, 0.0f);
  EXPECT_EQ(func1(1, 0), needed);
  EXPECT_EQ(func1(1, 5), needed);  // no device 5: the first device that needs blocks
  write_old_file();
  // Only device 0 has had the short file read, so device 1 still answers 0.
  EXPECT_EQ(func1(9, 0), 1.0f);
  EXPECT_EQ(func1(9, 1), 0.0f);
  // The argument goes into the table's enable field; the answer is 0 even when it switches to 1.
  EXPECT_EQ(func1(23, 1), 0.0f);
  EXPECT_EQ(table.enable, 1);
  func1(23, 0);
  EXPECT_EQ(table.enable, 0);
  settings->current.set_at_final_level(true);
  EXPECT_EQ(func1(14), 1.0f);
}

TEST_F(OptionFunctions, the_menu_timer_counts_from_its_restart) {
  func1(25);
  const float t = func1(26);
  EXPECT_GE(t, 0.0f);
  // The upper bound is loose because the exact time between two calls can't be predicted; it still
  // catches a timer that wasn't restarted recently.
  EXPECT_LT(t, 5.0f);
}

TEST_F(OptionFunctions, funca_names_describes_and_prices_the_picked_secret) {
  // Ranks 0 and 1 are also indexes 0 and 1, so the expected texts can be taken from the settings
  // directly.
  EXPECT_EQ(funca(1, 0), std::string(settings->bonus_name(0).c_str()));
  EXPECT_EQ(funca(2, 1), std::string(settings->bonus_description(1).c_str()));
  EXPECT_EQ(funca(7, 0), "10000 $pts to open next secret");
  // Ranks 4, 6 and 7 are entries 3, 5 and 6. They cost 99999 each, yet the text names a condition
  // instead of points.
  EXPECT_EQ(funca(7, 4), "$Beat On Easy");
  EXPECT_EQ(funca(7, 6), "$Beat On Normal");
  EXPECT_EQ(funca(7, 7), "$Beat On Hard");
  EXPECT_EQ(funca(6), "\xAE");
  // The size shows that the sign is one byte, not a two-byte UTF-8 sequence.
  EXPECT_EQ(funca(6).size(), 1u);
  for (float c : {3.0f, 4.0f, 5.0f, 8.0f, 0.0f}) EXPECT_EQ(funca(c, 0), "") << c;
  for (float c : {1.0f, 2.0f, 7.0f}) {
    EXPECT_EQ(funca(c, -1), "") << c;
    EXPECT_EQ(funca(c, 99), "") << c;
  }
}

TEST_F(OptionFunctions, funcb_splits_tilde_lists_and_escapes_dollars) {
  // Command 1 raises only the ASCII letters, so \xE9 stays. Commands 2 and 3 split a list: after a
  // leading tilde the head ends at the next blank, giving "key" and " more words"; otherwise it
  // runs to the tilde and is trimmed, giving "one two". Without a tilde there is no rest.
  struct text_case {
    float command;
    const char* in;
    const char* out;
  } rows[] = {
      {1, "abc Z-9 \xE9", "ABC Z-9 \xE9"},
      {2, "  ~key more words", "key"},
      {3, "  ~key more words", " more words"},
      {2, " head~tail", "head"},
      {3, " head~tail", "~tail"},
      {2, "\t one two \r\n~rest", "one two"},
      {2, "   ", ""},
      {3, "plain", ""},
      {3, "~alone", ""},
      {4, "$abc", "$$abc"},
      {4, "$$abc", "$$$$abc"},
      {4, "abc", "abc"},
      {9, "abc", ""},
      {0, "abc", ""},
  };
  // Command 4 doubles each dollar, so two become four; unknown commands answer an empty text.
  for (const text_case& r : rows) EXPECT_EQ(funcb(r.command, r.in), r.out) << r.command << " '" << r.in << "'";
}

TEST_F(OptionFunctions, funcb_keeps_one_text_whatever_b_says) {
  const library_call first = run("generic_funcb(num,str,num,num)", {word(5), text("kept"), word(0), word(0)});
  // Comparing handles, not texts, proves that command 5 answers the shared static string and not a
  // new one.
  const uint32_t kept = static_result_string(static_result::kept_text).handle();
  EXPECT_EQ(first.left(), std::vector<uint32_t>{kept});
  // Command 6 ignores the text passed in and reads what command 5 stored. The values 1, 3 and 0
  // for b all reach the same text, so b doesn't select a slot.
  EXPECT_EQ(funcb(6, "other", 1), "kept");
  EXPECT_EQ(funcb(5, "second", 3), "second");
  EXPECT_EQ(funcb(6, "", 0), "second");
}

TEST_F(OptionFunctions, game_info_values_and_the_one_string_object) {
  call("set_game_info_num(str,num)", {text("checkpoint"), word(12.7f)});
  // The value is cut to a whole number, 12.7 to 12, and the name is found in either case.
  EXPECT_EQ(num("get_game_info_num(str)", {text("CHECKPOINT")}), 12.0f);
  call("set_game_info_str(str,str)", {text("HERO_NAME"), text("plrgrelk")});
  const library_call a = run("get_game_info_str(str)", {text("hero_name")});
  const library_call b = run("get_game_info_str(str)", {text("HERO_NAME")});
  const uint32_t one = static_result_string(static_result::game_info).handle();
  // Both reads answer the same handle, so a script doesn't get a separate string for each call.
  EXPECT_EQ(a.left(), std::vector<uint32_t>{one});
  EXPECT_EQ(b.left(), std::vector<uint32_t>{one});
  EXPECT_EQ(str("get_game_info_str(str)", {text("HERO_NAME")}), "plrgrelk");
  // Emptied first, so the message found below must come from this lookup.
  test_support::report_capture::debug_output.clear();
  EXPECT_EQ(num("get_game_info_num(str)", {text("NO_SUCH_INFO")}), 0.0f);
  EXPECT_NE(test_support::report_capture::debug_output.find("Game info num 'NO_SUCH_INFO' not found (get_num)!"),
            std::string::npos);
  EXPECT_EQ(str("get_game_info_str(str)", {text("NO_SUCH_INFO")}), "");
}

TEST_F(OptionFunctions, start_up_flags_by_name_in_any_case_and_a_bad_name_is_fatal) {
  // Reached through the instance, not the fixture's options member, which stays null when start-up
  // options already existed.
  startup_options::instance->flags[startup_flag::NO_WARNINGS] = true;
  EXPECT_EQ(num("get_ini_flag(str)", {text("no_warnings")}), 1.0f);
  startup_options::instance->flags[startup_flag::NO_WARNINGS] = false;
  EXPECT_EQ(num("get_ini_flag(str)", {text("NO_Warnings")}), 0.0f);
  const std::string report = testing_support::library_world::fatal_text([&] {
    run("get_ini_flag(str)", {text("NOT_A_FLAG")});
  });
  EXPECT_NE(report.find("Nonexistent option flag"), std::string::npos) << report;
}

TEST_F(OptionFunctions, the_games_flags_are_stored_truncated) {
  game& g = lg.g();
  call("set_movie_flag(num)", {word(2.9f)});
  call("set_animatics_flag(num)", {word(-1.5f)});
  call("set_tutorial_flag(num)", {word(0.5f)});
  // Truncation goes toward zero: 2.9 becomes 2 and -1.5 becomes -1, where rounding down would give
  // -2. The tutorial flag is cut before it is tested, so 0.5 counts as off.
  EXPECT_EQ(g.movie_flag, 2);
  EXPECT_EQ(g.animatics_flag, -1);
  EXPECT_FALSE(g.tutorial);
  EXPECT_EQ(num("get_movie_flag()"), 2.0f);
  EXPECT_EQ(num("get_animatics_flag()"), -1.0f);
  call("set_tutorial_flag(num)", {word(3)});
  // The tutorial flag keeps only on or off: 3 goes in and 1 comes out.
  EXPECT_EQ(num("get_tutorial_flag()"), 1.0f);
}

TEST_F(OptionFunctions, cheats_are_lower_cased_before_the_game_compares_them) {
  struct cheat_case {
    const char* typed;
    float accepted;
  } rows[] = {{"gadok", 1}, {"GaDoK", 1}, {"WELBUNK", 1}, {"gadokx", 0}, {"", 0}};
  // "gadokx" is refused, so a typed text that merely starts with a cheat isn't enough.
  for (const cheat_case& r : rows) EXPECT_EQ(num("process_cheat(str)", {text(r.typed)}), r.accepted) << r.typed;
}

TEST_F(OptionFunctions, subtitles_switch_on_and_off) {
  // Switching off comes first so that both changes are seen, and the test ends with subtitles on.
  call("disable_subtitles()");
  EXPECT_FALSE(subtitles_enabled());
  call("enable_subtitles()");
  EXPECT_TRUE(subtitles_enabled());
}

}  // namespace
}  // namespace zv
