/*
 * Checks projection, text output and the low-level console by putting a recorder in place of the
 * graphics interface and comparing the calls it logs as strings. Order and arguments both count,
 * so an extra or swapped call fails a test. The console's lines and initialised state and the two
 * projection settings live outside the fixture. SetUp therefore resets the console and TearDown
 * restores the projection values.
 */
#include "hwl/platform/render_platform.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hwl/graphics/testing/gfx_recorder.h"

namespace zv {
namespace {

class RenderPlatform : public ::testing::Test {
protected:
  void SetUp() override {
    gfx.install();
    // Without the reset, lines printed by an earlier test would appear in this one, and an already
    // initialised console would not set the clear colour again.
    low_level_console_shutdown();
    low_level_console_clear();
  }
  void TearDown() override {
    projection_fov_factor = 1.0f;
    projection_far_distance = 300.0f;
  }
  // The calls seen that begin with prefix.
  std::vector<std::string> calls(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const auto& c : gfx.calls)
      if (c.compare(0, prefix.size(), prefix) == 0) out.push_back(c);
    return out;
  }
  gfx_recorder gfx;
};

struct perspective {
  float fov, cx, cy, near_z, far_z, min_z, max_z;
};
// A global, because the function put into the table below must be a lambda without captures and so
// cannot reach a local of the test.
perspective g_perspective;

TEST_F(RenderPlatform, the_default_projection_looks_at_the_screen_centre) {
  // Starts from the recorder's own table and swaps a single entry, so the other calls, such as
  // those for the screen size, still reach the recorder.
  gfx_api table = *gfx_installed_api();
  table.set_perspective_matrix = [](float fov, float cx, float cy, float n, float f, float z0, float z1) {
    g_perspective = {fov, cx, cy, n, f, z0, z1};
  };
  const gfx_api* recorder = gfx_installed_api();
  gfx_install_api(&table);
  // The angle is 90 times the factor, so 0.5 gives 45. The centre is half the size in whole
  // pixels: 641 by 481 gives 320 and 240, not 320.5 and 240.5.
  struct row {
    int width, height;
    float fov_factor, far;
    perspective expected;
  } const rows[] = {
      {800, 600, 1.0f, 300.0f, {90, 400, 300, 0.02f, 300, 0, 1}},
      {641, 481, 1.0f, 300.0f, {90, 320, 240, 0.02f, 300, 0, 1}},
      {640, 480, 0.5f, 1000.0f, {45, 320, 240, 0.02f, 1000, 0, 1}},
  };
  for (const row& r : rows) {
    gfx.screen_width = r.width;
    gfx.screen_height = r.height;
    projection_fov_factor = r.fov_factor;
    projection_far_distance = r.far;
    gfx_set_default_projection();
    const perspective& p = g_perspective;
    // The angle gets a small tolerance for rounding, while the other values must match exactly.
    EXPECT_NEAR(p.fov, r.expected.fov, 1e-3) << r.width;
    EXPECT_EQ(p.cx, r.expected.cx);
    EXPECT_EQ(p.cy, r.expected.cy);
    EXPECT_EQ(p.near_z, r.expected.near_z);
    EXPECT_EQ(p.far_z, r.expected.far_z);
    EXPECT_EQ(p.min_z, 0.0f);
    EXPECT_EQ(p.max_z, 1.0f);
    EXPECT_EQ(get_screen_width(), r.width);
    EXPECT_EQ(get_screen_height(), r.height);
  }
  // The changed table is a local of this test, so the recorder goes back in before it ends.
  gfx_install_api(recorder);
}

TEST_F(RenderPlatform, print_text_draws_beside_its_position_in_the_console_font) {
  render_platform platform;
  // The packed colour takes these bytes in the order third, second, first, fourth from the top
  // down, which gives 0x33221144, or 857870660 in the log.
  const uint8_t colour[4] = {0x11, 0x22, 0x33, 0x44};
  // The text lands 20 to the right of the given position and 10 above it: 100,50 becomes 120,40.
  platform.print_text(100, 50, "fps 60", colour);
  EXPECT_EQ(gfx.calls, (std::vector<std::string>{"gfxSetFont(0)", "gfxSetFontColor(857870660)", "gfxSetFontZ(1)",
                                                 "gfxSetFontScale(1.2,1.2)", "gfxListAddString(120,40,fps 60)"}));
  EXPECT_EQ(857870660u, 0x33221144u);
  platform.set_draw_mode(2);
  EXPECT_EQ(platform.draw_mode(), 2);
}

TEST_F(RenderPlatform, console_init_sets_the_clear_colour_once_per_level) {
  low_level_console_init();
  low_level_console_init();
  EXPECT_EQ(calls("gfxSetClearColor"), std::vector<std::string>{"gfxSetClearColor(0,0,0,1)"});
  EXPECT_TRUE(low_level_console_initialised());
  // A shutdown arms the next init again, so the log then holds two clear colour calls in total.
  low_level_console_shutdown();
  EXPECT_FALSE(low_level_console_initialised());
  low_level_console_init();
  EXPECT_EQ(calls("gfxSetClearColor").size(), 2u);
}

TEST_F(RenderPlatform, console_keeps_the_last_sixteen_lines_of_39_characters) {
  EXPECT_EQ(low_level_console_line(0), nullptr);
  // These 82 characters split into lines of 39, 39 and 4.
  low_level_console_print("%s", std::string(39, 'a').append(39, 'b').append("tail").c_str());
  EXPECT_STREQ(low_level_console_line(0), std::string(39, 'a').c_str());
  EXPECT_STREQ(low_level_console_line(1), std::string(39, 'b').c_str());
  EXPECT_STREQ(low_level_console_line(2), "tail");
  EXPECT_EQ(low_level_console_line(3), nullptr);
  for (int i = 0; i < 15; ++i) low_level_console_print("line %d", i);
  // 18 lines were printed: the first two went.
  EXPECT_STREQ(low_level_console_line(0), "tail");
  EXPECT_STREQ(low_level_console_line(15), "line 14");
  EXPECT_EQ(low_level_console_line(16), nullptr);
  low_level_console_clear();
  EXPECT_EQ(low_level_console_line(0), nullptr);
}

TEST_F(RenderPlatform, console_draw_shows_its_lines_in_one_frame) {
  low_level_console_draw();
  // An empty console returns before it initialises itself, so not even the clear colour is set.
  EXPECT_TRUE(gfx.calls.empty());  // nothing to show
  low_level_console_print("first");
  low_level_console_print("second");
  low_level_console_draw();  // not initialised yet: it is now
  EXPECT_TRUE(low_level_console_initialised());
  // Font state is sent again for each line, but the list is opened and sent once. Lines are 13
  // apart: 30, then 43.
  EXPECT_EQ(gfx.calls, (std::vector<std::string>{
                           "gfxSetClearColor(0,0,0,1)", "gfxListInit", "gfxSetFont(0)", "gfxSetFontColor(2155905152)",
                           "gfxSetFontZ(1)", "gfxSetFontScale(2,2)", "gfxListAddString(15,30,first)", "gfxSetFont(0)",
                           "gfxSetFontColor(2155905152)", "gfxSetFontZ(1)", "gfxSetFontScale(2,2)",
                           "gfxListAddString(15,43,second)", "gfxListSend(1)"}));
  for (int i = 0; i < 20; ++i) low_level_console_print("more %d", i);
  // Drops the first frame's calls, so the count below covers this draw alone.
  gfx.calls.clear();
  low_level_console_draw();
  const auto strings = calls("gfxListAddString");
  ASSERT_EQ(strings.size(), 16u);
  // Of the 22 lines printed, the last sixteen remain. The sixteenth stands at 30 + 15 * 13 = 225.
  EXPECT_EQ(strings.back(), "gfxListAddString(15,225,more 19)");
}

}  // namespace
}  // namespace zv
