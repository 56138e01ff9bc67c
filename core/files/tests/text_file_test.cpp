/*
 * Checks text_file, a tokenizing reader, through small files written for each case. Tests get a
 * reader from the fixture, which owns one at a time, and then compare values, the next unread
 * character, the end of the file or the text of a fatal error. Integers and floats have two routes
 * in the reader, one for a number that ends inside the loaded window and one for a number that
 * reaches its edge, so inputs come both with and without text after the number. Floats are also
 * held against a slow reference that repeats the arithmetic step by step. The last tests use
 * readers of their own, since they need a file that is missing or already open.
 */
#include "core/files/text_file.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/testing/reader_fixture.h"

namespace zv {
namespace {

using testing_support::literal;
using namespace std::string_view_literals;

// Owns the reader under test, so a test that ends early still has its file closed by the reader's
// destructor.
class TextFile : public testing_support::reader_test {
protected:
  // A reader over a file of its own holding bytes.
  text_file& reader(const std::string& bytes) {
    // Replacing the pointer destroys the reader of the previous call, and its destructor closes
    // that file. A reference from an earlier call must not be used afterwards.
    current_ = std::make_unique<text_file>();
    current_->open(pooled_string(write_case(bytes).c_str()), 1);
    // open() is silent about a missing file, so without this check a failed open would only show
    // up later as a confusing read error.
    EXPECT_FALSE(current_->is_closed());
    return *current_;
  }

  // The next token as a std::string. The text passes through a pooled_string, so it is held to
  // that type's limit of 1022 characters as well as to the reader's own.
  std::string token(text_file& f) {
    pooled_string s;
    f.read_token(s);
    return s.c_str();
  }

  std::unique_ptr<text_file> current_;
};

TEST_F(TextFile, white_space_and_comments_separate_tokens) {
  struct comment_case {
    const char* input;
    int32_t value;
    const char* name;
  };
  const comment_case cases[] = {
      {"\t\r\n\v\f 9", 9, "every white-space character"},
      {"// note\n5", 5, "line comment"},
      {"/* a */ /* b */3", 3, "two block comments"},
      {"/* over\n two lines */ 4", 4, "block comment over lines"},
      {"/*/ 7", 7, "the opening star also closes"},
      {"/**/8", 8, "empty block comment"},
      {"/* a // b */ 6", 6, "line comment inside a block"},
      {"// a\r\n// b\r\n  11", 11, "comment lines with CR LF"},
  };
  for (const auto& c : cases) {
    int32_t v = 0;
    reader(c.input).read_int(v);
    EXPECT_EQ(v, c.value) << c.name;
  }
}

TEST_F(TextFile, line_comment_at_the_end_without_a_line_feed_ends_the_file) {
  text_file& f = reader("5 // end");
  int32_t v = 0;
  f.read_int(v);
  EXPECT_EQ(v, 5);
  // The skip over a line comment stops at a line feed or at the end of the file, so the missing
  // line feed must not leave it looping.
  f.skip_space();
  EXPECT_TRUE(f.at_end());
  EXPECT_EQ(f.peek(), -1);
  EXPECT_EQ(f.get(), -1);
}

TEST_F(TextFile, unclosed_block_comment_runs_to_the_end) {
  text_file& f = reader("/* never closed");
  // Running out of text inside a block comment is no error for skip_space; the reader is just at
  // its end.
  f.skip_space();
  EXPECT_TRUE(f.at_end());
}

TEST_F(TextFile, a_slash_that_starts_no_comment_is_fatal_and_names_the_file_and_line) {
  struct slash_case {
    const char* input;
    int ints;  // read before
    int line;
  };
  const slash_case cases[] = {{"/x 5", 0, 1}, {"/", 0, 1}, {"1\n2 // fine\n\n  /x", 2, 4}};
  for (const auto& c : cases) {
    ZV_EXPECT_FATAL(
        {
          text_file& f = reader(c.input);
          int32_t v;
          for (int i = 0; i < c.ints; ++i) f.read_int(v);
          f.skip_space();
        },
        literal("Invalid comment. ('") + ".*CASE_[0-9]+\\.TXT', line " + std::to_string(c.line) + "\\)")
        << c.input;
  }
}

TEST_F(TextFile, integers_are_signed_decimal_and_wrap_at_32_bits) {
  struct int_case {
    const char* input;
    int32_t value;
    int next;  // the character left unread
  };
  // A next of -1 means the number ran to the end of the file and took the long route; the others
  // end inside the window. 2147483648 is 2^31, whose bits as a signed value are INT32_MIN, and
  // 4294967295 has all 32 bits set, which is -1.
  const int_case cases[] = {
      {"-0012", -12, -1}, {"+7", 7, -1},  {"2147483648", INT32_MIN, -1}, {"4294967295", -1, -1},
      {"-2147483648", INT32_MIN, -1}, {"12.5", 12, '.'},  {"-0 x", 0, ' '}, {"42abc", 42, 'a'},
      {"00000000000000000000042", 42, -1},
  };
  for (const auto& c : cases) {
    text_file& f = reader(c.input);
    int32_t v = 99;
    // The value is both returned and stored in v, and the two must agree.
    EXPECT_EQ(f.read_int(v), c.value) << c.input;
    EXPECT_EQ(v, c.value) << c.input;
    EXPECT_EQ(f.peek(), c.next) << c.input;
  }
}

TEST_F(TextFile, an_integer_without_digits_is_fatal_and_names_the_file) {
  // In "- 5" the sign must touch the digits: after the minus comes a space, so no digit is found.
  for (const char* input : {"-", "- 5", "x", ""}) {
    text_file& f = reader(input);
    int32_t v;
    ZV_EXPECT_FATAL(f.read_int(v), "Integer value expected \\('.*CASE_[0-9]+\\.TXT'\\)") << input;
  }
}

// Past 32 bits the original wrapped silently ("layer 99999999999" read as 1215752191). A number
// followed by more text is read straight from the window, the last one of a file the long way.
TEST_F(TextFile, an_integer_past_32_bits_is_fatal_and_names_the_file_and_line) {
  // The digits are held at 2^32 once they reach it, so 4294967296 is the first positive value
  // refused and forty nines cannot overflow the gathering. A negative number is refused already
  // past 2147483648.
  for (const std::string& number :
       std::vector<std::string>{"4294967296", "4294967297", "99999999999", "-2147483649", "-99999999999",
                                std::string(40, '9'), "\n\n  12345678901234567890"})
  for (const std::string& input : {number, number + " chunkend"}) {
    text_file& f = reader(input);
    int32_t v;
    const char* line = input[0] == '\n' ? "3" : "1";
    ZV_EXPECT_FATAL(f.read_int(v), std::string("Integer value out of range \\('.*CASE_[0-9]+\\.TXT', line ") + line + "\\)")
        << input;
  }
}

TEST_F(TextFile, floats_are_built_digit_by_digit_in_single_precision) {
  struct float_case {
    const char* input;
    float value;
  };
  // An 'e' with no digits after it leaves the exponent at 0, so "1e" is 1. Digits may be missing
  // on one side of the point, but not on both.
  const float_case cases[] = {
      {"5.", 5.0f},     {"-.5", -0.5f},   {"1e3", 1000.0f},   {"2.5E-1", 0.25f},  {"1e", 1.0f},
      {"+1.5", 1.5f},   {"0.1", 0.1f},    {"12", 12.0f},      {"1E+2", 100.0f},   {"-2e-3", -0.002f},
      {"0.000000001", 1e-9f},  // the ninth place and later come from pow
  };
  for (const auto& c : cases) {
    float v = 99.0f;
    EXPECT_TRUE(reader(c.input).read_float(v)) << c.input;
    EXPECT_FLOAT_EQ(v, c.value) << c.input;
  }
  // Each place adds digit * 10^-k in floats, so the sum is the float steps, not the nearest float.
  float v = 0.0f;
  // From here the comparison is exact. EXPECT_FLOAT_EQ above allows a few float steps of
  // difference and would hide a change in rounding.
  reader("0.123").read_float(v);
  float expected = 0.0f;
  expected = expected + 1.0f * 0.1f;
  expected = expected + 2.0f * 0.01f;
  expected = expected + 3.0f * 0.001f;
  EXPECT_EQ(v, expected);
  // The powers from pow are single floats too before they multiply: 5e-2 is 5 * 0.01f, one float
  // step below the nearest float to 0.05.
  struct power_case {
    const char* input;
    float digits;
    int exponent;
  };
  const power_case powers[] = {{"5e-2", 5.0f, -2}, {"3e-4", 3.0f, -4}, {"0.000000003", 3.0f, -9}};
  for (const auto& c : powers) {
    reader(c.input).read_float(v);
    EXPECT_EQ(v, c.digits * static_cast<float>(std::pow(10.0, c.exponent))) << c.input;
    // Shows that the case can tell the two roundings apart: multiplying in double and rounding
    // once gives another float, so the check above would fail if the reader did that.
    EXPECT_NE(v, static_cast<float>(c.digits * std::pow(10.0, c.exponent))) << c.input;
  }
  // -0.0 equals 0.0 in a comparison, so only the sign bit shows that the minus was kept.
  reader("-0").read_float(v);
  EXPECT_TRUE(std::signbit(v));
}

// The float of a number text as the format defines it, step by step in single precision, with the
// C library's pow for every power of ten past the table.
float float_by_the_steps(const std::string& text) {
  static const float table[8] = {0.1f, 0.01f, 0.001f, 0.0001f, 0.00001f, 0.000001f, 0.0000001f, 0.00000001f};
  size_t i = 0;
  bool negative = false;
  if (text[i] == '-' || text[i] == '+') negative = text[i++] == '-';
  float value = 0.0f;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    // The product is rounded before the digit is added. For 16777217 the last step is 16777210 +
    // 7, which lies halfway between two floats and rounds to 16777216.
    value = value * 10.0f;
    value = value + static_cast<float>(text[i] - '0');
  }
  if (i < text.size() && text[i] == '.') {
    ++i;
    for (int k = 1; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i, ++k) {
      // k is the decimal place, counted from 1, so places 1 to 8 come from the table and the ninth
      // is the first to use pow.
      const float power = k <= 8 ? table[k - 1] : static_cast<float>(std::pow(10.0, -k));
      value = value + static_cast<float>(text[i] - '0') * power;
    }
  }
  if (negative) value = value * -1.0f;
  int exponent = 0;
  bool negative_exponent = false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative_exponent = text[i++] == '-';
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) exponent = exponent * 10 + (text[i] - '0');
  }
  // A zero is left alone, because 10^99 becomes infinity as a float and zero times infinity is
  // NaN.
  if (value != 0.0f) value = value * static_cast<float>(std::pow(10.0, negative_exponent ? -exponent : exponent));
  return value;
}

// Generated numbers of every shape, across window edges: each reads as the very float the steps give.
TEST_F(TextFile, floats_read_as_the_steps_give_them_bit_for_bit) {
  // A fixed seed gives the same numbers on each run, so a failure can be repeated. Adding or
  // removing a call to next changes all numbers after it.
  unsigned seed = 31337;
  // The low bits of such a generator repeat after short cycles, so they are shifted out before the
  // remainder is taken.
  const auto next = [&seed](unsigned n) { return seed = seed * 1103515245u + 12345u, (seed >> 8) % n; };
  // Fixed edge cases: the whole numbers around 2^24, where floats stop holding each integer, then
  // long digit strings, missing digits and exponents near both ends of the range.
  std::vector<std::string> numbers = {"16777215", "16777216", "16777217", "99999999999", "123456789012345678901234567890",
                                      "0.000000000123", "5.", "-.5", "+7e0", "1e38", "3.4e38", "1e-45", "0e99"};
  for (int n = 0; n < 20000; ++n) {
    std::string t;
    const unsigned sign = next(4);
    if (sign == 1) t += '-';
    if (sign == 2) t += '+';
    const unsigned whole = next(12);
    for (unsigned d = 0; d < whole; ++d) t += static_cast<char>('0' + next(10));
    const unsigned places = next(4) == 0 ? 0 : next(14);
    if (places > 0 || whole == 0) t += '.';
    // With no whole digits at least one decimal is written even when places is 0, so a bare "."
    // never gets in; that would be fatal to read.
    for (unsigned d = 0; d < places || (whole == 0 && d == 0); ++d) t += static_cast<char>('0' + next(10));
    if (next(5) == 0) {
      t += next(2) ? 'e' : 'E';
      if (next(2)) t += '-';
      t += std::to_string(next(25));  // twelve digits and 24 stay within range
    }
    numbers.push_back(t);
  }
  std::string text;
  // All numbers share one file, so some fall across a window edge and take the long route while
  // the rest are read straight from the window.
  for (const std::string& t : numbers) text += t + (next(3) == 0 ? "\n" : " ");
  text_file& f = reader(text);
  // The reads must follow the order of the list, since one reader walks through the whole text.
  for (const std::string& t : numbers) {
    float got = 0;
    f.read_float(got);
    const float want = float_by_the_steps(t);
    uint32_t a, b;
    // The bits are compared, not the values, so 0.0 and -0.0 count as different.
    std::memcpy(&a, &got, 4);
    std::memcpy(&b, &want, 4);
    ASSERT_EQ(a, b) << t << " read as " << got << ", the steps give " << want;
  }
}

TEST_F(TextFile, a_float_without_digits_is_fatal_and_names_the_file_and_line) {
  // In "e5" the exponent has a digit, but only digits of the mantissa make a number.
  for (const char* input : {".", "e5", "-", "x"}) {
    text_file& f = reader(input);
    float v;
    ZV_EXPECT_FATAL(f.read_float(v), literal("Floating point value expected. ('") + ".*CASE_[0-9]+\\.TXT', line 1\\)")
        << input;
  }
  text_file& f = reader("1.5\n\n  x");
  float v;
  f.read_float(v);
  ZV_EXPECT_FATAL(f.read_float(v), "Floating point value expected\\. \\('.*', line 3\\)");
}

TEST_F(TextFile, a_zero_mantissa_is_zero_whatever_its_exponent) {
  // The power of ten overflows single precision, and zero times infinity would be NaN.
  for (const char* input : {"0e99", "0.0e39", "-0e50", "0.000e+1000", ".0e45"}) {
    // Starts away from zero, so that the zero has to come from the read.
    float v = 99.0f;
    reader(input).read_float(v);
    EXPECT_EQ(v, 0.0f) << input;
  }
  float v = 0.0f;
  reader("3.4e38").read_float(v);  // near the top of the range is still a number
  EXPECT_EQ(v, 3.4f * static_cast<float>(1e38));
}

TEST_F(TextFile, a_float_out_of_single_precision_range_is_fatal) {
  // Forty nines overflow through the digits alone, the others through the exponent. The exponent
  // stops growing once it reaches 1000000, so 1e1000000000 cannot overflow the int that gathers
  // it.
  for (const std::string& input : std::vector<std::string>{"1e39", "-3.5e38", "1e1000000000", std::string(40, '9')}) {
    text_file& f = reader(input);
    float v;
    ZV_EXPECT_FATAL(f.read_float(v), "Floating point value out of range \\('.*CASE_[0-9]+\\.TXT', line 1\\)")
        << input;
  }
}

TEST_F(TextFile, a_zero_byte_anywhere_in_the_file_is_fatal) {
  // A zero byte would end the token early, as in "numb\0ers_init", or the file.
  struct zero_case {
    // A std::string, because a plain C string would end at the zero byte under test; the sv
    // literals carry their length past it.
    std::string input;
    int line;
  };
  const zero_case cases[] = {
      {std::string("numb\0ers_init"sv), 1},
      {std::string("a\nb\n// note \0\n"sv), 3},
      {std::string(3000, ' ') + "\n\n" + std::string("x\0"sv), 3},  // in the second window
  };
  // Each window is searched as it is loaded, before any token is taken from it. A zero byte in the
  // first window is therefore fatal in open() already, and one inside a comment is found too.
  for (const auto& c : cases) {
    ZV_EXPECT_FATAL(
        {
          text_file& f = reader(c.input);
          while (!f.at_end()) f.get();
        },
        "CASE_[0-9]+\\.TXT: zero byte in a text file on line " + std::to_string(c.line))
        << c.line;
  }
}

TEST_F(TextFile, strings_are_quoted_or_bare) {
  struct string_case {
    const char* input;
    const char* first;
    const char* second;
    const char* name;
  };
  const string_case cases[] = {
      {"\"a\\\"b\"", "a\"b", "", "backslash before a quote lets the quote in"},
      {"\"a\\b\"", "a\\b", "", "other backslashes stay"},
      {"\"\" next", "", "next", "two quotes are the empty string"},
      {"abc//x", "abc//x", "", "comment marks inside a bare token"},
      {"ab\"c d", "ab\"c", "d", "quotes inside a bare token"},
      {"\"one\ntwo\"", "one\ntwo", "", "quoted text over lines"},
      {"\"x\"y", "x", "y", "the next token starts right after the quote"},
      {"  \"a b\"  c ", "a b", "c", "spaces inside quotes"},
      {"\"never closed", "never closed", "", "a quote open at the end"},
  };
  for (const auto& c : cases) {
    text_file& f = reader(c.input);
    EXPECT_EQ(token(f), c.first) << c.name;
    // An empty second means that nothing may follow. Asking for another token there would be
    // fatal, so the end is checked instead.
    if (*c.second) {
      EXPECT_EQ(token(f), c.second) << c.name;
    } else {
      f.skip_space();
      EXPECT_TRUE(f.at_end()) << c.name;
    }
  }
}

TEST_F(TextFile, a_string_read_at_the_end_of_the_file_is_fatal) {
  // It would answer "" for ever, and a reader that skips what it does not know would never stop.
  for (const char* input : {"", "  \n", "last // comment", "/* open"}) {
    ZV_EXPECT_FATAL(
        {
          text_file& f = reader(input);
          if (std::strncmp(input, "last", 4) == 0) token(f);
          token(f);
        },
        "unexpected end of .*CASE_[0-9]+\\.TXT")
        << input;
  }
}

TEST_F(TextFile, a_token_may_hold_4095_characters) {
  // The limit does not count the terminating zero, hence the extra byte.
  static char out[text_file::token_limit + 1];
  text_file& f = reader(std::string(4095, 'k') + " 7");
  f.read_string(out, text_file::token_limit);
  EXPECT_EQ(std::strlen(out), 4095u);
  int32_t v = 0;
  // Reading the 7 shows that the long token stopped at the space and took nothing beyond it.
  f.read_int(v);
  EXPECT_EQ(v, 7);

  text_file& g = reader(std::string(1022, 'n'));  // the longest text a pooled_string holds
  EXPECT_EQ(token(g).size(), 1022u);
}

TEST_F(TextFile, a_longer_token_is_fatal_with_the_text_taken) {
  struct long_case {
    std::string input;
    std::string taken;  // the start of the text in the report
  };
  // Two different checks are met here: read_string refuses text past its limit while reading,
  // whereas 1023 characters pass it and are refused by read_token before the pooled_string is set.
  // Only the first 40 characters of the report are compared.
  const long_case cases[] = {{std::string(4096, 'k'), std::string(40, 'k')},
                             {"\"" + std::string(4096, 'q') + "\"", std::string(40, 'q')},
                             // past what a pooled_string holds: reported with the file as well
                             {std::string(1023, 'n'), std::string(40, 'n')},
                             {std::string(4095, 'm') + " 7", std::string(40, 'm')}};
  for (const auto& c : cases) {
    text_file& f = reader(c.input);
    pooled_string s;
    ZV_EXPECT_FATAL(f.read_token(s), "CASE_[0-9]+\\.TXT: string too long for buffer: " + c.taken);
  }
  // Seventeen letters against a limit of 16: the letters up to p are stored, the zero goes into
  // out[16], and the q still waiting makes the read fatal.
  text_file& id = reader("abcdefghijklmnopq");
  char out[17];
  ZV_EXPECT_FATAL(id.read_string(out, 16), literal(": string too long for buffer: abcdefghijklmnop"));
}

TEST_F(TextFile, tokens_run_across_the_window_edges) {
  std::string bytes;
  for (int i = 0; i < 3000; ++i) bytes += std::to_string(i * 7) + (i % 2 ? " name_" + std::to_string(i) : "") + "\n";
  text_file& f = reader(bytes);
  for (int i = 0; i < 3000; ++i) {
    int32_t v = 0;
    f.read_int(v);
    ASSERT_EQ(v, i * 7);
    if (i % 2) {
      ASSERT_EQ(token(f), "name_" + std::to_string(i));
    }
  }
  f.skip_space();
  EXPECT_TRUE(f.at_end());
}

TEST_F(TextFile, a_file_of_exactly_one_window_ends_after_its_last_character) {
  // The 9 is the last byte of a full window, so the reader has to try for more before it knows the
  // number is over. An empty refill is accepted when the file is at its end.
  text_file& f = reader(std::string(text_file::buffer_size - 1, ' ') + "9");
  int32_t v = 0;
  f.read_int(v);
  EXPECT_EQ(v, 9);
  EXPECT_TRUE(f.at_end());
}

TEST_F(TextFile, lines_end_at_the_delimiter_or_a_carriage_return) {
  struct line_step {
    int32_t count;
    const char* text;
    bool found;
  };
  struct line_case {
    const char* input;
    char delimiter;
    std::vector<line_step> steps;
    const char* why;
  };
  // In "abcdef,g" the first read stops after 3 characters with nothing found, and the next goes on
  // at d. A read at the end gives an empty line, length 0 and nothing found.
  const line_case cases[] = {
      {"ab\r\ncd", '\n', {{15, "ab", true}, {15, "cd", false}}, "CR LF is one line end"},
      {"ab\rcd", '\n', {{15, "ab", true}, {15, "cd", false}}, "a bare CR ends the line, c is read next"},
      {"abcdef,g", ',', {{3, "abc", false}, {15, "def", true}, {15, "g", false}, {15, "", false}},
       "by count, by delimiter, by the end"},
      {"a\r\n", ',', {{15, "a\r\n", false}}, "CR is plain with another delimiter"},
  };
  for (const auto& c : cases) {
    text_file& f = reader(c.input);
    for (const auto& step : c.steps) {
      char line[16];
      // Starts as the opposite of what is expected, so the test fails if read_line does not write
      // it.
      bool found = !step.found;
      EXPECT_EQ(f.read_line(line, step.count, c.delimiter, &found), static_cast<int32_t>(std::strlen(step.text)))
          << c.why;
      EXPECT_STREQ(line, step.text) << c.why;
      EXPECT_EQ(found, step.found) << c.why;
    }
  }
}

TEST_F(TextFile, the_small_helpers_stop_at_the_end) {
  char out[8];
  text_file& f = reader("  x  a,bc  word1 rest 1.2.3x 9");
  EXPECT_EQ(f.next_nonspace(), 'x');
  // The a itself is taken too, so the comma is the next character and the read_until below gets an
  // empty text.
  f.skip_to('a');
  f.read_until(',', out, sizeof out);
  EXPECT_STREQ(out, "");
  f.read_until(' ', out, sizeof out);
  EXPECT_STREQ(out, "bc");
  // One of the two spaces went with "bc"; read_word skips the other, and also takes the space that
  // ends the word.
  f.read_word(out, sizeof out);
  EXPECT_STREQ(out, "word1");
  EXPECT_EQ(f.next_char(), 'r');
  // Passes over "est " and puts the digit it found back, so it can still be read.
  f.skip_to_digit();
  EXPECT_EQ(f.peek(), '1');
  // Points are taken but not stored, so 1.2.3 becomes "123"; the x stays unread.
  f.read_number_text(out, sizeof out);
  EXPECT_STREQ(out, "123");
  EXPECT_EQ(f.getc(), 'x');
  // A pushed-back character comes before the rest of the window and need not be the one that was
  // read.
  f.push_back('q');
  EXPECT_FALSE(f.at_end());
  EXPECT_EQ(f.getc(), 'q');
  // With no # left, the search uses up the file and stops at its end.
  f.skip_to('#');
  EXPECT_TRUE(f.at_end());
  EXPECT_EQ(f.getc(), -1);
  EXPECT_EQ(f.next_nonspace(), -1);
}

TEST_F(TextFile, a_missing_file_leaves_the_reader_closed_silently) {
  text_file f;
  f.open(pooled_string("no_such_file.txt"), 1);
  EXPECT_TRUE(f.is_closed());
  EXPECT_FALSE(f.is_open());
  EXPECT_FALSE(text_file::exists(pooled_string("no_such_file.txt")));

  std::string name = write_case("1");
  text_file g;
  // The flags are compared as a whole, not bit by bit, so 0x101 opens nothing although its lowest
  // bit is set.
  g.open(pooled_string(name.c_str()), 0x101);  // only flags 1 opens
  EXPECT_TRUE(g.is_closed());
  // exists() looks only at the name and extension, so a folder that is not there makes no
  // difference.
  EXPECT_TRUE(text_file::exists(pooled_string(("some\\folder\\" + name).c_str())));
  g.open(pooled_string(name.c_str()), 1);
  EXPECT_TRUE(g.is_open());
  g.close();
  EXPECT_TRUE(g.is_closed());
  g.open(pooled_string(name.c_str()), 1);  // closing gave the file back
  EXPECT_TRUE(g.is_open());
}

TEST_F(TextFile, opening_a_file_that_is_already_open_is_fatal) {
  std::string name = write_case("1");
  text_file first;
  first.open(pooled_string(name.c_str()), 1);
  ASSERT_TRUE(first.is_open());
  text_file second;
  // first must stay open here. A file that cannot be opened is passed over in silence unless the
  // file manager reports a conflict, and the open handle is what makes this one.
  ZV_EXPECT_FATAL(second.open(pooled_string(name.c_str()), 1),
                  "File '" + literal(name) + "' is already open: an include of itself or an include cycle");
}

}  // namespace
}  // namespace zv
