/*
 * Tests the localizer's text table and the file-name helpers for languages and tips. The fixture
 * loads a table file from the tests' data folder, while the other tests write a temporary file or
 * pass text straight to load_text(). The data folder is shared by the whole process, so tests that
 * set it put it back to empty when they end. Most checks go through resolved() and value_of(),
 * which turn table lookups into plain strings.
 */
#include "core/config/localizer.h"

#include <gtest/gtest.h>

#include <string>

#include "core/files/os_file.h"
#include "core/testing/temp_folder.h"

namespace zv {
namespace {

// Returns a std::string because out dies with the call. Pass ok to see the result of resolve() as
// well as the text.
std::string resolved(const localizer& table, const char* text, bool* ok = nullptr) {
  pooled_string out;
  bool result = table.resolve(pooled_string(text), out);
  if (ok) *ok = result;
  return out.c_str();
}

std::string value_of(const localizer& table, const char* key) {
  auto found = table.table().find(pooled_string(key));
  return found == table.table().end() ? "<none>" : found->second.c_str();
}

// The table of the fixture "locales\english.lng" under the tests' data folder.
class LocalizerFile : public ::testing::Test {
protected:
  // The folder must be set before load(), which looks for the table under it. ASSERT stops a test
  // here if loading fails, so its body does not run on an unloaded table.
  void SetUp() override {
    set_data_folder(pooled_string(ZV_TEST_DATA "\\"));
    ASSERT_TRUE(table.load());
  }
  void TearDown() override { set_data_folder(pooled_string("")); }
  localizer table;
};

TEST_F(LocalizerFile, entries_are_key_equals_quoted_value) {
  struct entry_case {
    const char* key;
    const char* value;
    const char* why;
  };
  // The values are C++ literals: the QUOTE row expects the backslashes to remain in the stored
  // value, as in say \"hi\".
  const entry_case cases[] = {
      {"TITLE", "Main menu", "the first definition wins"},
      {"QUOTE", "say \\\"hi\\\"", "backslash-quote pairs stay whole"},
      {"KEY", "no space before the equals sign", "the key keeps its last character"},
      {"PADDED", "padded key", "white space trimmed; the rest of the line ignored"},
      {"LONG", "first line\nsecond line", "a value over two lines"},
      {"EMPTY", "", "an empty value"},
      {"lower", "keys keep their case", "lower-case key"},
  };
  for (const auto& c : cases) EXPECT_EQ(value_of(table, c.key), c.value) << c.why;
  // Guards the KEY row from the other side: with no space before '=', trimming one character too
  // many would store "KE".
  EXPECT_EQ(value_of(table, "KE"), "<none>");
  EXPECT_EQ(table.table().size(), std::size(cases)) << "the line without '=' adds nothing";
}

TEST_F(LocalizerFile, dollar_texts_resolve_through_the_table) {
  struct resolve_case {
    const char* text;
    const char* out;
    bool found;
  };
  // A text without a dollar sign passes through as found, "$$" gives one plain dollar sign, and an
  // unknown key returns the text unchanged with false. Lookup respects case, so "$title" misses
  // "TITLE".
  const resolve_case cases[] = {
      {"$TITLE", "Main menu", true},     {"$title", "$title", false}, {"TITLE", "TITLE", true},
      {"$$5 bonus", "$5 bonus", true},   {"", "", true},              {"$", "$", false},
      {"$LONG", "first line\nsecond line", true},
  };
  for (const auto& c : cases) {
    // Starts as the opposite of the expected answer, so a result that was not written would fail
    // the check.
    bool ok = !c.found;
    EXPECT_EQ(resolved(table, c.text, &ok), c.out) << c.text;
    EXPECT_EQ(ok, c.found) << c.text;
  }
}

TEST(Localizer, a_missing_table_is_empty_and_every_text_resolves_to_itself) {
  testing_support::temp_folder dir;
  set_data_folder(pooled_string(dir.engine().c_str()));
  localizer table;
  // A missing file still counts as a successful load. Against this empty table "$TITLE" resolves
  // to itself with true, whereas an unknown key in the filled table of the fixture gives false.
  EXPECT_TRUE(table.load());
  EXPECT_TRUE(table.table().empty());
  bool ok = false;
  EXPECT_EQ(resolved(table, "$TITLE", &ok), "$TITLE");
  EXPECT_TRUE(ok);
  set_data_folder(pooled_string(""));
}

TEST(Localizer, loading_again_replaces_the_table) {
  localizer table;
  // The second argument is the text's length in bytes: two entries of 7 and a line feed make 15.
  table.load_text("A = \"1\"\nB = \"2\"", 15);
  EXPECT_EQ(table.table().size(), 2u);
  table.load_text("C = \"3\"", 7);
  EXPECT_EQ(table.table().size(), 1u);
  EXPECT_EQ(value_of(table, "C"), "3");
  EXPECT_EQ(localizer::instance, &table);
}

TEST(Localizer, odd_tables_stay_inside_their_text) {
  struct odd_case {
    std::string text;
    const char* key;
    const char* value;
  };
  // An unclosed quote ends with the text, and a value without quotes is stored empty. The last row
  // needs the explicit length 9, since a std::string made from the literal alone would stop at the
  // zero byte.
  const odd_case cases[] = {
      {"A = \"never closed", "A", "never closed"},
      {"A = no quote at all", "A", ""},
      {"A = \"x\"\r\n\r\nB = \"y\"", "B", "y"},
      {"A= \"x\"", "A", "x"},
      {std::string("A = \"x\0y\"", 9), "A", "x"},
  };
  for (const auto& c : cases) {
    localizer table;
    table.load_text(c.text.data(), static_cast<int32_t>(c.text.size()));
    EXPECT_EQ(value_of(table, c.key), c.value) << c.text;
  }
}

TEST(Localizer, a_text_longer_than_a_string_holds_is_fatal_with_the_table_name) {
  // Marks the limit from below: 1022 characters fit, and the cases that follow use 1023, once as a
  // value and once as a key.
  const std::string fits = "A = \"" + std::string(1022, 'v') + "\"";
  localizer table;
  table.load_text(fits.data(), static_cast<int32_t>(fits.size()));
  EXPECT_EQ(value_of(table, "A").size(), 1022u);
  struct long_case {
    std::string text;
    char filler;  // what the report shows of the text
  };
  const long_case cases[] = {{"A = \"" + std::string(1023, 'v') + "\"", 'v'},
                             {std::string(1023, 'k') + " = \"x\"", 'k'}};
  for (const auto& c : cases) {
    // The text comes from memory, yet the report is expected to name the table file. The
    // backslashes are doubled once for C++ and once for the regular expression, and 30 filler
    // characters must follow the message.
    ZV_EXPECT_FATAL(table.load_text(c.text.data(), static_cast<int32_t>(c.text.size())),
                    "locales\\\\english\\.lng: string too long for buffer: " + std::string(30, c.filler));
  }
}

TEST(Localizer, the_table_file_may_start_with_a_byte_order_mark) {
  testing_support::temp_folder dir;
  dir.write("locales/english.lng", "\xEF\xBB\xBFTITLE = \"Main menu\"\n");
  set_data_folder(pooled_string((dir.path() + "/").c_str()));
  localizer table;
  table.load();
  EXPECT_EQ(value_of(table, "TITLE"), "Main menu");
  set_data_folder(pooled_string(""));
}

TEST(LocalizerDeathTest, a_zero_byte_in_the_table_file_is_fatal) {
  testing_support::temp_folder dir;
  dir.write("locales/english.lng", std::string("A = \"x\"\nB = \"y\0z\"\n", 18));
  set_data_folder(pooled_string((dir.path() + "/").c_str()));
  localizer table;
  ZV_EXPECT_FATAL(table.load(), "locales\\\\english\\.lng: zero byte on line 2");
  set_data_folder(pooled_string(""));
}

TEST(Language, conventions_of_file_names) {
  struct code_case {
    int32_t language;
    const char* with_code;
    const char* file;
  };
  // Language 0 keeps the ending ".txt" and the others use their three-letter code. The ".fe" in
  // the middle of "menu.fe.txt" is dropped in every row.
  const code_case cases[] = {{0, "voices_eng", "menu.txt"},
                             {1, "voices_fre", "menu.fre"},
                             {2, "voices_ger", "menu.ger"},
                             {3, "voices_spa", "menu.spa"},
                             {4, "voices_pig", "menu.pig"}};
  for (const auto& c : cases) {
    pooled_string out;
    EXPECT_TRUE(append_language_code(pooled_string("voices"), out, c.language));
    EXPECT_STREQ(out.c_str(), c.with_code);
    EXPECT_TRUE(language_file_name(pooled_string("menu.fe.txt"), out, c.language));
    EXPECT_STREQ(out.c_str(), c.file);
  }
  // Codes just outside 0 to 4 are refused, and the output keeps what it held before.
  pooled_string out("unchanged");
  EXPECT_FALSE(append_language_code(pooled_string("voices"), out, 5));
  EXPECT_FALSE(language_file_name(pooled_string("menu"), out, -1));
  EXPECT_STREQ(out.c_str(), "unchanged");
  EXPECT_EQ(get_language(), 0);
}

TEST(Language, legal_tip_and_training_texts) {
  EXPECT_STREQ(legal_text_name().c_str(), "legalpc.txt");
  struct tip_case {
    const char* name;
    bool training;
    const char* path;
  };
  // The folder of the given name is dropped and the name is cut at its first dot, so
  // "loading.screen.dat" becomes "loading.txt". The training flag adds one folder level.
  const tip_case cases[] = {
      {"levels\\tip3.txt", true, "tips\\english\\training\\tip3.txt"},
      {"levels\\tip3.txt", false, "tips\\english\\tip3.txt"},
      {"tip1", false, "tips\\english\\tip1.txt"},
      {"a\\b\\loading.screen.dat", false, "tips\\english\\loading.txt"},
  };
  for (const auto& c : cases) {
    EXPECT_STREQ(tips_file_path(pooled_string(c.name), c.training).c_str(), c.path) << c.name;
  }
  // The script name comes back unchanged, folders included, unlike the tip paths above.
  EXPECT_STREQ(localized_script_name(pooled_string("levels\\m1\\m1.sx")).c_str(), "levels\\m1\\m1.sx");
}

}  // namespace
}  // namespace zv
