// The subtitle line: how long a text stays in world time, replacing one, the enable switch across
// levels, the colour and what is drawn, and the longest text.
#include <gtest/gtest.h>

#include <string>

#include "core/testing/temp_folder.h"
#include "frontend/subtitles/subtitles.h"
#include "frontend/testing/widget_test_fixture.h"
#include "frontend/widgets/text_widgets.h"

namespace zv {
namespace {

// Each test starts with subtitles on and a fresh hidden block, whatever the test before it left in
// the file-wide state.
class Subtitles : public testing_support::widget_test {
protected:
  Subtitles() {
    // The subtitle block's font is the front end's default.
    dir.write("frontendfont.fon", testing_support::test_font_text());
    // Needed because subtitles_init switches them on only once per program, and a test that ended
    // with them off would otherwise silence the next one.
    subtitles_enable();
    subtitles_init();
  }
  // Runs before the base fixture's destructor, so the block is deleted while the fonts and hooks
  // are still installed.
  ~Subtitles() override { subtitles_clear(); }
  bool shown() const { return subtitle_widget()->is_shown(); }
  // The first frame advance at which the subtitle is hidden, stepping the world clock by 1/60 s.
  float hidden_after() {
    const float start = world_time;
    for (int frame = 1; frame < 1000; ++frame) {
      // Computed from the start each time, so rounding does not add up over the frames.
      world_time = start + static_cast<float>(frame) / 60.0f;
      subtitles_frame_advance();
      if (!shown()) return world_time - start;
    }
    // Not hidden within 999 frames, about 16.6 s. The negative value fails the callers' lower
    // bounds.
    return -1.0f;
  }
};

TEST_F(Subtitles, a_text_stays_a_twelfth_of_a_second_a_character) {
  struct row {
    std::string text;
    float seconds;
  } rows[] = {{"twenty-four characters!!", 2.0f}, {"x", 0.083333336f}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.text);
    // For the second row this relies on hidden_after having run the first text out.
    ASSERT_FALSE(shown());
    subtitle_show(r.text.c_str(), 1, 1, 1, 1);
    EXPECT_TRUE(shown());
    const float after = hidden_after();
    EXPECT_GT(after, r.seconds);
    // Hiding happens on the first frame past the time, so up to one frame late. From 0, frame 120
    // (2.0 s) still shows the 24 characters and frame 121 (about 2.017 s) hides them.
    EXPECT_LE(after, r.seconds + 1.0f / 60.0f + 1e-4f);
  }
}

TEST_F(Subtitles, the_block_is_laid_out_centred_near_the_bottom_in_front) {
  // Four w cells of 32 pixels make 128 / 640 = 0.2 and a space 0.05, so three words take 0.6 + 0.1
  // = 0.7 and the fourth wraps.
  subtitle_show("wwww wwww wwww wwww", 1.0f, 0.5f, 0.0f, 1.0f);
  text_block_widget& w = *subtitle_widget();
  EXPECT_STREQ(w.get_name().c_str(), "subtitle");
  EXPECT_FLOAT_EQ(w.get_x(), 0.5f);
  EXPECT_FLOAT_EQ(w.get_y(), 0.85f);
  EXPECT_EQ(w.get_layer(), 11);
  // 0.7 of the screen holds three words of 0.2 with their spaces.
  ASSERT_EQ(w.get_lines_used(), 2);
  EXPECT_STREQ(w.line(0)->get_text(), "wwww wwww wwww");
  EXPECT_EQ(w.line(0)->align_x, 2);
  EXPECT_EQ(w.line(0)->align_y, 1);
  EXPECT_FLOAT_EQ(w.line(1)->get_y(), 16 * 0.0020833334f);
  EXPECT_FLOAT_EQ(w.line(0)->get_abs_corner_color(0)[1], 0.5f) << "the lines take the given colour";
  subtitles_render();
  ASSERT_FALSE(gfx.quads.empty());
  // Alpha, red, green, blue from the top byte down: green 0.5 * 255 = 127.5 is cut to 0x7F.
  EXPECT_EQ(gfx.quads[0].corner[0].color, 0xFFFF7F00u);
  EXPECT_FLOAT_EQ(gfx.quads[0].depth, w.line(0)->layer_z());
}

TEST_F(Subtitles, a_second_text_replaces_the_first_and_restarts_the_time) {
  subtitle_show("twenty-four characters!!", 1, 1, 1, 1);
  world_time += 1.5f;
  subtitles_frame_advance();
  subtitle_show("twelve chars", 1, 1, 1, 1);
  EXPECT_STREQ(subtitle_widget()->get_text(), "twelve chars");
  const float after = hidden_after();
  // The first text had only 0.5 s left, so lasting over 1.0 s shows the restart, and the upper
  // bound shows that its 2 s length is gone too.
  EXPECT_GT(after, 1.0f);
  EXPECT_LT(after, 1.05f);
}

TEST_F(Subtitles, while_disabled_nothing_changes_and_the_switch_lasts_into_the_next_level) {
  subtitle_show("twenty-four characters!!", 1, 1, 1, 1);
  subtitles_disable();
  subtitle_show("other", 0, 0, 0, 1);
  EXPECT_STREQ(subtitle_widget()->get_text(), "twenty-four characters!!");
  EXPECT_FLOAT_EQ(subtitle_widget()->get_rel_corner_color(0)[0], 1.0f);
  // Well past the 2 s of the first text, so only the switch can be what keeps it up until
  // subtitles_enable.
  world_time += 5.0f;
  subtitles_frame_advance();
  EXPECT_TRUE(shown()) << "not hidden while disabled";
  subtitles_enable();
  subtitles_frame_advance();
  EXPECT_FALSE(shown());
  subtitles_disable();
  subtitles_clear();
  EXPECT_EQ(subtitle_widget(), nullptr);
  subtitle_show("no block", 1, 1, 1, 1);
  subtitles_init();
  EXPECT_FALSE(subtitles_enabled()) << "the next level keeps the scripts' choice";
  EXPECT_FALSE(shown());
}

TEST_F(Subtitles, a_text_of_1023_characters_is_shown) {
  std::string text;
  while (text.size() < 1023) text += "abcdefg ";
  // The loop adds 8 characters at a time and ends at 1024, so one is cut off to hit the limit
  // exactly.
  text.resize(1023);
  subtitle_show(text.c_str(), 1, 1, 1, 1);
  EXPECT_TRUE(shown());
  EXPECT_EQ(std::string(subtitle_widget()->get_text()).size(), 1023u);
  EXPECT_GT(subtitle_widget()->get_lines_used(), 5);
}

using SubtitlesDeathTest = Subtitles;

// 1024 is the shortest text refused. 1500 goes beyond the point where the length count stops, to
// show that the report prints the text itself and not just the counted part.
TEST_F(SubtitlesDeathTest, a_text_of_1024_characters_or_more_ends_the_program_with_the_whole_text) {
  struct row {
    size_t length;
    const char* report;  // the text's run of z in the report, then its end
  } const rows[] = {
      {1024, "Subtitle too long: z{1024}\n"},
      {1500, "Subtitle too long: z{1500}\n"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.length);
    const std::string text(r.length, 'z');
    ZV_EXPECT_FATAL(subtitle_show(text.c_str(), 1, 1, 1, 1), r.report);
  }
}

}  // namespace
}  // namespace zv
