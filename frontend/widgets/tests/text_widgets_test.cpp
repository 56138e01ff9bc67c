// Texts in the test font (8 x 12 pixel cells, the space and "w" 32 pixels wide): anchoring,
// localised texts, the text block's word wrap and line spacing, the vibe block's jumps and the blur
// widget's trails.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/base/random.h"
#include "core/config/localizer.h"
#include "frontend/testing/widget_test_fixture.h"
#include "frontend/widgets/text_widgets.h"

namespace zv {
namespace {

using TextWidget = testing_support::widget_test;
using TextBlockWidget = testing_support::widget_test;
using VibeTextBlockWidget = testing_support::widget_test;
using BlurTextWidget = testing_support::widget_test;

// Reads the lines the block has in use, in order from the top.
std::vector<std::string> lines_of(const text_block_widget& b) {
  std::vector<std::string> out;
  for (int i = 0; i < b.get_lines_used(); ++i) out.push_back(b.line(i)->get_text());
  return out;
}

// Sets what the wrapping tests vary and leaves the other parameters at their defaults.
text_block_params block_params(const char* text, float max_width) {
  text_block_params p;
  p.font = "wfont";
  p.text = text;
  p.max_width = max_width;
  return p;
}

// Across, 0 starts the text at 320, 1 ends it there (320 - 16 = 304) and 2 centres it (320 - 8 =
// 312). Down, each expected y is 9 less than the bottom of the 12-pixel cell: 252, 240, 246 and
// 244 for 0 to 3. Unknown values ignore the position altogether.
TEST_F(TextWidget, the_anchor_places_the_text_about_its_position) {
  struct row {
    int align_x, align_y;
    float x, y;  // the first glyph's top-left corner in pixels: 16 x 12 pixels of "ab" at (320, 240)
  } rows[] = {{0, 0, 320, 243}, {1, 1, 304, 231}, {2, 2, 312, 237}, {2, 3, 312, 235}, {7, 7, 0, -9}};
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.align_x << " " << r.align_y);
    text_widget t("t", nullptr, 0.5f, 0.5f, 1.0f, "ab", "wfont", 0.0f);
    t.align_x = r.align_x, t.align_y = r.align_y;
    t.show();
    gfx.quads.clear();
    t.render();
    ASSERT_EQ(gfx.quads.size(), 2u);
    EXPECT_NEAR(gfx.quads[0].corner[0].x, r.x, 1e-3f);
    EXPECT_NEAR(gfx.quads[0].corner[0].y, r.y, 1e-3f);
    EXPECT_FLOAT_EQ(gfx.quads[0].depth, t.layer_z());
  }
}

TEST_F(TextWidget, a_dollar_text_shows_its_localised_value_and_keeps_the_key) {
  testing_support::scoped_instance<localizer> texts;
  const char table[] = "greet = \"Hello there\"\n";
  // The length leaves out the terminating zero that sizeof counts.
  texts->load_text(table, sizeof table - 1);
  text_widget t("t", nullptr, 0, 0, 1.0f, "$greet", "wfont", 0.0f);
  EXPECT_STREQ(t.get_text(), "Hello there");
  EXPECT_STREQ(t.get_raw_text().c_str(), "$greet");
  // "Hello there" is ten letters of 8 pixels and one space of 32, 112 pixels in all. The width
  // follows the shown value, not the key.
  EXPECT_FLOAT_EQ(t.get_width(), (10 * 8 + 32) / 640.0f);
  t.set_text("");
  EXPECT_FLOAT_EQ(t.get_width(), 0.0f);
  EXPECT_FLOAT_EQ(t.get_height(), 0.0f);
  t.set_text("H");
  t.set_scale(2.0f);
  // The height does not simply follow the scale: 32 pixels here, where twice a 12-pixel line would
  // be 24.
  EXPECT_FLOAT_EQ(t.get_height(), 32 / 480.0f);
}

// "wwww" is 128 of 640 pixels, or 0.2, and " www" is as wide. Two pieces make 0.4 and fit into
// 0.5, the third would make 0.6 and starts a new line. A word of twelve "w" is 0.6 by itself and
// is never split; it gets its own line.
TEST_F(TextBlockWidget, words_wrap_at_spaces_within_the_widest_line) {
  struct row {
    const char* text;
    std::vector<std::string> lines;
  } rows[] = {
      {"wwww www www", {"wwww www", "www"}},  // each piece 0.2 of the width
      {"wwwwwwwwwwww", {"wwwwwwwwwwww"}},      // 0.6 alone
      {"ab wwwwwwwwwwww cd", {"ab", "wwwwwwwwwwww", "cd"}},
      {"ab  wwwwwwwwwwww", {"ab", "wwwwwwwwwwww"}},               // a wrapped word's spaces go
      {"  wwwwwwwwwwww  ab", {"  wwwwwwwwwwww", "  ab"}},         // the first piece keeps them
      {"", {}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.text);
    text_block_widget b("b", nullptr, 0, 0, block_params(r.text, 0.5f));
    EXPECT_EQ(lines_of(b), r.lines);
    EXPECT_EQ(b.get_lines_used(), static_cast<int>(r.lines.size()));
  }
  text_block_widget none("none", nullptr, 0, 0, block_params("", 0.5f));
  EXPECT_FLOAT_EQ(none.get_width(), 0.0f);
  EXPECT_FLOAT_EQ(none.get_height(), 0.0f);
}

// At scale 0.7 the whole text is 24 cells * 32 * 0.7 = 538 pixels, 0.84 of the screen, and stays
// on one line. With 0.5 allowed, three words take 314 pixels or 0.49 and the fourth would bring it
// to 0.67, so the break comes after the third.
TEST_F(TextBlockWidget, a_block_as_scripts_make_it_never_wraps_until_its_width_is_a_fraction) {
  text_block_params p = block_params("wwww wwww wwww wwww wwww", 620.0f);
  p.scale = 0.7f;
  p.line_spacing = 20.0f;
  text_block_widget b("script text_block widg", nullptr, 0, 0, p);
  EXPECT_EQ(b.get_lines_used(), 1);
  p = b.get_params();
  p.max_width = 0.5f;
  // Handing the parameters back wraps the text anew.
  b.set_params(p);
  EXPECT_EQ(lines_of(b), (std::vector<std::string>{"wwww wwww wwww", "wwww wwww"}));
}

// A spacing of 20 counts as pixels and becomes 20/480 = 0.0416667, while 1 is taken as a fraction
// and sets the second line a whole screen lower. A line's y is relative to the block, so the
// absolute value adds the block's 0.5.
TEST_F(TextBlockWidget, lines_stand_line_spacing_apart_through_the_pixel_rule) {
  text_block_params p = block_params("wwww www www www", 0.5f);
  p.line_spacing = 20.0f;
  text_block_widget b("b", nullptr, 0.25f, 0.5f, p);
  ASSERT_EQ(b.get_lines_used(), 2);
  EXPECT_FLOAT_EQ(b.line(0)->get_y(), 0.0f);
  EXPECT_NEAR(b.line(1)->get_y(), 0.0416667f, 1e-7f);
  EXPECT_NEAR(b.line(1)->get_abs_y(), 0.5416667f, 1e-7f);
  b.set_line_spacing(1);
  EXPECT_FLOAT_EQ(b.line(1)->get_y(), 1.0f);
  // The height is that of two 12-pixel lines and takes no account of the spacing. The width is the
  // widest line's, "wwww www" with 256 pixels.
  EXPECT_FLOAT_EQ(b.get_height(), 24 / 480.0f);
  EXPECT_FLOAT_EQ(b.get_width(), 0.4f);
}

TEST_F(TextBlockWidget, lines_take_the_block_s_colour_anchor_visibility_and_pause_flag) {
  text_block_params p = block_params("wwww www www", 0.5f);
  p.align_x = 2;
  p.align_y = 2;
  p.color[1] = 0.5f;
  text_block_widget b("b", nullptr, 0.5f, 0.5f, p);
  // The flag and the visibility are set before the text changes, so this checks that they reach
  // the lines after the new text is wrapped too.
  b.set_flag(WIDGET_HIDDEN_DURING_PAUSE, false);
  b.show();
  b.set_text("wwww www www www");
  ASSERT_EQ(b.get_lines_used(), 2);
  const float h = 12 / 480.0f;
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const text_widget* l = b.line(i);
    EXPECT_EQ(l->align_x, 2);
    EXPECT_EQ(l->align_y, 0) << "a centred block's lines hang from their tops";
    EXPECT_TRUE(l->is_shown());
    EXPECT_EQ(l->get_flags() & WIDGET_HIDDEN_DURING_PAUSE, 0u);
    EXPECT_FLOAT_EQ(l->get_rel_corner_color(0)[1], 0.5f);
    // Spread over the block's height about the block's own relative y.
    EXPECT_FLOAT_EQ(l->get_y(), 0.5f - h + static_cast<float>(i) * h);
  }
  b.set_color(0.0f, 0.0f, 1.0f, 1.0f);
  EXPECT_FLOAT_EQ(b.line(1)->get_rel_corner_color(0)[2], 1.0f);
  EXPECT_FLOAT_EQ(b.get_rel_corner_color(0)[0], 1.0f) << "the block's own colour is left alone";
}

TEST_F(VibeTextBlockWidget, it_waits_out_its_countdown_then_jumps_at_most_once_an_interval) {
  vibe_text_block_widget v("v", nullptr, 0, 0, block_params("www", 0.5f));
  v.set_vibe_rate(0.1f, 0.2f, 0.5f);
  v.set_vibe_center(0.5f, 0.5f);
  v.enable_vibe(2.0f);
  // The same seed is set twice: first to draw the expected jumps, then for the widget. This works
  // only while the widget draws x before y and nothing else draws in between.
  zv_srand(7);
  float expect[2][2];
  for (auto& jump : expect) {
    jump[0] = 0.5f + zv_rand_unit() * 0.1f;
    jump[1] = 0.5f + zv_rand_unit() * 0.2f;
  }
  zv_srand(7);
  std::vector<int> jump_frames;
  float last_x = v.get_x();
  for (int frame = 1; frame <= 14; ++frame) {
    v.frame_advance(0.25f);
    // A jump is recognised by a change of x.
    if (v.get_x() != last_x) jump_frames.push_back(frame);
    last_x = v.get_x();
    if (jump_frames.size() == 1 && jump_frames[0] == frame) {
      EXPECT_FLOAT_EQ(v.get_x(), expect[0][0]);
      EXPECT_FLOAT_EQ(v.get_y(), expect[0][1]);
    }
  }
  // A countdown of 2 seconds takes up eight frames of 0.25, so the first jump comes in the ninth.
  // The next comes three frames later, which keeps to the interval of 0.5 seconds.
  EXPECT_EQ(jump_frames, (std::vector<int>{9, 12}));
  for (int i = 0; i < 40; ++i) {
    v.frame_advance(0.25f);
    // A jump adds up to 0.1 across and 0.2 down to the centre and never goes to its other side.
    EXPECT_GE(v.get_x(), 0.5f);
    EXPECT_LE(v.get_x(), 0.6f);
    EXPECT_GE(v.get_y(), 0.5f);
    EXPECT_LE(v.get_y(), 0.7f);
  }
  v.disable_vibe();
  const float x = v.get_x();
  for (int i = 0; i < 8; ++i) v.frame_advance(0.25f);
  EXPECT_FLOAT_EQ(v.get_x(), x);
}

TEST_F(BlurTextWidget, each_trail_follows_the_one_before_it_a_frame_later) {
  widget root("root", nullptr, 0, 0);
  blur_text_widget blur("blur", &root, 0, 0);
  widget* trails[3];
  for (int i = 0; i < 3; ++i) {
    trails[i] = new widget("trail", &root, 0, 0);
    blur.add_text_widget(trails[i], i);
  }
  blur.add_text_widget(trails[0], 6);  // no such slot
  blur.set_offsets(0.01f, 0.0f);
  trails[0]->move_to(0.3f, 0.0f);
  // In the first frame trail 1 goes to 0.3 + 0.01 while trail 2 still follows the old place of
  // trail 1, 0 + 0.01. Only the second frame brings it to 0.31 + 0.01. Placing trail 1 first and
  // trail 2 from the result would lose this delay.
  const float want[3][2] = {{0.31f, 0.01f}, {0.31f, 0.32f}, {0.31f, 0.32f}};
  for (const auto& w : want) {
    blur.frame_advance(1.0f / 60);
    EXPECT_FLOAT_EQ(trails[1]->get_x(), w[0]);
    EXPECT_FLOAT_EQ(trails[2]->get_x(), w[1]);
  }
  // A trail that goes is an empty slot: the next one stays where it is.
  root.delete_child(trails[1]);
  // Deleting the widget through its parent also empties the slot, so the blur widget keeps no
  // pointer to a deleted trail. The test's own trails[1] is dangling from here on.
  EXPECT_EQ(blur.trail(1), nullptr);
  trails[0]->move_to(0.5f, 0.0f);
  blur.frame_advance(1.0f / 60);
  // Trail 2 does not skip the gap to follow trail 0, which has moved to 0.5.
  EXPECT_FLOAT_EQ(trails[2]->get_x(), 0.32f);
  blur.clear_trails();
  EXPECT_EQ(blur.trail(0), nullptr);
}

}  // namespace
}  // namespace zv
