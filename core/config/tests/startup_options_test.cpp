/*
 * Checks how the start-up options get their values: built-in defaults first, then whatever an ini
 * text overrides by group and key. Constructing startup_options from a file reads and parses it at
 * once, while defaults_only leaves the tables alone so that a test can feed ini_parser a text in
 * memory. Complaints arrive by two ways, the print hook that fills notes and the debug output that
 * report_capture holds, and unusable files end in a fatal error. The data folder, the print hook
 * and the options instance are global, so the fixtures set them up and put them back around each
 * test. A last test covers text_log.
 */
#include "core/config/startup_options.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "core/files/file_manager.h"
#include "core/files/os_file.h"
#include "core/testing/report_capture.h"
#include "core/testing/reader_fixture.h"
#include "core/testing/temp_folder.h"

namespace zv {
namespace {

using testing_support::literal;
using testing_support::temp_folder;

// The print hook is a lambda without captures, so it can only reach a list at namespace scope.
// SetUp empties it, because the tests share it.
std::vector<std::string> notes;

// The options of a fixture under the tests' data folder.
class StartupOptions : public ::testing::Test {
protected:
  void SetUp() override {
    set_data_folder(pooled_string(ZV_TEST_DATA "\\"));
    notes.clear();
    set_ini_print([](const char* text) { notes.emplace_back(text); });
  }
  void TearDown() override {
    // The hook and the data folder are global and outlive the fixture, so both are reset before
    // the next test.
    set_ini_print(nullptr);
    set_data_folder(pooled_string(""));
  }
};

// The built-in tables, as the game's documentation lists them.
const char* const all_flags[] = {
    "IGNORE_FILE_CACHE", "BUILD_STASHES", "RUN_FROM_STASHES", "ENVMAP_TOOL", "CHATTY_LOAD", "WINDOW_DEFAULT",
    "SHOW_FPS", "SHOW_STATS", "TEXTURES_LORES", "SHOW_DEBUG_INFO", "SHOW_PROFILE_INFO", "SHOW_MEMORY_BUDGET",
    "GRAVITY", "DEMO_SOAK_TEST", "PAL0_NTSC1", "TEST_MEMORY_LEAKS", "HALT_ON_ASSERTS", "NO_WARNINGS",
    "NO_ANIM_WARNINGS", "NO_AUDIO_WARNINGS", "NO_AUDIO", "PROFILING_ON", "MONO_AUDIO", "NO_MESSAGES", "LOCK_STEP",
    "TEXTURE_DUMP", "SOUND_DUMP", "LOCKED_HERO", "FOG_OVERRIDE", "FOG_DISABLE", "MOVE_EDITOR", "AI_PATH_DEBUG",
    "AI_PATH_COLOR", "AI_CRITTER_ACTIVITY", "AI_PATH_COLOR_CRITTER", "AI_PATH_COLOR_HERO", "NO_SOUND",
    "NO_PARTICLES", "NO_BILLBOARDS", "SHOW_NORMALS", "SHOW_SHADOW_BALL", "SHOW_LIGHTS", "SHOW_PLRCTRL",
    "SHOW_PSX_INFO", "FLAT_SHADE", "INTERFACE_DISABLE", "WIDGET_TOOLS", "LIGHTING", "FAKE_POINT_LIGHTS",
    "BSP_SPRAY_PAINT", "CAMERA_EDITOR", "IGNORE_RAMPING", "POINT_SAMPLE", "DISTANCE_FADING", "REPORT_LOAD_SOUND",
    "ALLOW_ITEM_PICKUP", "OVERRIDE_CONTROLLER_OPTIONS", "FORCE_DC_START_PROCESSES", "FORCE_PC_MOUSE_OPERATION",
    "SWAP_CAMERA_BUTTON", "FLAG_INVERT_MOUSE_Y", "FLAG_INVERT_KEYBOARD_Y", "FLAG_INVERT_SNIPER_Y",
    "DISABLE_MOUSE_PLAYER_CONTROL", "NO_MOVIES", "XBOX_USER_CAM", "NO_LOAD_SCREEN", "NO_EXCEPTION_HANDLER",
    "NO_INTRO", "NO_LOAD_METER", "NO_MOVIE_BUFFER_WARNING", "NO_TIPS", "LEVEL_WARP", "SMOKE_TEST", "USE_TGAS",
    "COMBO_TESTER", "DISABLE_ENV_PASS", "DISABLE_DECAL_PASS", "DISABLE_DETAIL_PASS", "DISABLE_SHADOWS",
    "WIREFRAME", "LOOKAROUND_RETICLE", "FORCE_TIGHTCRAWL", "GOD_MODE", "DEATH_RAY", "COMBOS_ENABLED",
    "FORCE_NONCRAWL", "SHOW_DEBUG_TEXT", "CAMERA_AUTO_CORRECT", "CAMERA_INVERT_LOOKAROUND", "SHOW_STYLE_POINTS",
    "CLASSIC_CONTROLS", "DEMO_LOOP_ENABLED", "SWAP_SWING_ZIP", "SWAP_L1_L2", "SWAP_DPAD_ANALOG",
    "INVERT_GLIDER_CONTROLS", "PARANOID_PATH_CHECK", "BONUS_LEVELS_AVAILABLE"};
// A flag missing from this list is expected to be off. The order is free here because
// on_by_default() searches by name, whereas the full tables are compared index by index.
const char* const flags_on_by_default[] = {
    "RUN_FROM_STASHES", "WINDOW_DEFAULT", "GRAVITY", "PAL0_NTSC1", "HALT_ON_ASSERTS", "NO_WARNINGS",
    "NO_ANIM_WARNINGS", "NO_AUDIO_WARNINGS", "PROFILING_ON", "AI_PATH_DEBUG", "LIGHTING", "FAKE_POINT_LIGHTS",
    "ALLOW_ITEM_PICKUP", "NO_MOVIE_BUFFER_WARNING", "LOOKAROUND_RETICLE", "SHOW_DEBUG_TEXT", "CAMERA_AUTO_CORRECT",
    "CLASSIC_CONTROLS", "DEMO_LOOP_ENABLED"};
struct int_default {
  const char* name;
  int32_t value;
};
// Rows stand in the order of startup_tables::int_names, since expect_defaults() compares row i
// with option i. A new option needs its row at the same place and a higher count in that function.
const int_default all_ints[] = {
    {"DIFFICULTY", 2},   {"EMULATE_PLAYTHROUGH", 0}, {"CAMERA_STATE", 0}, {"FOG_RED", 255},     {"FOG_GREEN", 255},
    {"FOG_BLUE", 255},   {"FOG_DISTANCE", 255},      {"BIT_DEPTH", 16},   {"MONKEY_MODE", 0},   {"RANDOM_SEED", 0},
    {"FORCE_WIN", 0},    {"DEMO_TIMEOUT", 30},       {"FRAME_LOCK", 0},   {"RECORD_DEMO", -1},  {"PLAYBACK_DEMO", -1},
    {"LANGUAGE", 0},     {"SOAK_SMOKE", 0}};
struct string_default {
  const char* name;
  const char* value;
};
const string_default all_strings[] = {
    {"SOUND_LIST", "zelvy.snd"},     {"SCENE_NAME", "M0menu\\menu"},          {"STASH_NAME", "bonus\\menu"},
    {"HERO_NAME", ""},               {"GAME_TITLE", "Zelvan"},                {"GAME_LONG_TITLE", "Zelvan"},
    {"SAVE_GAME_DESC", "Zelvan saved game"}, {"VIDEO_MODE", "640x480"},      {"GFX_DEVICE", "display"},
    {"CONSOLE_EXEC", ""}};

bool on_by_default(const std::string& name) {
  for (const char* f : flags_on_by_default) {
    if (name == f) return true;
  }
  return false;
}

// Compares names as well as values, so an option moved in the enum but not in its name table is
// caught. The ASSERT lines leave only this function when they fail; the calling test carries on.
void expect_defaults(const startup_options& o) {
  // The counts are checked before the loops because the loops run to the enum's count and would
  // index past the expected tables if options had been added.
  ASSERT_EQ(startup_flag::count, 99);
  for (int i = 0; i < startup_flag::count; ++i) {
    EXPECT_STREQ(startup_tables::flag_names[i], all_flags[i]);
    EXPECT_EQ(o.flags[i], on_by_default(all_flags[i])) << all_flags[i];
  }
  ASSERT_EQ(startup_int::count, 17);
  for (int i = 0; i < startup_int::count; ++i) {
    EXPECT_STREQ(startup_tables::int_names[i], all_ints[i].name);
    EXPECT_EQ(o.ints[i], all_ints[i].value) << all_ints[i].name;
  }
  ASSERT_EQ(startup_string::count, 10);
  for (int i = 0; i < startup_string::count; ++i) {
    EXPECT_STREQ(startup_tables::string_names[i], all_strings[i].name);
    EXPECT_STREQ(o.strings[i].c_str(), all_strings[i].value) << all_strings[i].name;
  }
}

TEST_F(StartupOptions, every_option_has_its_built_in_default) {
  expect_defaults(startup_options(startup_options::defaults_only{}));
}

TEST_F(StartupOptions, an_empty_file_keeps_every_default_and_says_so) {
  // The capture has to be in place before the options are built, because the constructor itself
  // reads the file and reports on it.
  test_support::report_capture reports;
  startup_options o("ini\\empty.ini");
  expect_defaults(o);
  // The parser met nothing mangled, so the print hook stays silent; the remark about an empty file
  // goes to the debug output alone.
  EXPECT_TRUE(notes.empty());
  EXPECT_NE(reports.debug_output.find("ini\\empty.ini holds no options: every default is kept"), std::string::npos)
      << reports.debug_output;
}

TEST_F(StartupOptions, the_sample_file_sets_what_it_names) {
  test_support::report_capture reports;
  startup_options o("ini\\sample.ini");  // CR LF line ends, a comment line first
  EXPECT_EQ(reports.debug_output, "") << "a good file warns of nothing";
  EXPECT_FALSE(o.flags[startup_flag::RUN_FROM_STASHES]);
  EXPECT_TRUE(o.flags[startup_flag::SMOKE_TEST]);
  // 0 is also the built-in default, so it is FRAME_LOCK, 0 by default and 60 here, that shows the
  // integers were read.
  EXPECT_EQ(o.ints[startup_int::SOAK_SMOKE], 0);
  EXPECT_EQ(o.ints[startup_int::FRAME_LOCK], 60);
  EXPECT_STREQ(o.strings[startup_string::SCENE_NAME].c_str(), "M1city\\city_a");
  EXPECT_TRUE(notes.empty());
}

TEST_F(StartupOptions, groups_keys_and_values_follow_the_file_rules) {
  startup_options o("ini\\groups.ini");
  struct flag_case {
    int flag;
    bool value;
    const char* why;
  };
  // Each expected value is the opposite of the built-in default, so a line that was ignored cannot
  // pass. GRAVITY and LIGHTING are on by default: a word that is not a number counts as 0 and
  // switches them off instead of leaving them alone.
  const flag_case flags[] = {
      {startup_flag::RUN_FROM_STASHES, false, "lower-case key under [FLAGS]"},
      {startup_flag::SHOW_FPS, true, "mixed-case key; the same key under [Ints] is not a flag"},
      {startup_flag::GRAVITY, false, "yes is not a number"},
      {startup_flag::LIGHTING, false, "TRUE is not a number"},
      {startup_flag::NO_SOUND, true, "2 is not 0; the key under an unknown group is dropped"},
  };
  for (const auto& c : flags) EXPECT_EQ(o.flags[c.flag], c.value) << c.why;
  // FRAME_LOCK keeps its default of 0 because a key is looked up only among the options of its own
  // group.
  EXPECT_EQ(o.ints[startup_int::FRAME_LOCK], 0) << "FRAME_LOCK is not a flag name";
  EXPECT_EQ(o.ints[startup_int::DIFFICULTY], 3);
  EXPECT_EQ(o.ints[startup_int::FOG_RED], -12);
  EXPECT_EQ(o.ints[startup_int::BIT_DEPTH], 32) << "atoi stops at the first non-digit";
  EXPECT_STREQ(o.strings[startup_string::SCENE_NAME].c_str(), "M1city\\city_a ; x") << "';' inside a value";
  EXPECT_STREQ(o.strings[startup_string::GAME_TITLE].c_str(), "Zelvan: Night Run");
  EXPECT_STREQ(o.strings[startup_string::VIDEO_MODE].c_str(), "800x600") << "value on the next line";
  EXPECT_STREQ(o.strings[startup_string::SOUND_LIST].c_str(), "zelvy.snd") << "key under an unknown group";
  EXPECT_STREQ(o.strings[startup_string::GFX_DEVICE].c_str(), "two") << "a value ends at a further '='";
  // "= parts" then reads as a stray "=" and a key without a value.
  EXPECT_EQ(notes, (std::vector<std::string>{
                       "Mangled INI file, expected a key value, but found '=', trying to salvage things...",
                       "Mangled INI file, expected '=' but found '', trying to salvage things..."}));
}

// A token found where '=' was expected is not thrown away but becomes the next key. That is why
// DEMO_TIMEOUT, which follows the broken FOG_RED line, still gets its 7, and FOG_BLUE its 9.
TEST_F(StartupOptions, a_key_without_equals_is_noted_and_the_next_token_read_as_a_key) {
  test_support::report_capture reports;
  startup_options o("ini\\mangled.ini");
  EXPECT_NE(reports.debug_output.find("ini\\mangled.ini: 3 lines cannot be read, the defaults stay: "
                                      "line 2, no '=' after 'FOG_RED 5'; line 4, '=' without a key; "
                                      "line 4, no '=' after '4'"),
            std::string::npos)
      << reports.debug_output;
  EXPECT_EQ(o.ints[startup_int::FOG_RED], 255) << "FOG_RED 5 is one key with no value";
  EXPECT_EQ(o.ints[startup_int::DEMO_TIMEOUT], 7);
  EXPECT_EQ(o.ints[startup_int::FOG_BLUE], 9);
  EXPECT_EQ(notes, (std::vector<std::string>{
                       "Mangled INI file, expected '=' but found 'DEMO_TIMEOUT', trying to salvage things...",
                       "Mangled INI file, expected a key value, but found '=', trying to salvage things...",
                       "Mangled INI file, expected '=' but found 'FOG_BLUE', trying to salvage things..."}));
}

TEST_F(StartupOptions, texts_in_memory_parse_the_same_way) {
  struct text_case {
    const char* text;
    int32_t difficulty;
    const char* why;
  };
  // DIFFICULTY is 2 by default, so an expected 2 means that the text left it untouched. In the
  // last row 99999999999 does not fit an int32_t and ends at 2147483647.
  const text_case cases[] = {
      {"[ints]\nDIFFICULTY = 4", 4, "no final line end"},
      {"[ints]\nDIFFICULTY =", 2, "the '=' ends the file: the default stays"},
      {"[ints]\n\n\n   DIFFICULTY\t=\t5   \n", 5, "white space around key and value"},
      {"[ints]\n; comment\nDIFFICULTY = 6 ; seven\n", 6, "a comment line; ';' inside a value"},
      {"[ints] ; note\nDIFFICULTY = 6\n", 2, "text after a group name makes another group"},
      {"[INTS]\r\ndifficulty = 8\r\n", 8, "group and key in any case, CR LF"},
      {"DIFFICULTY = 7\n[ints]\n", 2, "a key before any group is dropped"},
      {"[ints]\nDIFFICULTY = 99999999999\n", INT32_MAX, "a value too large saturates"},
  };
  for (const auto& c : cases) {
    // A new object for each row, otherwise a value set by an earlier row could pass for the
    // default or for this row's result.
    startup_options o(startup_options::defaults_only{});
    ini_parser("text").parse_text(o, c.text);
    EXPECT_EQ(o.ints[startup_int::DIFFICULTY], c.difficulty) << c.why;
  }
}

TEST_F(StartupOptions, a_missing_file_is_fatal) {
  // The expected message is a pattern, in which dots and backslashes have a meaning of their own,
  // so literal() is applied to the whole text.
  ZV_EXPECT_FATAL(startup_options("ini\\not_there.ini"), literal("Error.  Could not open ini file ini\\not_there.ini"));
}

TEST_F(StartupOptions, game_ini_is_read_from_the_working_folder_in_any_case) {
  testing_support::temp_folder dir;
  dir.write("Game.Ini", "[strings]\nHERO_NAME = quillo\n");
  // SetUp pointed the data folder at the fixtures; unless it is replaced, the lookup would go
  // there and not to the working folder.
  set_data_folder(pooled_string(""));
  // Declared after dir, so it is destroyed first, before the folder it refers to.
  testing_support::working_folder in(dir.path());
  startup_options o;
  EXPECT_STREQ(o.strings[startup_string::HERO_NAME].c_str(), "quillo");
  // Constructing any options object makes it the current instance, even one on the stack.
  EXPECT_EQ(startup_options::instance, &o);
}

TEST_F(StartupOptions, a_path_that_leaves_the_data_folder_is_fatal) {
  ZV_EXPECT_FATAL(startup_options("ini\\escape.ini"), "escape\\.ini");
  // One value for each refused form: a step to the parent folder, a forward slash, and a drive
  // letter. The name given to ini_parser is the one the fatal message must show.
  for (const char* text : {"[strings]\nSTASH_NAME = ..\\etc\\menu\n", "[strings]\nSOUND_LIST = a/b.snd\n",
                           "[strings]\nHERO_NAME = C:\\hero\n"}) {
    startup_options o(startup_options::defaults_only{});
    ZV_EXPECT_FATAL(ini_parser("GAME.INI").parse_text(o, text), "GAME\\.INI") << text;
  }
  // GAME_TITLE is plain text and not a path, so the same "../" that is fatal in STASH_NAME is kept
  // as written.
  startup_options o(startup_options::defaults_only{});
  ini_parser("GAME.INI").parse_text(o, "[strings]\nGAME_TITLE = ../not a path\n");
  EXPECT_STREQ(o.strings[startup_string::GAME_TITLE].c_str(), "../not a path");
  // A leading "\" names no folder behind the data folder: accepted, and kept as written.
  ini_parser("GAME.INI").parse_text(o, "[strings]\nSTASH_NAME = \\bonus\\menu\n");
  EXPECT_STREQ(o.strings[startup_string::STASH_NAME].c_str(), "\\bonus\\menu");
}

TEST_F(StartupOptions, flags_are_found_by_name_in_any_case) {
  startup_options o("ini\\groups.ini");
  EXPECT_FALSE(o.get_flag("run_from_stashes"));
  EXPECT_TRUE(o.get_flag("Show_FPS"));
  EXPECT_TRUE(o.get_flag("ALLOW_ITEM_PICKUP"));
  // FRAME_LOCK exists, but as an integer. An unknown flag name is fatal rather than false, so a
  // misspelt name in a caller shows up at once.
  ZV_EXPECT_FATAL(o.get_flag("FRAME_LOCK"), "Nonexistent option flag");
}

TEST_F(StartupOptions, the_instance_is_the_latest_and_destroy_instance_ends_it) {
  // Made with new and not deleted here, because destroy_instance() is what ends the object;
  // afterwards instance must be null and not dangling.
  auto* o = new startup_options(startup_options::defaults_only{});
  EXPECT_EQ(startup_options::instance, o);
  startup_options::destroy_instance();
  EXPECT_EQ(startup_options::instance, nullptr);
}

TEST_F(StartupOptions, the_file_manager_takes_its_two_modes_from_the_flags) {
  startup_options o(startup_options::defaults_only{});
  file_manager_modes modes = file_modes(o);
  EXPECT_TRUE(modes.run_from_stashes);
  EXPECT_FALSE(modes.build_stashes);
  // Turns both flags over. As they always differ from each other here, a file_modes() that mixed
  // up the two would fail. Parsing into an existing object changes just the options that the text
  // names.
  ini_parser("text").parse_text(o, "[flags]\nRUN_FROM_STASHES = 0\nBUILD_STASHES = 1\n");
  file_manager files(file_modes(o));
  EXPECT_FALSE(files.package_mode());
  EXPECT_TRUE(files.catalog_mode());
}

// "GAME.INI" of a scratch working folder, as the program reads it at start-up.
class StartupOptionsFile : public StartupOptions {
protected:
  void SetUp() override {
    // The base SetUp installs the print hook but also selects the fixture folder, so the data
    // folder has to be set after it, not before.
    StartupOptions::SetUp();
    set_data_folder(pooled_string(""));
  }
  temp_folder dir;
  // Members are built in the order of declaration, and this one needs dir.path(), so dir must stay
  // above it. Both exist before SetUp runs.
  testing_support::working_folder in{dir.path()};
};

// Empty, cut and garbled files: every option keeps its default, and one warning names the file
// and what could not be read.
TEST_F(StartupOptionsFile, a_bad_file_keeps_the_defaults_and_warns_naming_it) {
  struct bad_file {
    const char* fault;
    std::string text;
    std::string warning;
  };
  // Each warning is searched for as a part of the output, so a row may give only the beginning or
  // the end of it; the garbled bytes cause three complaints and the row names the first. The key
  // of 250 letters stays under the 255 limit, which would be fatal, and is quoted cut to 80.
  const bad_file files[] = {
      {"empty", "", "GAME.INI holds no options: every default is kept"},
      {"only blanks and comments", "\r\n  \n; nothing\n", "GAME.INI holds no options: every default is kept"},
      {"cut in a group line", "[fla",
       "GAME.INI: 1 line cannot be read, the defaults stay: line 1, group '[fla' does not end in ']'"},
      {"cut in a key", "[flags]\nRUN_FROM_STA",
       "GAME.INI: 1 line cannot be read, the defaults stay: line 2, no '=' after 'RUN_FROM_STA'"},
      {"cut after the '='", "[flags]\r\nRUN_FROM_STASHES =",
       "GAME.INI: 1 line cannot be read, the defaults stay: line 2, 'RUN_FROM_STASHES' has no value"},
      {"keys before any group", "RUN_FROM_STASHES = 0\nSHOW_FPS = 1\n",
       "GAME.INI: 2 lines cannot be read, the defaults stay: line 1, 'RUN_FROM_STASHES' is outside any group; "
       "line 2, 'SHOW_FPS' is outside any group"},
      {"':' for '='", "[flags]\nRUN_FROM_STASHES: 0\n",
       "GAME.INI: 1 line cannot be read, the defaults stay: line 2, no '=' after 'RUN_FROM_STASHES: 0'"},
      {"garbled bytes", "\x89PNG\r\n\x1a\n\x01\x02=\x03\n",
       "GAME.INI: 3 lines cannot be read, the defaults stay: line 1, no '=' after '\x89PNG'"},
      {"a long key without '='", "[ints]\n" + std::string(250, 'K') + "\n",
       "GAME.INI: 1 line cannot be read, the defaults stay: line 2, no '=' after '" + std::string(80, 'K') + "'"},
      {"many bad lines", [] {
         // Ten bad lines in a row: the warning spells out the first eight and sums up the rest as
         // "and 2 more".
         std::string t;
         for (int i = 0; i < 10; ++i) t += "[flags\n";
         return t;
       }(),
       "line 8, group '[flags' does not end in ']'; and 2 more"},
  };
  for (const bad_file& f : files) {
    dir.write("GAME.INI", f.text);
    // A new capture for each file, so that the count of warnings below does not include those of
    // earlier rows.
    test_support::report_capture reports;
    startup_options o;
    expect_defaults(o);
    EXPECT_NE(reports.debug_output.find(f.warning), std::string::npos) << f.fault << ": " << reports.debug_output;
    // The first and the last place of the word agree only if it occurs no more than once.
    EXPECT_EQ(reports.debug_output.find("Warning"), reports.debug_output.rfind("Warning")) << f.fault << ": one warning";
  }
}

TEST_F(StartupOptionsFile, a_byte_order_mark_before_the_first_group_is_skipped) {
  dir.write("GAME.INI", "\xEF\xBB\xBF[flags]\nRUN_FROM_STASHES = 0\n");
  startup_options o;
  // The flag is on by default, so false shows that the group line was recognised behind the three
  // mark bytes; otherwise the key would have been outside any group and dropped.
  EXPECT_FALSE(o.flags[startup_flag::RUN_FROM_STASHES]);
  EXPECT_TRUE(notes.empty());
}

TEST_F(StartupOptionsFile, a_value_over_255_characters_is_fatal_and_names_the_file) {
  // Cut to 255, "..\..\x" behind 248 harmless characters would reach the path check cut as well.
  const std::string value = std::string(248, 'a') + "\\..\\..\\x";
  // 248 letters and the 8 characters behind them make 256, one more than the limit.
  dir.write("GAME.INI", "[strings]\nSTASH_NAME = " + value + "\n");
  ZV_EXPECT_FATAL(startup_options(), "GAME\\.INI: a key or value longer than 255 characters on line 2");
  // The limit holds for keys too, even though an unknown key would otherwise just be dropped.
  dir.write("GAME.INI", "[ints]\n" + std::string(300, 'K') + " = 1\n");
  ZV_EXPECT_FATAL(startup_options(), "GAME\\.INI: a key or value longer than 255 characters on line 2");
  // Exactly 255 characters is the longest value accepted, and it must arrive uncut.
  dir.write("GAME.INI", "[strings]\nHERO_NAME = " + std::string(255, 'h') + "\n");
  startup_options o;
  EXPECT_EQ(o.strings[startup_string::HERO_NAME].length(), 255);
}

TEST_F(StartupOptionsFile, a_zero_byte_is_fatal_not_the_end_of_the_file) {
  // The length of 44 is given because a string built from the bare literal would stop at the zero
  // byte, after 20 characters. It has to be counted again whenever the text changes.
  dir.write("GAME.INI", std::string("[flags]\nSHOW_FPS = 1\0\n[ints]\nDIFFICULTY = 4\n", 44));
  ZV_EXPECT_FATAL(startup_options(), "GAME\\.INI: zero byte on line 2");
}

TEST_F(StartupOptionsFile, a_file_over_2_gb_is_fatal_not_all_defaults) {
  dir.write("GAME.INI", "");
  // truncate() extends the file to 3221225472 bytes without writing them. That is beyond the
  // int32_t maximum of 2147483647; narrowed to 32 bits it would turn into -1073741824 and could
  // pass for an empty file.
  ASSERT_EQ(::truncate((dir.path() + "/GAME.INI").c_str(), int64_t{3} << 30), 0);
  ZV_EXPECT_FATAL(startup_options(), "File GAME\\.INI is too large: 3221225472 bytes");
}

TEST_F(StartupOptionsFile, a_fifo_is_no_options_file_and_does_not_block) {
  // Opening a FIFO for reading normally waits for a writer, and none ever comes here, so a plain
  // open would hang the test. The expected outcome is the same message as for a missing file.
  ASSERT_EQ(::mkfifo((dir.path() + "/GAME.INI").c_str(), 0600), 0);
  ZV_EXPECT_FATAL(startup_options(), literal("Error.  Could not open ini file GAME.INI"));
}

TEST(TextLog, creates_its_file_empty_and_appends_lines) {
  testing_support::temp_folder dir;
  set_data_folder(pooled_string(dir.engine().c_str()));
  // Old contents are put there first, so that the empty file read below proves the log cleared it
  // on opening.
  dir.write("run_pc.txt", "old contents");
  {
    // The inner block ends both logs before the data folder is reset. "_pc.txt" is appended to
    // whatever name is given.
    text_log log("run");
    EXPECT_STREQ(log.get_name().c_str(), "run_pc.txt");
    EXPECT_EQ(dir.read("run_pc.txt"), "");
    log.write_line("first");
    log.printf("%s %d", "second", 2);
    // Read while the log is still open, so each line must have reached the file by the time its
    // call returns. The log adds the CR LF itself, for write_line() and printf() alike.
    EXPECT_EQ(dir.read("run_pc.txt"), "first\r\nsecond 2\r\n");
    text_log untitled;
    EXPECT_STREQ(untitled.get_name().c_str(), "untitled.log_pc.txt");
    EXPECT_TRUE(dir.exists("untitled.log_pc.txt"));
  }
  set_data_folder(pooled_string(""));
}

}  // namespace
}  // namespace zv
