/*
 * Checks the binary chunk writer against literal bytes, and the text converter against a second
 * writer filled by hand. The layout cases do not use the writer to produce what they expect, so
 * the conversion test can lean on them and compare two writers. Refusals are checked for their
 * message or for leaving the buffer empty, not just for the false result.
 */
#include "tools/chunk/nibf_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace zv {
namespace {

std::string bytes_of(const nibf_writer& w) { return std::string(w.view()); }

TEST(NibfWriter, starts_with_the_tag_unless_asked_not_to) {
  EXPECT_EQ(bytes_of(nibf_writer()), std::string("NIBF"));
  EXPECT_EQ(bytes_of(nibf_writer(false)), std::string());
}

TEST(NibfWriter, value_layouts_are_little_endian_and_fixed_size) {
  struct layout_case {
    const char* name;
    // None of the lambdas captures anything, so a plain function pointer can hold them.
    void (*write)(nibf_writer&);
    std::string expected;
  };
  // Literals with zero bytes are given their length, because a string built from the pointer alone
  // stops at the first zero: the four bytes of 0x80000000 would come out empty.
  const layout_case cases[] = {
      {"int", [](nibf_writer& w) { w.int32(0x01020304); }, std::string("\x04\x03\x02\x01", 4)},
      {"negative int", [](nibf_writer& w) { w.int32(-2); }, std::string("\xfe\xff\xff\xff", 4)},
      {"short as an int", [](nibf_writer& w) { w.int16(-1); }, std::string("\xff\xff\xff\xff", 4)},
      {"uint", [](nibf_writer& w) { w.uint32(0x80000000u); }, std::string("\x00\x00\x00\x80", 4)},
      {"bool as an int", [](nibf_writer& w) { w.boolean(true); }, std::string("\x01\x00\x00\x00", 4)},
      {"float", [](nibf_writer& w) { w.float32(1.0f); }, std::string("\x00\x00\x80\x3f", 4)},
      {"four floats", [](nibf_writer& w) { w.vector4(1.0f, 0.0f, -2.0f, 0.5f); },
       std::string("\x00\x00\x80\x3f\x00\x00\x00\x00\x00\x00\x00\xc0\x00\x00\x00\x3f", 16)},
      {"short id", [](nibf_writer& w) { w.id("chunkend"); }, std::string("chunkend\0\0\0\0\0\0\0\0", 16)},
      {"16-character id", [](nibf_writer& w) { w.id("abcdefghijklmnop"); }, std::string("abcdefghijklmnop")},
      {"string", [](nibf_writer& w) { w.string("hi"); }, std::string("\x02\x00\x00\x00hi", 6)},
      {"empty string", [](nibf_writer& w) { w.string(""); }, std::string("\x00\x00\x00\x00", 4)},
      {"raw length", [](nibf_writer& w) { w.string_raw(-5, ""); }, std::string("\xfb\xff\xff\xff", 4)},
  };
  for (const auto& c : cases) {
    // Without the tag the buffer holds the value's bytes and nothing else.
    nibf_writer w(false);
    c.write(w);
    EXPECT_EQ(bytes_of(w), c.expected) << c.name;
  }
}

TEST(NibfWriter, refuses_values_the_format_cannot_hold) {
  // The refusals share one writer, so the empty check after them shows that none left bytes
  // behind.
  nibf_writer w(false);
  // Seventeen characters, one over the limit.
  EXPECT_FALSE(w.id("abcdefghijklmnopq"));
  EXPECT_FALSE(w.string(std::string(256, 'x')));
  // The reader refuses a zero byte in a string, and an id would end at it.
  EXPECT_FALSE(w.string(std::string("ab\0cd", 5)));
  EXPECT_FALSE(w.id(std::string("ab\0cd", 5)));
  EXPECT_TRUE(w.bytes().empty());
  // The longest allowed string is accepted, and its length word adds four bytes to the 255.
  EXPECT_TRUE(w.string(std::string(255, 'x')));
  EXPECT_EQ(w.bytes().size(), 4u + 255u);
}

TEST(NibfWriter, saves_the_bytes_unchanged) {
  nibf_writer w;
  w.id("count");
  w.int32(12);
  std::string path = testing::TempDir() + "nibf_writer_save.bin";
  ASSERT_TRUE(w.save(path));
  FILE* f = std::fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  // The file holds 24 bytes: 4 for the tag, 16 for the id and 4 for the int. The larger buffer
  // would show surplus bytes too, and the resize cuts it to what was read.
  std::string back(64, '\0');
  back.resize(std::fread(back.data(), 1, back.size(), f));
  std::fclose(f);
  std::remove(path.c_str());
  EXPECT_EQ(back, bytes_of(w));
}

TEST(NibfWriter, save_reports_a_folder_that_does_not_exist) {
  // Opening a file for writing does not create its folder, so fopen fails and save returns false.
  EXPECT_FALSE(nibf_writer().save(testing::TempDir() + "no_such_folder/x.bin"));
}

TEST(NibfFromText, each_token_becomes_the_value_its_form_shows) {
  const char* text =
      "// a hand-written entity\n"
      "count 12 small -2 mask 4294967295 /* all bits */ visible 1\n"
      "scale -0.5 rgba 1.0 0.5 0.25 1e-2 near 5e-2\n"
      "name \"a \\\"q\\\" b\" sub: depth +3 chunkend\n"
      "chunkend\n";
  nibf_writer expected;
  expected.id("count");
  expected.int32(12);
  expected.id("small");
  expected.int32(-2);
  expected.id("mask");
  // The converter reads this token as an int that wraps to -1; the stored bytes equal those of the
  // unsigned value.
  expected.uint32(4294967295u);
  expected.id("visible");
  expected.int32(1);
  expected.id("scale");
  expected.float32(-0.5f);
  expected.id("rgba");
  // The comparison is byte for byte, so 1e-2 is built as a product with a float power of ten;
  // 0.01f could differ in the last bit.
  expected.vector4(1.0f, 0.5f, 0.25f, 1.0f * static_cast<float>(std::pow(10.0, -2)));
  expected.id("near");
  expected.float32(5.0f * static_cast<float>(std::pow(10.0, -2)));  // the text reader's steps
  expected.id("name");
  // The backslashes before the inner quotes are dropped.
  expected.string("a \"q\" b");
  expected.id("sub:");
  expected.id("depth");
  expected.int32(3);
  expected.id("chunkend");
  expected.id("chunkend");
  nibf_writer out;
  std::string why;
  ASSERT_TRUE(nibf_from_text(text, out, why)) << why;
  EXPECT_EQ(bytes_of(out), bytes_of(expected));
}

TEST(NibfFromText, refuses_what_has_no_binary_form_and_names_the_line) {
  struct refusal_case {
    std::string text;
    const char* why;
  };
  const refusal_case cases[] = {
      {"id 1\nabcdefghijklmnopq 2", "line 2: bare word 'abcdefghijklmnopq' over 16 characters (a string value is quoted)"},
      {"name \"" + std::string(256, 's') + "\"", "line 1: quoted text 'ssss"},
      {std::string("a\nb\nc\0d", 7), "line 3: zero byte"},
      {"x\n\n1e39", "line 3: float '1e39' out of range"},
      {"a /x", "line 1: invalid comment"},
  };
  for (const auto& c : cases) {
    // A refusal can leave earlier values in the writer, as the id and the 1 in the first case, so
    // each case gets a new one.
    nibf_writer out;
    std::string why;
    EXPECT_FALSE(nibf_from_text(c.text, out, why)) << c.why;
    // Searching back from position 0 can match only at the start, so the expected text may be just
    // a prefix: the long string's message is given up to its fourth s.
    EXPECT_EQ(why.rfind(c.why, 0), 0u) << why;
  }
}

}  // namespace
}  // namespace zv
