// The text kinds' members as scripts call them: the mapping onto the widget library, the numbers
// truncated or kept in a byte, and the limits scripts can run into.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scriptlib/widgets/tests/widget_script_test.h"

namespace zv {
namespace {

using ::testing::HasSubstr;
using testing_support::library_world;

// Adds text, settings and colours to text widgets through script calls and compares what the
// widgets hold afterwards. Strings and numbers both cross the boundary as 32-bit words: a string
// as a handle that text_of() looks up, a number as a packed float that the widget may then
// truncate. The *_of helpers turn a widget's handle back into its C++ object, so a test can check
// state that scripts cannot read. Several tests sit right at a limit, where a value is wrapped,
// ignored or refused.
class TextKindMembers : public testing_support::widget_script_test {
protected:
  // The text of a string result, or "<null>" for the null handle.
  static std::string text_of(const std::vector<uint32_t>& out) {
    // Separate markers keep a missing result, a null string and a dead string handle apart, so a
    // failed comparison shows which of them happened.
    if (out.size() != 1) return "<no result>";
    if (out[0] == 0) return "<null>";
    script_string* s = script_string::find(out[0]);
    return s != nullptr ? std::string(s->text.c_str()) : "<stale>";
  }
  uint32_t text_file() { return global("create_text_file_widget(str)", {text("")}); }
  text_file_widget* file_of(uint32_t h) { return dynamic_cast<text_file_widget*>(ui_widget::from_script_handle(h)); }
  uint32_t block() { return global("create_text_block_widget(str,str)", {text("wfont"), text("one two")}); }
  text_block_widget* block_of(uint32_t h) { return dynamic_cast<text_block_widget*>(ui_widget::from_script_handle(h)); }
  // Reads by index on the C++ side and not through get_line(), so looking at the lines leaves the
  // reading position where it was.
  std::vector<std::string> lines_of(uint32_t h) {
    std::vector<std::string> out;
    for (int i = 0; i < file_of(h)->get_num_lines(); ++i) out.emplace_back(file_of(h)->line(i).c_str());
    return out;
  }
};

TEST_F(TextKindMembers, get_line_walks_the_lines_and_wraps_and_peek_and_rewind_do_not_move_on) {
  const uint32_t f = text_file();
  for (const char* line : {"one", "two", "three"}) on("text_file_widget", f, "add_line(str)", {text(line)});
  // Peeking comes first: the reads below must still begin with "one".
  EXPECT_EQ(text_of(on("text_file_widget", f, "peek_next_line()")), "one");
  // Five reads of three lines: after "three" the position goes back to the start, and the next
  // line due is "three" again. The rewind therefore has something to undo.
  const char* const expected[] = {"one", "two", "three", "one", "two"};
  for (const char* e : expected) EXPECT_EQ(text_of(on("text_file_widget", f, "get_line()")), e);
  on("text_file_widget", f, "rewind()");
  EXPECT_EQ(text_of(on("text_file_widget", f, "get_line()")), "one");
  EXPECT_FLOAT_EQ(library_world::num(on("text_file_widget", f, "get_num_lines()")[0]), 3.0f);
}

TEST_F(TextKindMembers, an_empty_text_file_answers_the_null_string) {
  const uint32_t f = text_file();
  // With no lines to wrap round, both members answer handle 0, which a script can tell from a line
  // that is present but empty.
  EXPECT_EQ(text_of(on("text_file_widget", f, "get_line()")), "<null>");
  EXPECT_EQ(text_of(on("text_file_widget", f, "peek_next_line()")), "<null>");
}

TEST_F(TextKindMembers, add_large_line_breaks_at_white_space_and_lets_one_unbroken_word_grow) {
  // None of these words has white space to break at, so 25 letters stay whole at a width of 10,
  // and so do 11 letters at 10 or 10.9. The empty second line is part of the result each time.
  struct row {
    const char* text;
    float width;
    std::vector<std::string> lines;
  } rows[] = {
      {"abcdefghijklmnopqrstuvwxy", 10.0f, {"abcdefghijklmnopqrstuvwxy", ""}},
      {"abcdefghijk", 10.0f, {"abcdefghijk", ""}},
      {"abcdefghijk", 10.9f, {"abcdefghijk", ""}},
  };
  for (const row& r : rows) {
    const uint32_t f = text_file();
    on("text_file_widget", f, "add_large_line(str,num)", {text(r.text), n(r.width)});
    EXPECT_EQ(lines_of(f), r.lines) << r.text << " at " << r.width;
  }
}

TEST_F(TextKindMembers, kill_surrounding_ws_trims_each_line_and_drops_the_empty_ones_at_the_end) {
  const uint32_t f = text_file();
  // Trimming leaves "a", "" and "". The last line counts as empty only once its white space is
  // gone, so trimming has to come before dropping. One line of length 1 remains.
  for (const char* line : {"  a \t", "", " \r\n"}) on("text_file_widget", f, "add_line(str)", {text(line)});
  on("text_file_widget", f, "kill_surrounding_ws()");
  EXPECT_EQ(lines_of(f), std::vector<std::string>{"a"});
  EXPECT_FLOAT_EQ(library_world::num(on("text_file_widget", f, "get_longest_length()")[0]), 1.0f);
}

TEST_F(TextKindMembers, make_renderable_makes_a_line_widget_each_and_remove_all_lines_clears_them) {
  const uint32_t f = text_file();
  for (const char* line : {"one", "two"}) on("text_file_widget", f, "add_line(str)", {text(line)});
  // Eight words fill six parameters, because the vector3d takes three of them. The colour is 1.0,
  // 0.5, 0.25, which is why component 1 is expected to be 0.5.
  on("text_file_widget", f, "make_renderable(num,num,str,num,num,vector3d)",
     {n(0.5f), n(0.25f), text("wfont"), n(2.0f), n(0.0f), n(1.0f), n(0.5f), n(0.25f)});
  ASSERT_EQ(file_of(f)->children().size(), 2u);
  const widget* first = file_of(f)->children()[0];
  EXPECT_EQ(first->get_name(), pooled_string("file block text"));
  EXPECT_STREQ(first->get_text(), "one");
  EXPECT_FLOAT_EQ(first->get_rel_corner_color(0)[1], 0.5f);
  // The line widgets leave the children list together with the lines, so the pointer first is not
  // used after this call.
  on("text_file_widget", f, "remove_all_lines()");
  EXPECT_EQ(file_of(f)->get_num_lines(), 0);
  EXPECT_TRUE(file_of(f)->children().empty());
}

TEST_F(TextKindMembers, a_text_blocks_layout_fields_go_through_its_params) {
  // The line limit is kept in a byte, so 300 wraps to 300 - 256 = 44. Fractions are cut off for it
  // and for the alignment, 3.9 to 3 and 2.7 to 2, while the width stays a float and keeps its
  // half.
  struct row {
    const char* signature;
    std::vector<float> args;
    bool (*holds)(const text_block_params&);
  } rows[] = {
      {"set_max_lines(num)", {300.0f}, [](const text_block_params& p) { return p.max_lines == 44; }},
      {"set_max_lines(num)", {3.9f}, [](const text_block_params& p) { return p.max_lines == 3; }},
      {"set_align(num,num)", {2.7f, 1.2f}, [](const text_block_params& p) { return p.align_x == 2 && p.align_y == 1; }},
      {"set_max_width(num)", {300.5f}, [](const text_block_params& p) { return p.max_width == 300.5f; }},
  };
  for (const row& r : rows) {
    const uint32_t b = block();
    std::vector<uint32_t> words;
    for (float a : r.args) words.push_back(n(a));
    on("text_block_widget", b, r.signature, words);
    EXPECT_TRUE(r.holds(block_of(b)->get_params())) << r.signature;
    // Each setter changes one field of a larger set of params; this catches one that writes back a
    // set without the text.
    EXPECT_EQ(block_of(b)->get_params().text, pooled_string("one two")) << r.signature << " keeps the text";
  }
}

TEST_F(TextKindMembers, a_text_blocks_text_colour_and_queries) {
  const uint32_t b = block();
  on("text_block_widget", b, "set_text(str)", {text("alpha beta")});
  EXPECT_STREQ(block_of(b)->get_text(), "alpha beta");
  on("text_block_widget", b, "set_color(vector3d,num)", {n(0.25f), n(0.5f), n(0.75f), n(0.5f)});
  // Held in a local so that the pointer into its colour stays valid for the checks that follow.
  const text_block_params p = block_of(b)->get_params();
  const float* c = p.color;
  EXPECT_FLOAT_EQ(c[0], 0.25f);
  EXPECT_FLOAT_EQ(c[3], 0.5f);
  // Lines and width depend on the font and the wrapping, so they are compared with the widget's
  // own getters. What is tested is that the script reaches them, not the figures.
  EXPECT_FLOAT_EQ(library_world::num(on("text_block_widget", b, "get_lines_used()")[0]),
                  static_cast<float>(block_of(b)->get_lines_used()));
  EXPECT_FLOAT_EQ(library_world::num(on("text_block_widget", b, "get_width()")[0]), block_of(b)->get_width());
  member(b, "move_to(num,num)", {0.25f, 0.5f});
  EXPECT_FLOAT_EQ(library_world::num(on("text_block_widget", b, "get_y()")[0]), 0.5f);
}

TEST_F(TextKindMembers, the_text_with_buttons_widgets_own_set_layer_is_not_clamped) {
  const uint32_t t = global("create_text_with_buttons_widget(str,str,num)", {text("wfont"), text("go ~cross"), n(1.0f)});
  // The class has its own set_layer(num), which is found ahead of the one in widget. That one
  // would have held 40 to 11.
  on("text_with_buttons_widget", t, "set_layer(num)", {n(40.0f)});
  EXPECT_EQ(as_widget(t)->get_layer(), 40);
  on("text_with_buttons_widget", t, "set_color(vector3d)", {n(0.5f), n(0.25f), n(0.0f)});
  EXPECT_FLOAT_EQ(as_widget(t)->get_rel_corner_color(2)[0], 0.5f);
  // The form with only a vector3d brings no alpha, and the widget stays fully opaque.
  EXPECT_FLOAT_EQ(as_widget(t)->get_rel_corner_color(2)[3], 1.0f);
  on("text_with_buttons_widget", t, "set_hidden_during_pause(num)", {n(0.0f)});
  EXPECT_EQ(as_widget(t)->get_flags() & WIDGET_HIDDEN_DURING_PAUSE, 0u);
}

TEST_F(TextKindMembers, enable_vibe_keeps_the_block_still_for_its_delay) {
  const uint32_t v = global("create_vibe_text_block_widget(str,str)", {text("wfont"), text("shake")});
  on("vibe_text_block_widget", v, "set_vibe_center(num,num)", {n(0.5f), n(0.5f)});
  on("vibe_text_block_widget", v, "set_vibe_rate(num,num,num)", {n(0.1f), n(0.1f), n(0.0f)});
  on("vibe_text_block_widget", v, "enable_vibe(num)", {n(2.0f)});
  widget* w = as_widget(v);
  // Nineteen frames make 1.9 seconds, just short of the delay of 2.0. Three more reach 2.2 and the
  // shaking has begun.
  for (int i = 0; i < 19; ++i) w->frame_advance(0.1f);
  EXPECT_FLOAT_EQ(w->get_x(), 0.0f) << "still within its delay";
  for (int i = 0; i < 3; ++i) w->frame_advance(0.1f);
  // Only a lower bound, as the exact jump is not fixed here. The block stood at 0.0 before, so 0.5
  // is enough to show it has gone to its centre.
  EXPECT_GE(w->get_x(), 0.5f) << "jumping about its centre";
  on("vibe_text_block_widget", v, "disable_vibe()");
  // Disabling leaves the block wherever the last jump put it; it does not return to where it was
  // before the shaking.
  const float x = w->get_x();
  for (int i = 0; i < 3; ++i) w->frame_advance(0.1f);
  EXPECT_FLOAT_EQ(w->get_x(), x);
}

TEST_F(TextKindMembers, add_text_widget_outside_0_to_5_is_ignored_with_a_warning_naming_the_script) {
  const uint32_t blur = global("create_blur_text_widget()");
  const uint32_t b = block();
  auto* trails = dynamic_cast<blur_text_widget*>(ui_widget::from_script_handle(blur));
  for (float slot : {-1.0f, 6.0f}) {
    // Cleared for each slot, or the warning about -1 would also satisfy the check for 6.
    test_support::report_capture::debug_output.clear();
    on("blur_text_widget", blur, "add_text_widget(text_block_widget,num)", {b, n(slot)});
    EXPECT_THAT(test_support::report_capture::debug_output, HasSubstr("add_text_widget")) << slot;
  }
  for (int i = 0; i < blur_text_widget::trail_count; ++i) EXPECT_EQ(trails->trail(i), nullptr);
  // The slot is truncated before its range is checked, so 5.5 counts as slot 5 and is accepted.
  on("blur_text_widget", blur, "add_text_widget(text_block_widget,num)", {b, n(5.5f)});
  EXPECT_EQ(trails->trail(5), ui_widget::from_script_handle(b));
  // The trails only refer to text blocks made elsewhere, so clearing them empties the slots
  // without deleting a block.
  on("blur_text_widget", blur, "clear_trails()");
  EXPECT_EQ(trails->trail(5), nullptr);
  EXPECT_NE(ui_widget::from_script_handle(b), nullptr) << "the block itself stays";
}

TEST_F(TextKindMembers, add_string_keeps_at_most_32_strings) {
  const uint32_t s = global("create_scroll_text_widget()");
  // One more than the limit: the last call has to leave the count at 32.
  for (int i = 0; i < 33; ++i) on("scroll_text_widget", s, "add_string(str,str)", {text("line"), text("wfont")});
  auto* scroll = dynamic_cast<scroll_text_widget*>(ui_widget::from_script_handle(s));
  EXPECT_EQ(scroll->string_count, 32);
  EXPECT_EQ(scroll->string_widget(0)->get_name(), pooled_string("scrolling text_block_widget"));
  // The strings' widgets hang under the holder, beside the scroll widget and not beneath it.
  EXPECT_EQ(scroll->string_widget(0)->get_parent(), holder);
  on("scroll_text_widget", s, "set_scroll_speed(num)", {n(0.25f)});
  // Adds to the speed already set: 0.25 + 0.5 = 0.75.
  on("scroll_text_widget", s, "increase_scroll_speed(num)", {n(0.5f)});
  EXPECT_FLOAT_EQ(scroll->scroll_speed, 0.75f);
  on("scroll_text_widget", s, "set_scroll_method(num)", {n(0.0f)});
  EXPECT_FALSE(scroll->auto_scroll);
  on("scroll_text_widget", s, "set_display_area(num,num)", {n(0.5f), n(0.25f)});
  EXPECT_FLOAT_EQ(scroll->display_height, 0.25f);
}

TEST_F(TextKindMembers, a_text_member_on_another_kind_is_the_bindings_fatal_report) {
  const uint32_t bitmap = global("create_rect_widget()");
  EXPECT_THAT(fatal_of("text_block_widget", "set_text(str)", {bitmap, text("x")}),
              HasSubstr("reference to bad or uninitialized text_block_widget value"));
  EXPECT_THAT(fatal_of("text_file_widget", "get_line()", {bitmap}),
              HasSubstr("reference to bad or uninitialized text_file_widget value"));
  // A vibe block is a text block: the cast's class reaches the block's members.
  const uint32_t v = global("create_vibe_text_block_widget(str,str)", {text("wfont"), text("a")});
  // An empty answer means that no fatal report was made. The check goes by the C++ class, so it
  // passes although the script class of a vibe block has widget and not text_block_widget as its
  // parent.
  EXPECT_EQ(fatal_of("text_block_widget", "set_max_lines(num)", {v, n(2.0f)}), "");
}

}  // namespace
}  // namespace zv
