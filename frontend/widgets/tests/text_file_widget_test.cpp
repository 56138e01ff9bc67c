// The text file widget: its two readers (through the file manager, from a package or the data
// folder, and straight from disk) with their line rules and limits, handing lines out, wrapping by
// characters, trimming and the text widgets it makes.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/files/file_manager.h"
#include "core/testing/report_capture.h"
#include "frontend/testing/widget_test_fixture.h"
#include "frontend/widgets/text_file_widget.h"
#include "frontend/widgets/text_widgets.h"
#include "tools/pkg/pkg_writer.h"

namespace zv {
namespace {

// Copies each line up to its first zero byte, because it goes through c_str().
std::vector<std::string> lines_of(const text_file_widget& w) {
  std::vector<std::string> out;
  for (int i = 0; i < w.get_num_lines(); ++i) out.push_back(w.line(i).c_str());
  return out;
}

enum class reader { disk, file_manager, package };
const char* reader_name(reader r) {
  return r == reader::disk ? "from disk" : (r == reader::file_manager ? "through the file manager" : "from a package");
}

// Puts a file where one of the three ways of reading will find it. Whether a file manager exists
// decides which reader the widget uses, so put() must run before the widget is made.
class TextFileWidget : public testing_support::widget_test {
protected:
  ~TextFileWidget() override { files.reset(); }
  // The file as the reader finds it: a file in the working folder, or packed in the level's.
  void put(reader r, const std::string& bytes, const char* name = "tips.txt") {
    // The old file manager has to go first: the assignment below would otherwise build the new one
    // while the old one still existed.
    files.reset();
    if (r == reader::package) {
      // The package holds a single entry, and its name is stored in capitals although the tests
      // ask for the file in lower case.
      dir.write("m1.pkg", tools::pkg_bytes({{"", name_upper(name), bytes}}).value());
    } else {
      dir.write(name, bytes);
    }
    // Without a file manager the widget falls back to reading straight from disk.
    if (r == reader::disk) return;
    files = std::make_unique<testing_support::scoped_instance<file_manager>>(file_manager_modes{r == reader::package, false});
    (*files)->set_root_name(pooled_string(dir.engine().c_str()));
    (*files)->set_level_package(pooled_string("m1\\level"), pooled_string("m1"));
  }
  static std::string name_upper(std::string s) {
    // The cast to unsigned char is needed because toupper is undefined for negative values other
    // than EOF.
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
  }
  // Empty while the disk reader is under test.
  std::unique_ptr<testing_support::scoped_instance<file_manager>> files;
};

// Through the file manager a line runs up to and including its "\r", so the "\n" of a pair opens
// the next line and a rest without a line end is dropped; a byte of 0xFF ends a line too. From
// disk a line ends at "\n", the "\r" is taken off and an unfinished last line is kept. Pieces of
// one or two bytes, such as "a\r", turn into a space through the file manager, while "ab\r" with
// its three bytes stays.
TEST_F(TextFileWidget, the_two_readers_split_lines_their_own_ways) {
  struct row {
    reader how;
    std::string bytes;
    std::vector<std::string> lines;
  } rows[] = {
      {reader::file_manager, "ab\r\ncd\r\n", {"ab\r", "\ncd\r"}},
      {reader::package, "ab\r\ncd\r\n", {"ab\r", "\ncd\r"}},
      {reader::disk, "ab\r\ncd\r\n", {"ab", "cd"}},
      // A last line without its end.
      {reader::file_manager, "ab\r\ncd", {"ab\r"}},
      {reader::disk, "ab\r\ncd", {"ab", "cd"}},
      // Short lines become a space through the file manager; empty ones are skipped from disk.
      {reader::file_manager, "a\r\r\xff" "xyz\r", {" ", " ", " ", "xyz\r"}},
      {reader::disk, "a\n\n\r\nxyz\n", {"a", "xyz"}},
      // A zero byte ends a line's text.
      {reader::file_manager, std::string("ab\0cd\r", 6), {"ab"}},
      {reader::disk, std::string("ab\0cd\nef\n", 9), {"ab", "ef"}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(reader_name(r.how));
    SCOPED_TRACE(testing::PrintToString(r.bytes));
    put(r.how, r.bytes);
    text_file_widget w("text file widget", nullptr, 0, 0, "tips.txt");
    EXPECT_TRUE(w.is_loaded());
    EXPECT_EQ(lines_of(w), r.lines);
    // The size is that of the whole file, including the bytes that ended up in no line.
    EXPECT_EQ(w.get_file_size(), static_cast<int32_t>(r.bytes.size()));
  }
}

// The same selector, 2, gives "two" from disk but one empty line through the file manager,
// although both files have a blank line between "one" and "two". A line number is therefore not
// portable between the readers.
TEST_F(TextFileWidget, a_selector_keeps_one_line_counted_as_the_reader_counts) {
  struct row {
    reader how;
    std::string bytes;
    const char* kept;
  } rows[] = {{reader::disk, "one\n\ntwo\nthree\n", "two"}, {reader::file_manager, "one\r\rtwo\r", ""}};
  for (const row& r : rows) {
    SCOPED_TRACE(reader_name(r.how));
    put(r.how, r.bytes);
    text_file_widget w("w", nullptr, 0, 0);
    w.read_line("tips.txt", 2, 0);
    EXPECT_EQ(lines_of(w), std::vector<std::string>{r.kept});
  }
}

TEST_F(TextFileWidget, a_missing_file_leaves_the_widget_empty_and_not_loaded) {
  for (reader how : {reader::disk, reader::file_manager}) {
    SCOPED_TRACE(reader_name(how));
    // Another file is written so that the folder, and the file manager where there is one, are set
    // up normally and just the wanted name is absent.
    put(how, "x\n", "other.txt");
    text_file_widget w("w", nullptr, 0, 0, "tips.txt");
    EXPECT_FALSE(w.is_loaded());
    EXPECT_EQ(w.get_num_lines(), 0);
    // An empty widget hands out null and not an empty string, so callers have to check before
    // using the text.
    EXPECT_EQ(w.get_line(), nullptr);
    EXPECT_EQ(w.get_text(), nullptr);
  }
}

TEST_F(TextFileWidget, long_lines_are_cut_and_lines_past_the_limit_left_out_with_one_warning_each) {
  test_support::report_capture reports;
  std::string many;
  // 1100 lines go well past the limit of 1024, and the two long lines behind them are never
  // stored, which is why cutting is tested with a file of its own.
  for (int i = 0; i < 1100; ++i) many += std::to_string(i) + "\r\n";
  const std::string long_line = std::string(300, 'x') + "\r\n" + std::string(280, 'y') + "\r\n";
  for (reader how : {reader::disk, reader::file_manager}) {
    SCOPED_TRACE(reader_name(how));
    reports.debug_output.clear();
    put(how, many + long_line);
    text_file_widget w("w", nullptr, 0, 0, "tips.txt");
    EXPECT_EQ(w.get_num_lines(), 1024);
    EXPECT_NE(reports.debug_output.find("Text file tips.txt: the lines after the 1024th are left out."), std::string::npos);
    // Clearing the output keeps the first file's messages from counting for the second.
    reports.debug_output.clear();
    put(how, long_line);
    text_file_widget cut("w", nullptr, 0, 0, "tips.txt");
    ASSERT_EQ(cut.get_num_lines(), 2);
    EXPECT_EQ(cut.line(0).size(), 255u);
    EXPECT_EQ(cut.get_longest_length(), 255);
    const std::string& out = reports.debug_output;
    const std::string warned = "Text file tips.txt: a line longer than 255 characters is cut to 255.";
    EXPECT_NE(out.find(warned), std::string::npos);
    // The first and the last match are at the same place only if the text occurs once, although
    // both lines, of 300 and 280 characters, were cut.
    EXPECT_EQ(out.find(warned), out.rfind(warned)) << "one warning for the file";
  }
}

TEST_F(TextFileWidget, a_file_of_many_long_lines_is_held_whole) {
  std::string text;
  // The lines are 121 to 123 characters long and there are 400 of them, so neither limit applies,
  // yet together they come to about 49,000 characters.
  for (int i = 0; i < 400; ++i) text += std::to_string(i) + std::string(120, 'a' + i % 26) + "\n";
  put(reader::disk, text);
  text_file_widget w("w", nullptr, 0, 0, "tips.txt");
  ASSERT_EQ(w.get_num_lines(), 400);
  EXPECT_EQ(w.line(399).substr(0, 3), "399");
}

// get_line() returns the current line and steps on, going back to the first after the last, while
// peek_next_line() leaves the place alone. After four calls on three lines the next is "one"; two
// more calls bring it round to "zero".
TEST_F(TextFileWidget, lines_are_handed_out_in_a_ring) {
  text_file_widget w("w", nullptr, 0, 0);
  EXPECT_EQ(w.get_line(), nullptr);
  EXPECT_EQ(w.peek_next_line(), nullptr);
  for (const char* l : {"zero", "one", "two"}) w.add_line(l);
  EXPECT_TRUE(w.is_loaded());
  EXPECT_STREQ(w.peek_next_line(), "zero");
  std::vector<std::string> got;
  // Each result is copied into a string. On an empty widget this would build a string from null,
  // so the lines are added first.
  for (int i = 0; i < 4; ++i) got.push_back(w.get_line());
  EXPECT_EQ(got, (std::vector<std::string>{"zero", "one", "two", "zero"}));
  EXPECT_STREQ(w.peek_next_line(), "one");
  w.get_line();
  w.get_line();
  EXPECT_STREQ(w.peek_next_line(), "zero") << "after the last";
  w.rewind();
  EXPECT_STREQ(w.get_line(), "zero");
  EXPECT_STREQ(w.get_text(), "zero");
}

// Breaks fall only at white space, which is dropped there. A word longer than the width is not
// split: "cdefgh" stands whole at width 4. When such a word is all there is, as with "abcdefg" at
// 3, an empty line follows it.
TEST_F(TextFileWidget, add_large_line_wraps_by_characters_at_white_space) {
  struct row {
    const char* text;
    int width;
    std::vector<std::string> lines;
  } rows[] = {
      {"one two three", 5, {"one", "two", "three"}},
      {"abcdefg", 3, {"abcdefg", ""}},
      {"one two", 3, {"one", "two"}},
      {"ab cdefgh ij", 4, {"ab", "cdefgh", "ij"}},
      {"short", 40, {"short"}},
      // Below 1 nothing would fill a line: the text stays whole.
      {"one two three", 0, {"one two three"}},
      {"one two three", -3, {"one two three"}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.text << " at " << r.width);
    text_file_widget w("w", nullptr, 0, 0);
    w.add_large_line(r.text, r.width);
    EXPECT_EQ(lines_of(w), r.lines);
  }
  text_file_widget full("full", nullptr, 0, 0);
  // Lines added by hand obey the limit of 1024 as well: the last six are ignored, and so is the
  // wrapped text after them.
  for (int i = 0; i < 1030; ++i) full.add_line("x");
  full.add_large_line("more lines", 2);
  EXPECT_EQ(full.get_num_lines(), 1024);
}

TEST_F(TextFileWidget, kill_surrounding_ws_trims_every_line_and_drops_empty_ones_at_the_end) {
  text_file_widget w("w", nullptr, 0, 0);
  // The tab trims to an empty line but stays, because "middle" follows it; the last two trim to
  // nothing and are removed.
  for (const char* l : {"  two words \r", "\t", "middle", " \r\n", ""}) w.add_line(l);
  w.kill_surrounding_ws();
  EXPECT_EQ(lines_of(w), (std::vector<std::string>{"two words", "", "middle"}));
  // The longest length is worked out again after trimming: "  two words \r" had 13 characters,
  // "two words" has 9.
  EXPECT_EQ(w.get_longest_length(), 9);
  w.remove_all_lines();
  EXPECT_EQ(w.get_num_lines(), 0);
  EXPECT_FALSE(w.is_loaded());
}

TEST_F(TextFileWidget, read_line_wraps_the_last_line_it_read) {
  put(reader::disk, "first\n  one two three  \n");
  text_file_widget w("w", nullptr, 0, 0);
  // A selector of -1 keeps all lines, and a width of 5 wraps the last one. That line is trimmed
  // and replaced by its pieces, while "first" stays as it was read.
  w.read_line("tips.txt", -1, 5);
  EXPECT_EQ(lines_of(w), (std::vector<std::string>{"first", "one", "two", "three"}));
}

TEST_F(TextFileWidget, make_renderable_makes_a_text_widget_per_line_spread_over_their_height) {
  // One line of the test font is 12 of 480 pixels high, 0.025 of the screen, so the three lines
  // take 0.075.
  const float h = 12 / 480.0f;
  struct row {
    int align_y;
    float first_y;
  } rows[] = {{0, 0.5f}, {1, 0.5f - 3 * h}, {2, 0.5f - 1.5f * h}, {3, 0.5f - 3 * h * 0.33333334f}, {9, 0.0f}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.align_y);
    text_file_widget w("w", nullptr, 0, 0);
    for (const char* l : {"a", "b", "c"}) w.add_line(l);
    w.make_renderable(0.25f, 0.5f, "wfont", 2, r.align_y, 1.0f, 0.0f, 0.0f, 1.0f);
    ASSERT_EQ(w.children().size(), 3u);
    EXPECT_FLOAT_EQ(w.get_height(), 3 * h);
    for (int i = 0; i < 3; ++i) {
      // The cast is unchecked; it holds because the children here are the text widgets that
      // make_renderable() made.
      const auto* t = static_cast<const text_widget*>(w.children()[i]);
      EXPECT_STREQ(t->get_name().c_str(), "file block text");
      EXPECT_FLOAT_EQ(t->get_x(), 0.25f);
      EXPECT_NEAR(t->get_y(), r.first_y + static_cast<float>(i) * h, 1e-6f);
      EXPECT_EQ(t->align_x, 2);
      // The block's alignment is already worked into each y, so the lines must not apply it a
      // second time.
      EXPECT_EQ(t->align_y, 0);
      EXPECT_FLOAT_EQ(t->get_rel_corner_color(0)[1], 0.0f);
    }
  }
}

}  // namespace
}  // namespace zv
