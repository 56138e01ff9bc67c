/*
 * Checks strings whose text lives in reference-counted buffers from pools of small, medium and
 * large buffers. A new text is looked up in an intern table grouped by first character, and a
 * listed live buffer with the same text is shared; otherwise a buffer is taken from the smallest
 * pool that serves the length, or from a larger one when that is empty. An edit of a shared buffer
 * goes to a private copy first, so the other holders keep their text. Many tests compare buffer
 * addresses, reference counts and free counts, because equal text alone would not show whether a
 * buffer was shared, copied or returned.
 */
#include "core/base/pooled_string.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/base/memory.h"
#include "core/base/sanitizer.h"
#include "core/testing/report_capture.h"
#include "core/testing/scoped_install.h"

namespace zv {
namespace {

using test_support::report_capture;

// Holds distinct live strings until every free buffer of `pool` is taken.
void drain(string_pool pool, int length, std::vector<pooled_string>& held) {
  // The serial runs on across calls, because a text that is already held could be shared and take
  // no buffer. The length must be one the pool serves: another length would use up a different
  // pool first.
  static int serial = 0;
  while (string_pool_free_count(pool) > 0) {
    std::string text = "drain" + std::to_string(serial++);
    text.resize(static_cast<size_t>(length), '#');
    held.emplace_back(text.c_str());
  }
}

// Every test starts from an empty intern table, so what a lookup finds depends only on the strings
// of that test; the program's table comes back afterwards.
class PooledString : public ::testing::Test {
  testing_support::scoped_interning fresh_table_;
};

// The first character of texts that no other string of the test begins with.
std::string fresh_group() { return std::string(1, '\x80'); }

TEST_F(PooledString, equal_texts_share_one_buffer) {
  pooled_string a("shared_name_one");
  pooled_string b("shared_name_one");
  EXPECT_EQ(&a.buffer(), &b.buffer());
  EXPECT_EQ(a.buffer().ref_count, 2);
  EXPECT_EQ(a.c_str(), b.c_str());
  {
    pooled_string c(a);
    EXPECT_EQ(a.buffer().ref_count, 3);
  }
  EXPECT_EQ(a.buffer().ref_count, 2);
  pooled_string empty1, empty2;
  EXPECT_EQ(&empty1.buffer(), &empty2.buffer());
  EXPECT_STREQ(empty1.c_str(), "");
}

TEST_F(PooledString, pool_is_chosen_by_length) {
  // A unit is 8 bytes, so the buffers hold 32, 80 and 1024 bytes. The longest text a pool is
  // chosen for is two less than that, 30, 78 and 1022, and the used units count the terminator: 30
  // / 8 + 1 = 4.
  struct row {
    int length;
    string_pool pool;
    int capacity_units;
  } rows[] = {
      {0, string_pool::small, 4},    {5, string_pool::small, 4},    {30, string_pool::small, 4},
      {31, string_pool::medium, 10}, {78, string_pool::medium, 10}, {79, string_pool::large, 128},
      {1022, string_pool::large, 128},
  };
  for (const row& r : rows) {
    std::string text(static_cast<size_t>(r.length), 'p');
    pooled_string s(text.c_str());
    EXPECT_EQ(s.length(), r.length);
    EXPECT_EQ(string_pool_of(s), r.pool) << r.length;
    EXPECT_EQ(s.buffer().capacity_units, r.capacity_units) << r.length;
    EXPECT_EQ(s.buffer().used_units, r.length / 8 + 1) << r.length;
  }
}

// Every way of taking a buffer asks for the pool that the length table names: a text made whole, a
// shared text copied before an edit, a text that outgrows its buffer, a capacity asked for and a
// concatenation too long for the empty text's buffer.
TEST_F(PooledString, every_take_picks_the_pool_that_serves_the_length) {
  const std::string g = fresh_group();
  // Shorter texts are prefixes of longer ones, so a tail taken at offset 30 continues text(30)
  // exactly.
  auto text = [&](int n) { return g + std::string(static_cast<size_t>(n - 1), 't'); };
  struct row {
    const char* path;
    int length;
    string_pool pool;
  } const rows[] = {
      {"made", 30, string_pool::small},         {"made", 31, string_pool::medium},
      {"made", 78, string_pool::medium},        {"made", 79, string_pool::large},
      {"copied", 30, string_pool::small},       {"copied", 31, string_pool::medium},
      {"copied", 79, string_pool::large},       {"grown", 32, string_pool::medium},
      {"grown", 79, string_pool::large},        {"grown", 1022, string_pool::large},
      {"capacity", 32, string_pool::medium},    {"capacity", 80, string_pool::large},
      {"joined", 32, string_pool::medium},      {"joined", 79, string_pool::large},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(std::string(r.path) + " " + std::to_string(r.length));
    const std::string whole = text(r.length);
    pooled_string s;
    if (std::string(r.path) == "made") {
      s = pooled_string(whole.c_str());
    } else if (std::string(r.path) == "copied") {
      // A small buffer holds 31 characters after an append; the copy takes by the length.
      pooled_string kept(text(r.length < 31 ? r.length : 30).c_str());
      // For 31 characters kept stays in its 32-byte buffer; s shares it until to_lower() copies,
      // and that copy goes by the length into a medium buffer.
      if (r.length > 30) kept.append(whole.c_str() + 30);
      s = kept;
      s.to_lower();
    } else if (std::string(r.path) == "grown") {
      s = pooled_string(text(30).c_str());
      s.append(whole.c_str() + 30);
    } else if (std::string(r.path) == "capacity") {
      s = pooled_string(text(5).c_str());
      s.make_unique_capacity(r.length);
    } else {
      s = pooled_string(whole.substr(0, 10).c_str()) + whole.substr(10).c_str();
    }
    EXPECT_EQ(string_pool_of(s), r.pool);
  }
}

TEST_F(PooledString, text_over1022_characters_is_fatal) {
  // 1023 is one over the limit. The same length is reached in other ways below: 1000 + 23 by
  // appending and by joining, and a zero padded to 1023 digits by formatting.
  report_capture capture;
  std::string text(1023, 'x');
  EXPECT_THROW(pooled_string s(text.c_str()), fatal_trap);
  EXPECT_EQ(capture.debug_output, "String [" + text + "] too long. Bad, bad, bad.\n");
  EXPECT_EQ(capture.clipboard.find("Bootable Application: zelvan.exe\r\n\r\nError: \r\nString ["), 0u);

  pooled_string base(std::string(1000, 'y').c_str());
  EXPECT_THROW(base.append(std::string(23, 'z').c_str()), fatal_trap);
  EXPECT_THROW(base + pooled_string(std::string(23, 'z').c_str()), fatal_trap);
  EXPECT_THROW(pooled_string::format("%01023d", 0), fatal_trap);
  // The refused append must leave the string as it was.
  EXPECT_EQ(base.length(), 1000);
}

TEST_F(PooledString, borrows_from_the_next_larger_pool_and_gives_back_to_its_own) {
  std::vector<pooled_string> held;
  held.reserve(24000);
  // With the small pool empty, a five-character text takes a medium buffer. That buffer must
  // return to the medium pool although its text is short, so the release goes by the buffer and
  // not by the length.
  drain(string_pool::small, 12, held);
  const int medium_free = string_pool_free_count(string_pool::medium);
  {
    pooled_string s("five5");
    EXPECT_EQ(string_pool_of(s), string_pool::medium);
    EXPECT_EQ(s.buffer().capacity_units, 10);
    EXPECT_EQ(string_pool_free_count(string_pool::medium), medium_free - 1);
    EXPECT_EQ(string_pool_free_count(string_pool::small), 0);
  }
  EXPECT_EQ(string_pool_free_count(string_pool::medium), medium_free);
  EXPECT_EQ(string_pool_free_count(string_pool::small), 0);

  // The held strings keep the small pool empty as well, so both a 4-character and a 50-character
  // text end up in large buffers.
  drain(string_pool::medium, 40, held);
  const int large_free = string_pool_free_count(string_pool::large);
  {
    pooled_string small_text("tiny");
    pooled_string medium_text(std::string(50, 'm').c_str());
    EXPECT_EQ(string_pool_of(small_text), string_pool::large);
    EXPECT_EQ(string_pool_of(medium_text), string_pool::large);
    EXPECT_EQ(string_pool_free_count(string_pool::large), large_free - 2);
  }
  EXPECT_EQ(string_pool_free_count(string_pool::large), large_free);
  const size_t drained = held.size();
  held.clear();
  EXPECT_GE(string_pool_free_count(string_pool::small) + string_pool_free_count(string_pool::medium),
            static_cast<int>(drained));
}

TEST_F(PooledString, exhausted_large_pool_is_fatal) {
  std::vector<pooled_string> held;
  // There is no larger pool to borrow from, so running out here is fatal; once buffers come back
  // the same text can be made.
  drain(string_pool::large, 200, held);
  report_capture capture;
  std::string text(100, 'L');
  EXPECT_THROW(pooled_string s(text.c_str()), fatal_trap);
  EXPECT_EQ(capture.debug_output, "Out of string buffers, can't fit string:\n[" + text + "]\n");
  held.clear();
  pooled_string after(text.c_str());
  EXPECT_EQ(string_pool_of(after), string_pool::large);
}

TEST_F(PooledString, intern_group_keeps_the_sixteen_latest) {
  const std::string g = fresh_group();
  std::vector<pooled_string> held;
  // The 17th text, group16, takes the table slot of group00, whose buffer lives on in held. A
  // lookup of group00 therefore misses and makes a second buffer, and equality still holds because
  // it compares the text.
  for (int i = 0; i < 17; ++i) held.push_back(pooled_string::format("%sgroup%02d", g.c_str(), i));
  pooled_string oldest((g + "group00").c_str());
  pooled_string latest((g + "group16").c_str());
  EXPECT_NE(&oldest.buffer(), &held[0].buffer());  // pushed out of its group by the 17th
  EXPECT_EQ(&latest.buffer(), &held[16].buffer());
  EXPECT_TRUE(oldest == held[0]);
}

// Texts of one group and one length that differ in a single character, at every position of the
// short lengths and at the word edges of longer ones: a lookup shares only the buffer of the very
// same text.
TEST_F(PooledString, lookup_tells_apart_texts_differing_in_one_character) {
  const std::string g = fresh_group();
  std::vector<std::pair<int, int>> cases;  // length, position of the difference
  for (int n = 2; n <= 40; ++n) {
    // Position 0 is left out because the first character chooses the group, and the pairs have to
    // meet in one group.
    for (int p = 1; p < n; ++p) cases.emplace_back(n, p);
  }
  for (int n : {79, 200, 1022}) {
    // Positions 7 and 8 lie on the two sides of the first 8-byte unit's edge; the last three test
    // the end of the text.
    for (int p : {1, 7, 8, n - 9, n - 8, n - 1}) cases.emplace_back(n, p);
  }
  for (const auto& [n, p] : cases) {
    std::string a = g;
    for (int i = 1; i < n; ++i) a += static_cast<char>('a' + i % 26);
    std::string b = a;
    // Flipping the lowest bit gives a difference of one and cannot make a zero byte: the letters
    // become characters from 0x60 to 0x7b, so b turns into c and a into a backquote.
    b[static_cast<size_t>(p)] = static_cast<char>(b[static_cast<size_t>(p)] ^ 1);
    const pooled_string first(a.c_str());
    const pooled_string other(b.c_str());
    const pooled_string again(a.c_str());
    const pooled_string other_again(b.c_str());
    EXPECT_NE(&first.buffer(), &other.buffer()) << n << " " << p;
    EXPECT_EQ(&first.buffer(), &again.buffer()) << n << " " << p;
    EXPECT_EQ(&other.buffer(), &other_again.buffer()) << n << " " << p;
    EXPECT_EQ(first.buffer().ref_count, 2);
    EXPECT_FALSE(first == other);
  }
}

TEST_F(PooledString, append_copies_a_shared_buffer_and_shares_an_existing_result) {
  const std::string one = fresh_group(), two = one + "b";  // a one-letter text and it with b
  pooled_string a(one.c_str());
  pooled_string copy(a);
  // Both strings hold one buffer at this point, so the append has to copy; writing in place would
  // change a as well.
  copy.append("b");
  EXPECT_EQ(a.c_str(), one);
  EXPECT_EQ(copy.c_str(), two);

  pooled_string live(two.c_str());
  pooled_string again(a);
  again.append_cstr("b");
  EXPECT_EQ(&again.buffer(), &live.buffer());

  pooled_string self("self");
  self.append(self.c_str());
  EXPECT_STREQ(self.c_str(), "selfself");

  pooled_string grow(std::string(29, 'g').c_str());
  grow += "gggg";
  EXPECT_EQ(grow.length(), 33);
  EXPECT_EQ(string_pool_of(grow), string_pool::medium);

  pooled_string partial("xyz");
  partial.append("1234", 2);
  EXPECT_STREQ(partial.c_str(), "xyz12");
  partial.append(nullptr);
  EXPECT_STREQ(partial.c_str(), "xyz12");
}

TEST_F(PooledString, concatenation) {
  pooled_string left("left_");
  pooled_string right("right");
  EXPECT_STREQ((left + right).c_str(), "left_right");
  EXPECT_STREQ(("c_" + right).c_str(), "c_right");
  EXPECT_STREQ((left + "c").c_str(), "left_c");
  const pooled_string own_left((fresh_group() + "left_").c_str());
  // Making live from the characters enters the text in the table; the joined result alone would
  // not be listed, and the next line would have nothing to share.
  const pooled_string live((own_left + right).c_str());
  EXPECT_EQ(&(own_left + right).buffer(), &live.buffer());
  const pooled_string long_sum = pooled_string(std::string(40, 'a').c_str()) + std::string(45, 'b').c_str();
  EXPECT_EQ(long_sum.length(), 85);
  EXPECT_EQ(string_pool_of(long_sum), string_pool::large);
}

TEST_F(PooledString, concatenation_shares_or_interns_like_appending) {
  const std::string g = fresh_group();
  // Both sides listed in the intern table: the joined text is a private buffer of its own.
  pooled_string left((g + "cat_left").c_str()), right((g + "cat_right").c_str());
  const pooled_string sum = left + right;
  EXPECT_EQ(sum.c_str(), g + "cat_left" + g + "cat_right");
  EXPECT_EQ(sum.buffer().ref_count, 1);
  const pooled_string later(sum.c_str());
  EXPECT_NE(&later.buffer(), &sum.buffer());
  // With a live listed equal text, the joined text shares it.
  EXPECT_EQ(&(left + right).buffer(), &later.buffer());
  // An empty side: the result shares the other side's buffer.
  const pooled_string empty;
  EXPECT_EQ(&(left + empty).buffer(), &left.buffer());
  EXPECT_EQ(&(empty + right).buffer(), &right.buffer());
  EXPECT_EQ(&("" + right).buffer(), &right.buffer());
  EXPECT_EQ(left.buffer().ref_count, 1);
  // A left side missing from the table is entered as it is appended, and the joined text with it.
  pooled_string unlisted(left);
  // The 9 characters are cut to 5, the group character and cat_, so adding _tail gives the text
  // looked up below, with two underscores.
  unlisted.truncate(5);  // a private copy
  const pooled_string joined = unlisted + "_tail";
  const pooled_string again((g + "cat__tail").c_str());
  EXPECT_EQ(&again.buffer(), &joined.buffer());
}

TEST_F(PooledString, an_appended_text_shares_a_live_equal_buffer_wherever_its_own_is_listed) {
  const std::string g = fresh_group();
  struct row {
    const char* name;
    bool grown_listed_first;
  } const rows[] = {{"its own buffer listed first", true}, {"its own buffer listed after", false}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    // A new table for each row keeps the order of listing under control: entries of the first row
    // would otherwise still be in the group.
    testing_support::scoped_interning fresh;
    pooled_string grows;
    pooled_string other;
    if (r.grown_listed_first) {
      grows = pooled_string((g + "a").c_str());
      other = pooled_string((g + "ab").c_str());
    } else {
      other = pooled_string((g + "ab").c_str());
      grows = pooled_string((g + "a").c_str());
    }
    const string_buffer* own = &grows.buffer();
    const int small_free = string_pool_free_count(string_pool::small);
    // The result equals other, so grows moves over to that buffer and gives its own up. One small
    // buffer becomes free and none stays taken for the result.
    grows.append("b");
    EXPECT_EQ(&grows.buffer(), &other.buffer());
    EXPECT_EQ(other.buffer().ref_count, 2);
    EXPECT_EQ(own->ref_count, 0) << "the appended buffer went back to its pool";
    EXPECT_EQ(string_pool_free_count(string_pool::small), small_free + 1);
    EXPECT_EQ(grows.c_str(), g + "ab");
  }
}

TEST_F(PooledString, comparing_with_a_text_goes_through_a_pooled_temporary) {
  const std::string g = fresh_group();
  std::vector<pooled_string> held;
  for (int i = 0; i < 16; ++i) held.push_back(pooled_string::format("%scmp%02d", g.c_str(), i));  // a full group
  // The absent text misses, and its temporary pushes out cmp00; cmp03 is found and pushes out
  // nothing.
  EXPECT_TRUE(held[3] != (g + "absent").c_str());
  EXPECT_TRUE(held[3] == (g + "cmp03").c_str());
  // The temporary took the group's oldest slot.
  const pooled_string second((g + "cmp01").c_str());
  EXPECT_EQ(&second.buffer(), &held[1].buffer());
  // The lost text is looked up last, since its miss enters a new buffer that takes the next oldest
  // slot, the one of cmp01.
  const pooled_string first((g + "cmp00").c_str());
  EXPECT_NE(&first.buffer(), &held[0].buffer());
}

TEST_F(PooledString, substrings) {
  const pooled_string s("abcdef");
  // A count of -1 means up to the end, a larger count is clipped, and a start at or past the end
  // gives an empty text.
  struct row {
    int pos, n;
    const char* expected;
  } rows[] = {
      {0, -1, "abcdef"}, {2, -1, "cdef"}, {2, 100, "cdef"}, {2, 2, "cd"},
      {6, 1, ""},        {7, 1, ""},      {0, 0, ""},       {5, -1, "f"},
  };
  for (const row& r : rows) EXPECT_STREQ(s.substr(r.pos, r.n).c_str(), r.expected) << r.pos << "," << r.n;
  EXPECT_EQ(&s.substr(0).buffer(), &s.buffer());
}

TEST_F(PooledString, read_token) {
  pooled_string line("  alpha beta");
  int pos = 0;
  // The last argument cuts the token and the separators before it from the string itself; the
  // separator after it stays, which leaves one space before beta.
  EXPECT_STREQ(line.read_token(" ", pos, true, true).c_str(), "alpha");
  EXPECT_STREQ(line.c_str(), " beta");
  EXPECT_STREQ(line.read_token(" ", pos, true, true).c_str(), "beta");
  EXPECT_STREQ(line.c_str(), "");
  EXPECT_STREQ(line.read_token(" ", pos, true, true).c_str(), "");

  pooled_string fixed("one,two,,three");
  pos = 0;
  EXPECT_STREQ(fixed.read_token(",", pos, false, false).c_str(), "one");
  EXPECT_EQ(pos, 3);
  // With skipping on, the comma at 3 is passed before two is read, and the next call passes both
  // commas, so the empty field between them is not returned.
  EXPECT_STREQ(fixed.read_token(",", pos, true, false).c_str(), "two");
  EXPECT_STREQ(fixed.read_token(",", pos, true, false).c_str(), "three");
  EXPECT_STREQ(fixed.c_str(), "one,two,,three");
}

TEST_F(PooledString, trimming) {
  struct row {
    const char* text;
    const char* left;
    const char* right;
  } rows[] = {
      {" \tword \t ", "word \t ", " \tword"},
      {"\t \t", "", ""},
      {"word", "word", "word"},
      {"", "", ""},
  };
  for (const row& r : rows) {
    pooled_string l(r.text), rt(r.text);
    l.trim_left(" \t");
    rt.trim_right(" \t");
    EXPECT_STREQ(l.c_str(), r.left) << r.text;
    EXPECT_STREQ(rt.c_str(), r.right) << r.text;
  }
  // The trimmed text is assigned even when nothing was cut, so a private copy shares a listed one.
  const pooled_string listed((fresh_group() + "trim_probe").c_str());
  pooled_string copy(listed);
  // Upper and back to lower restores the text but leaves it in a private buffer, so sharing again
  // can come only from the trim.
  copy.to_upper();
  copy.to_lower();
  ASSERT_NE(&copy.buffer(), &listed.buffer());
  copy.trim_left(" ");
  EXPECT_EQ(&copy.buffer(), &listed.buffer());
  // No letter changes, yet an edit of a shared buffer makes a private copy first, so trim_right()
  // also starts from a separate buffer.
  copy.to_lower();
  copy.trim_right(" ");
  EXPECT_EQ(&copy.buffer(), &listed.buffer());
}

TEST_F(PooledString, part_of_a_text_while_the_whole_is_interned) {
  pooled_string whole("abcdef");
  // The table already holds a longer text with the same beginning, which must not be taken for the
  // cut.
  pooled_string part("abcdef", 3);
  EXPECT_STREQ(part.c_str(), "abc");
  EXPECT_EQ(part.length(), 3);
  EXPECT_STREQ(whole.c_str(), "abcdef");
  // The cut is looked up like a whole text: a window never reads past its n characters.
  const char window[] = {'a', 'b', 'c', 'x'};
  pooled_string again(window, 3);
  EXPECT_EQ(&again.buffer(), &part.buffer());
  pooled_string null_text(nullptr);
  EXPECT_STREQ(null_text.c_str(), "");
}

TEST_F(PooledString, given_length_longer_than_the_text_is_fatal) {
  report_capture capture;
  // The text ends after 3 characters, so a length of 5 would take in bytes behind its terminator.
  EXPECT_THROW(pooled_string s("abc", 5), fatal_trap);
  EXPECT_EQ(capture.debug_output, "Invalid length 5 for string 'abc'.\n");
}

TEST_F(PooledString, compare_cstr_and_order) {
  const pooled_string abc("abc");
  // The sign is the opposite of strcmp: 1 means that the argument sorts later, so abc against abd
  // gives 1, and operator< is true exactly for 1. A prefix sorts before the longer text.
  struct row {
    const char* text;
    int expected;
  } rows[] = {{"abd", 1}, {"ab", -1}, {"abcd", 1}, {"abc", 0}, {"abb", -1}, {"", -1}};
  for (const row& r : rows) EXPECT_EQ(abc.buffer().compare_cstr(r.text), r.expected) << r.text;

  struct order_row {
    const char* a;
    const char* b;
    int expected;
  } order[] = {{"abc", "abd", 1}, {"abd", "abc", -1}, {"ab", "abc", 1}, {"abc", "ab", -1}, {"abc", "abc", 0}};
  for (const order_row& r : order) {
    EXPECT_EQ(pooled_string(r.a).buffer().compare(pooled_string(r.b).buffer()), r.expected) << r.a << " " << r.b;
    EXPECT_EQ(pooled_string(r.a) < pooled_string(r.b), r.expected == 1);
  }
  std::map<pooled_string, int> keyed{{pooled_string("beta"), 2}, {pooled_string("alpha"), 1}};
  EXPECT_STREQ(keyed.begin()->first.c_str(), "alpha");
}

TEST_F(PooledString, equality_compares_units_of_zero_filled_buffers) {
  const std::string g = fresh_group();
  pooled_string whole((g + "equality_probe_long").c_str());
  pooled_string cut(whole);
  // Nine characters fill one unit and one byte of the next. Comparing whole units works only if
  // the rest of that second unit is zero after the cut, where characters of the longer text stood.
  cut.truncate(9);  // a private copy, not in the intern table
  pooled_string fresh((g + "equality_probe_other").c_str(), 9);
  EXPECT_NE(&cut.buffer(), &fresh.buffer());
  EXPECT_TRUE(cut == fresh);
  EXPECT_TRUE(cut == (g + "equality").c_str());
  EXPECT_TRUE(cut != (g + "equalit").c_str());
  EXPECT_TRUE(cut != pooled_string((g + "equalitz").c_str()));
}

TEST_F(PooledString, in_place_edits_leave_sharers_alone) {
  pooled_string original("MiXeD");
  pooled_string upper(original), lower(original);
  upper.to_upper();
  lower.to_lower();
  EXPECT_STREQ(original.c_str(), "MiXeD");
  EXPECT_STREQ(upper.c_str(), "MIXED");
  EXPECT_STREQ(lower.c_str(), "mixed");

  pooled_string high("\xe9t\xe9");
  high.to_upper();  // bytes of 128 and more pass through untouched
  EXPECT_EQ(high.length(), 3);

  pooled_string same(original);
  same.truncate(same.length());  // still an edit: the copy becomes private
  EXPECT_NE(&same.buffer(), &original.buffer());
  EXPECT_STREQ(same.c_str(), "MiXeD");

  pooled_string roomy(original);
  roomy.make_unique_capacity(60);
  EXPECT_EQ(roomy.buffer().ref_count, 1);
  EXPECT_EQ(roomy.buffer().capacity_units, 10);
  EXPECT_STREQ(roomy.c_str(), "MiXeD");
  // A capacity below the length cuts the text to that many characters.
  roomy.make_unique_capacity(2);
  EXPECT_STREQ(roomy.c_str(), "Mi");
}

TEST_F(PooledString, numbers_and_formatting) {
  EXPECT_STREQ(pooled_string::from_float(1.5f).c_str(), "1.500");
  EXPECT_STREQ(pooled_string::from_int(-42).c_str(), "-42");
  EXPECT_STREQ(pooled_string::from_uint(4000000000u).c_str(), "4000000000");
  EXPECT_STREQ(pooled_string::format("%s_%03d", "lvl", 7).c_str(), "lvl_007");
  pooled_string s("before");
  // The argument points at the text that is being replaced, so it must be read before that text is
  // overwritten.
  s.printf("%s and after", s.c_str());
  EXPECT_STREQ(s.c_str(), "before and after");
  // printf gives its buffer back first, so a sole holder formats into the same buffer again.
  pooled_string sole("printf_probe_sole");
  const string_buffer* before = &sole.buffer();
  sole.printf("printf_probe_%d", 2);
  EXPECT_STREQ(sole.c_str(), "printf_probe_2");
  EXPECT_EQ(&sole.buffer(), before);
}

TEST_F(PooledString, searches) {
  // The backslashes stand at 1 and 5, the dots at 3 and 7, and the length is 9. A backward search
  // from 6 therefore passes over the dot at 7 and answers 3.
  const pooled_string s("a\\b.c\\d.e");
  EXPECT_EQ(s.find("\\"), 1);
  EXPECT_EQ(s.rfind("\\"), 5);
  EXPECT_EQ(s.find("zz"), -1);
  EXPECT_EQ(s.find(""), 0);
  EXPECT_EQ(s.rfind(""), s.length());
  EXPECT_EQ(s.find_char(2, '\\'), 5);
  EXPECT_EQ(s.find_char(9, 'e'), -1);
  EXPECT_EQ(s.rfind_char('.'), 7);
  EXPECT_EQ(s.rfind_char_from('.', 6), 3);
  EXPECT_EQ(s.rfind_char_from('e', s.length()), 8);
  EXPECT_EQ(s.rfind_char('x'), -1);
}

// Volatile, so that the compiler cannot drop the read that has to be reported.
volatile char g_sink;

// Under AddressSanitizer a free buffer is poisoned: a text kept past its string's end is reported.
TEST(PooledStringDeathTest, a_text_kept_after_its_string_died_is_reported) {
#if !defined(ZV_ASAN)
  GTEST_SKIP() << "needs AddressSanitizer";
#endif
  EXPECT_DEATH(
      {
        const char* text;
        {
          pooled_string s("a text that nobody else holds");
          text = s.c_str();
        }
        g_sink = text[0];
      },
      "use-after-poison");
  // Kept alive by a copy, the text stays readable.
  const char* text;
  pooled_string copy;
  {
    pooled_string s("a text that a copy keeps alive");
    // The copy holds the buffer after s is gone, so the pool neither reuses nor poisons it.
    copy = s;
    text = s.c_str();
  }
  EXPECT_STREQ(text, "a text that a copy keeps alive");
}

TEST_F(PooledString, no_operation_calls_the_heap) {
  // What a first string may set up, and the long std::string, are done before the count is taken.
  pooled_string warm("warm");
  const std::string long_text(500, 'b');
  const uint64_t before = mem_heap_calls();
  pooled_string a("levels\\m1\\m1.scn");
  pooled_string b = a + "_copy";
  b.append(pooled_string::from_int(12).c_str());
  b.to_upper();
  pooled_string c = b.substr(3, 5);
  int pos = 0;
  pooled_string token = a.read_token("\\", pos, true, true);
  pooled_string big(long_text.c_str());
  // The text is made of b's alone, so the trim leaves an empty string, again without the heap.
  big.trim_right("b");
  EXPECT_TRUE(c == b.substr(3, 5));
  EXPECT_EQ(mem_heap_calls(), before);
}

}  // namespace
}  // namespace zv
