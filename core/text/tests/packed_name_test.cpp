/*
 * Checks the packed layout bit by bit, then the behaviour built on it: case folding, order, the
 * length limit, appending and unpacking. The expected words are put together here from code
 * numbers, so a change to the code table or the shifts shows up even if packing and unpacking
 * still agree with each other. Tests of fatal input hold a report_capture, which turns the fatal
 * error into an exception they can expect.
 */
#include "core/text/packed_name.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "core/base/pooled_string.h"
#include "core/testing/report_capture.h"

namespace zv {
namespace {

using test_support::report_capture;

// The same layout as in the packer, written out separately: slot 0 shifts by 58, slot 9 by 4.
constexpr uint64_t code_at(uint64_t code, int slot) { return code << (58 - 6 * slot); }

TEST(PackedName, six_bit_codes_and_a_count_per_word) {
  struct row {
    const char* text;
    uint64_t w0, w1, w2, w3;
  } rows[] = {
      {"", 0, 0, 0, 0},
      {"a", code_at(16, 0) | 1, 0, 0, 0},
      {"A", code_at(16, 0) | 1, 0, 0, 0},
      {"1z", code_at(1, 0) | code_at(41, 1) | 2, 0, 0, 0},
      {"0 _", code_at(10, 0) | code_at(11, 1) | code_at(12, 2) | 3, 0, 0, 0},
      {"\\;.?", code_at(63, 0) | code_at(62, 1) | code_at(60, 2) | code_at(59, 3) | 4, 0, 0, 0},
      {"ABCDEFGHIJ", 0, 0, 0, 0},  // filled below: count 10, nothing after
      {"ABCDEFGHIJK", 0, code_at(26, 0) | 1, 0, 0},
  };
  // The value 10 is the count in the low four bits. The loop then adds codes 16 to 25, for A to J,
  // above it.
  uint64_t ten = 10;
  for (int i = 0; i < 10; ++i) ten |= code_at(16 + static_cast<uint64_t>(i), i);
  rows[6].w0 = ten;
  // The eleventh character, K, starts the second word, so the first word is the same as for ten
  // characters.
  rows[7].w0 = ten;
  for (const row& r : rows) {
    const packed_name n(r.text);
    EXPECT_EQ(n.words[0], r.w0) << r.text;
    EXPECT_EQ(n.words[1], r.w1) << r.text;
    EXPECT_EQ(n.words[2], r.w2) << r.text;
    EXPECT_EQ(n.words[3], r.w3) << r.text;
  }
}

TEST(PackedName, case_folds_and_compares_as_four_words) {
  EXPECT_EQ(packed_name("Hero_Run:Left"), packed_name("HERO_RUN:left"));
  EXPECT_NE(packed_name("HERO_RUN"), packed_name("HERO_RUN2"));
  // Names equal in their first word differ in a later one.
  EXPECT_NE(packed_name("ABCDEFGHIJ_ONE_X"), packed_name("ABCDEFGHIJ_ONE_Y"));
  EXPECT_TRUE(packed_name("SOUND_GROUP").equals_string(pooled_string("sound_group")));
  EXPECT_EQ(packed_name::from_string(pooled_string("k")), packed_name("K"));
  packed_name assigned;
  assigned.assign_string(pooled_string("levels\\m1"));
  EXPECT_EQ(assigned, packed_name("LEVELS\\M1"));
  EXPECT_EQ(packed_name::packed_name_empty(), packed_name(""));
  EXPECT_EQ(packed_name::null_name, packed_name("__________"));
}

// The order is that of the code table, not ASCII. The digit 1 has code 1 but 0 has code 10, so A1
// comes before A0, and Z (41) comes before the opening parenthesis (42). A shorter name comes
// first because its next slot is zero.
TEST(PackedName, orders_word_by_word_in_code_order) {
  struct row {
    const char* a;
    const char* b;
    bool less;
  } rows[] = {
      {"A1", "A0", true},  {"A0", "A1", false}, {"AB", "ABC", true},     {"ABC", "AB", false},
      {"Z", "(", true},    {"abc", "ABC", false}, {"ABCDEFGHIJA", "ABCDEFGHIJB", true},
      {"", "A", true},
  };
  for (const row& r : rows) EXPECT_EQ(packed_name_less(packed_name(r.a), packed_name(r.b)), r.less) << r.a << " " << r.b;
}

TEST(PackedName, unpackable_character_is_fatal) {
  report_capture capture;
  // The last entry has bytes above 127, which are negative where char is signed and would index
  // outside the table without the cast.
  const char* bad[] = {"na@me", "a^b", "x{y", "tab\there", "\xe9t\xe9"};
  for (const char* text : bad) {
    EXPECT_THROW(packed_name n(text), fatal_trap) << text;
  }
  EXPECT_THROW(packed_name n("na@me"), fatal_trap);
  // The capture holds the reports of every failed name so far, so the search from the end picks
  // the latest one.
  EXPECT_EQ(capture.debug_output.substr(capture.debug_output.rfind("Character")), "Character cannot be packed: @ (na@me)\n");
}

TEST(PackedName, keeps_forty_characters_and_notes_the_rest) {
  const std::string forty(40, 'Q');
  const std::string long_text = forty + "EXTRA";
  ::testing::internal::CaptureStdout();
  // The text has 40 + 5 characters, so the note gives 45, the full length and not the stored one.
  const packed_name n(long_text.c_str());
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "String is too long (45) '" + long_text + "'\n");
  EXPECT_EQ(n, packed_name(forty.c_str()));
  EXPECT_EQ(n.length(), 40);
  // The fourth word is full, so its count is 10.
  EXPECT_EQ(n.words[3] & 0xf, 10u);
}

TEST(PackedName, append_stays_within_forty_characters) {
  const std::string t39(39, 'W');
  packed_name n(t39.c_str());
  // 39 + 2 is 41, so nothing is added, not even the one character that would still fit.
  EXPECT_FALSE(n.append("XY"));
  EXPECT_EQ(n, packed_name(t39.c_str()));
  EXPECT_TRUE(n.append("X"));
  EXPECT_EQ(n, packed_name((t39 + "X").c_str()));
  EXPECT_TRUE(n.append(""));
  EXPECT_EQ(n.length(), 40);

  // Nine characters leave one free slot: J fills it, and K, L and M go to the second word.
  packed_name across("ABCDEFGHI");
  EXPECT_TRUE(across.append("JKLM"));
  EXPECT_EQ(across, packed_name("ABCDEFGHIJKLM"));
  packed_name from_empty;
  EXPECT_TRUE(from_empty.append("item_"));
  EXPECT_TRUE(from_empty.append("gun"));
  EXPECT_EQ(from_empty, packed_name("ITEM_GUN"));

  report_capture capture;
  packed_name kept("KEEP");
  // The two good characters come before the bad one, so a partial append would show in the next
  // check.
  EXPECT_THROW(kept.append("ok@"), fatal_trap);
  EXPECT_EQ(kept, packed_name("KEEP"));
}

TEST(PackedName, unpacks_upper_case_into_twelve_rotating_buffers) {
  const packed_name n("levels\\m1\\scene_01.scn");
  EXPECT_STREQ(n.c_str(), "LEVELS\\M1\\SCENE_01.SCN");
  const std::string every = "1234567890 _:\"'ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  // The full text has 41 characters, so the cut drops only the Z and the name stays within the
  // limit.
  EXPECT_STREQ(packed_name(every.substr(0, 40).c_str()).c_str(), every.substr(0, 40).c_str());
  EXPECT_STREQ(packed_name("()[]<>=+-*/%&|!#$?.,;\\").c_str(), "()[]<>=+-*/%&|!#$?.,;\\");
  EXPECT_STREQ(packed_name().c_str(), "");

  const char* first = packed_name("FIRST").c_str();
  // The first call and these eleven use all twelve buffers, so the thirteenth call gets the first
  // buffer again and overwrites its text.
  for (int i = 0; i < 11; ++i) EXPECT_NE(packed_name("OTHER").c_str(), first);
  const char* thirteenth = packed_name("THIRTEENTH").c_str();
  EXPECT_EQ(thirteenth, first);
  EXPECT_STREQ(first, "THIRTEENTH");
}

// The twelve rotating texts are the main thread's; debug builds check it.
TEST(PackedNameDeathTest, unpacking_off_the_main_thread_is_fatal_in_debug_builds) {
#if defined(NDEBUG)
  GTEST_SKIP() << "a debug check";
#endif
  // Being static, the name can be used in the thread's lambda without a capture.
  static const packed_name name("door");
  // The statement runs in a child process, so the exit from the second thread does not end the
  // test program.
  EXPECT_EXIT(
      {
        std::thread t([] { (void)name.c_str(); });
        t.join();
      },
      ::testing::ExitedWithCode(255), "^packed_name::c_str used off the main thread\n");
}

}  // namespace
}  // namespace zv
