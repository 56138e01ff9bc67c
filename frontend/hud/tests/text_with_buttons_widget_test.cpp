// The button-prompt line in the test font (cells 8 pixels wide, the space 32): segments and button
// glyphs from the tokens, their places, the centring, and what a seventh button leaves.
#include "frontend/hud/text_with_buttons_widget.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/config/localizer.h"
#include "frontend/hud/tests/hud_fixture.h"

namespace zv {
namespace {

using TextWithButtonsWidget = testing_support::hud_test;

// Feeds prompt strings to text_with_buttons_widget and checks how they are cut into pieces and
// placed. The text is split at white space; a word that names a button fills the next button slot
// and moves on to the next text segment, and other words are appended to the current one. The
// pieces are then lined up as segment, button, segment, and layout_text() centres the whole, while
// set_text() leaves its place alone. The constant turns pixels into fractions of a 640 pixel wide
// screen.
constexpr float px = 1.0f / 640.0f;

// Reads all six slots, the empty ones too, so a comparison also catches text left over in a slot
// that should be blank.
std::vector<std::string> segments(const text_with_buttons_widget& w) {
  std::vector<std::string> out;
  for (int i = 0; i < text_with_buttons_widget::max_buttons; ++i) out.push_back(w.segment(i)->get_text());
  return out;
}
std::vector<std::string> buttons(const text_with_buttons_widget& w) {
  std::vector<std::string> out;
  for (int i = 0; i < text_with_buttons_widget::max_buttons; ++i) out.push_back(w.button(i)->get_text());
  return out;
}

// White space only separates words, so "Hello world" becomes "Helloworld", and a lone "~" stands
// for a space that is kept. A button must be a whole word: "~cross," and "~circle~triangle" stay
// plain text. Buttons in a row leave empty segments between them.
TEST_F(TextWithButtonsWidget, the_tokens_give_segments_and_button_glyphs) {
  struct row {
    const char* text;
    std::vector<std::string> segments, buttons;
  } rows[] = {
      {"Press ~ ~cross ~ to ~ jump", {"Press ", " to jump", "", "", "", ""}, {"#", "", "", "", "", ""}},
      {"~square", {"", "", "", "", "", ""}, {"$", "", "", "", "", ""}},
      {"", {"", "", "", "", "", ""}, {"", "", "", "", "", ""}},
      {"Hello world", {"Helloworld", "", "", "", "", ""}, {"", "", "", "", "", ""}},
      {"~cross, now", {"~cross,now", "", "", "", "", ""}, {"", "", "", "", "", ""}},
      {"  padded   words\n ", {"paddedwords", "", "", "", "", ""}, {"", "", "", "", "", ""}},
      {"~circle~triangle ~circle ~triangle ~hold", {"~circle~triangle", "", "", "", "", ""}, {"&", "%", "!", "", "", ""}},
      {"~gc_z ~r1 ~r2 ~l1 ~l2 ~right", {"", "", "", "", "", ""}, {")", ")", "\"", "\"", "'", "*"}},
      {"~back ~forward ~left", {"", "", "", "", "", ""}, {"+", ",", "-", "", "", ""}},
      // Past the sixth button the rest joins the last segment; further buttons are dropped.
      {"a ~cross b ~cross c ~cross d ~cross e ~cross f ~cross g ~circle h",
       {"a", "b", "c", "d", "e", "fgh"},
       {"#", "#", "#", "#", "#", "#"}},
  };
  // "$$" is the localisation's "$".
  testing_support::scoped_instance<localizer> texts;
  const char table[] = "unused = \"x\"\n";
  // The length leaves out the terminating zero, which sizeof counts.
  texts->load_text(table, sizeof table - 1);
  for (const row& r : rows) {
    SCOPED_TRACE(r.text);
    text_with_buttons_widget line("strbuttonstext", nullptr, 0, 0);
    line.layout_text(r.text);
    EXPECT_EQ(segments(line), r.segments);
    EXPECT_EQ(buttons(line), r.buttons);
  }
}

TEST_F(TextWithButtonsWidget, the_pieces_line_up_and_the_line_is_centred) {
  text_with_buttons_widget line("strbuttonstext", nullptr, 0, 0);
  line.layout_text("Press ~ ~cross ~ to ~ jump");
  // "Press " is five cells and a space, 5 * 8 + 32 = 72 pixels. " to jump" is two spaces and six
  // cells, 64 + 48 = 112. The button's glyph is scaled by 0.66, to 5.28.
  const float segment0 = 72 * px, button = 8 * 0.66f * px, segment1 = 112 * px;
  EXPECT_NEAR(line.segment(0)->get_width(), segment0, 1e-6f);
  EXPECT_NEAR(line.button(0)->get_width(), button, 1e-6f);
  EXPECT_NEAR(line.segment(1)->get_width(), segment1, 1e-6f);
  EXPECT_FLOAT_EQ(line.segment(0)->get_x(), 0.0f);
  EXPECT_FLOAT_EQ(line.segment(0)->get_y(), 0.0f);
  EXPECT_NEAR(line.button(0)->get_x(), segment0, 1e-6f);
  EXPECT_FLOAT_EQ(line.button(0)->get_y(), 0.0f);
  EXPECT_NEAR(line.segment(1)->get_x(), segment0 + button, 1e-6f);
  EXPECT_FLOAT_EQ(line.segment(1)->get_y(), -0.015f);
  const float total = segment0 + button + segment1;
  EXPECT_NEAR(line.get_width(), total, 1e-6f);
  // The total is 72 + 5.28 + 112 = 189.28 pixels, so the line starts at 320 - 94.64 = 225.36
  // pixels.
  EXPECT_NEAR(line.get_x(), 0.5f - total / 2, 1e-6f);
  EXPECT_FLOAT_EQ(line.get_y(), 0.385f);
  EXPECT_FLOAT_EQ(line.get_height(), std::max(line.segment(0)->get_height(), line.button(0)->get_height()));
  // Drawn, the button's glyph starts where the segment ends.
  line.show();
  line.render();
  const float button_left = (line.get_x() + segment0) * 640.0f;
  bool found = false;
  // Any quad may match, so the test does not depend on the order in which segments and buttons are
  // drawn.
  for (const gfxQuad& q : gfx.quads) found = found || std::fabs(q.corner[0].x - button_left) < 1e-2f;
  EXPECT_TRUE(found) << button_left;
}

TEST_F(TextWithButtonsWidget, a_lone_button_or_nothing_at_all) {
  text_with_buttons_widget line("strbuttonstext", nullptr, 0, 0);
  line.layout_text("~square");
  EXPECT_NEAR(line.get_width(), line.button(0)->get_width(), 1e-7f);
  EXPECT_GT(line.get_width(), 0.0f);
  // The same widget is used again, so the glyph of the first layout must be gone: width 0, the
  // start exactly at the middle, and nothing drawn even when shown.
  line.layout_text("");
  EXPECT_FLOAT_EQ(line.get_width(), 0.0f);
  EXPECT_FLOAT_EQ(line.get_x(), 0.5f);
  EXPECT_FLOAT_EQ(line.get_y(), 0.385f);
  line.show();
  line.render();
  EXPECT_TRUE(gfx.quads.empty());
}

// The same string goes through both calls. The first must leave the line at 0.2, 0.8, and the
// second moves it to the centre at height 0.385.
TEST_F(TextWithButtonsWidget, set_text_keeps_the_place_and_layout_text_centres) {
  text_with_buttons_widget line("strbuttonstext", nullptr, 0, 0);
  line.move_to(0.2f, 0.8f);
  line.set_text("Hold ~ ~hold");
  EXPECT_FLOAT_EQ(line.get_x(), 0.2f);
  EXPECT_FLOAT_EQ(line.get_y(), 0.8f);
  EXPECT_EQ(segments(line)[0], "Hold ");
  line.layout_text("Hold ~ ~hold");
  EXPECT_NEAR(line.get_x(), 0.5f - line.get_width() / 2, 1e-6f);
  EXPECT_FLOAT_EQ(line.get_y(), 0.385f);
}

TEST_F(TextWithButtonsWidget, parts_are_hidden_on_layer_eight_and_the_scripts_line_scales_them) {
  text_with_buttons_widget plain("strbuttonstext", nullptr, 0, 0);
  for (int i = 0; i < text_with_buttons_widget::max_buttons; ++i) {
    EXPECT_FALSE(plain.segment(i)->is_shown());
    EXPECT_EQ(plain.segment(i)->get_layer(), 8);
    EXPECT_EQ(plain.button(i)->get_layer(), 8);
    EXPECT_STREQ(plain.segment(i)->get_name().c_str(), "strbuttonstext");
    EXPECT_STREQ(plain.button(i)->get_name().c_str(), "strbuttonsbutton");
    EXPECT_FLOAT_EQ(plain.button(i)->get_scale(0), 0.66f);
  }
  text_with_buttons_widget scripted("s", nullptr, 0, 0, "Go ~cross", "wfont", 2.0f);
  // The script's scale of 2 applies to the buttons as given, and the text gets it times 1.5151515,
  // which is 1 / 0.66. Text and buttons thus keep the ratio 1 to 0.66, here 3.03 to 2.
  EXPECT_FLOAT_EQ(scripted.segment(0)->get_scale(0), 2.0f * 1.5151515f);
  EXPECT_FLOAT_EQ(scripted.button(0)->get_scale(0), 2.0f);
  EXPECT_EQ(segments(scripted)[0], "Go");
  EXPECT_EQ(buttons(scripted)[0], "#");
  EXPECT_FLOAT_EQ(scripted.get_y(), 0.385f);
}

}  // namespace
}  // namespace zv
