/*
 * Checks the bitmap fonts end to end: reading of the metrics file, the quads queued for a text,
 * measuring, wrapping, sharing by name, and the fatal reports for bad files. The fixture class
 * puts a good metrics file into a temporary folder and stands a recorder and a material double in
 * for the graphics side, so a test builds a font and looks at what was recorded. Whether a file
 * manager holds a level package decides which of the two readers a font uses. Tests that cover
 * both therefore run the disk cases first and then load the level, which is not undone within a
 * test.
 */
#include "hwl/fonts/font.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include "core/files/file_manager.h"
#include "core/testing/report_capture.h"
#include "core/testing/scoped_install.h"
#include "core/testing/temp_folder.h"
#include "hwl/graphics/testing/gfx_recorder.h"
#include "visual/testing/material_double.h"

namespace zv {
namespace {

std::string fixture() { return testing_support::temp_folder::read_host(std::string(ZV_TEST_DATA) + "/frontendfont.fon"); }

class Font : public ::testing::Test {
protected:
  Font() : here(dir.path()), files(std::make_unique<file_manager>(file_manager_modes{false, false})) {
    files->set_root_name(pooled_string(dir.engine().c_str()));
    gfx.install();
    dir.write("frontendfont.fon", fixture());
  }
  // Reads through the file manager's text reader, as while a level is loaded.
  void level_loaded() { files->set_level_package(pooled_string("m1\\level"), pooled_string("m1")); }

  // Order matters here: members are destroyed from the last to the first, so the font manager goes
  // first and deletes its fonts while the material double and the recorder their materials rely on
  // are still alive.
  testing_support::temp_folder dir;
  testing_support::working_folder here;
  std::unique_ptr<file_manager> files;
  gfx_recorder gfx;
  scoped_material_double materials;
  testing_support::scoped_instance<font_manager> fonts;
};

TEST_F(Font, both_readers_read_the_one_glyph_block_layout) {
  test_support::report_capture reports;
  // The level row has to stay last, because a level package once set also sends later rounds
  // through the text reader.
  const struct {
    const char* reader;
    bool level;
    bool crlf;
  } readers[] = {{"disk", false, false}, {"disk, CR LF lines", false, true}, {"file manager", true, false}};
  for (const auto& r : readers) {
    SCOPED_TRACE(r.reader);
    std::string text = fixture();
    // The search resumes at i + 2 because the line feed now sits at i + 1; starting there would
    // find the same one again and never end.
    if (r.crlf)
      for (size_t i = text.find('\n'); i != std::string::npos; i = text.find('\n', i + 2)) text.replace(i, 1, "\r\n");
    dir.write("frontendfont.fon", text);
    if (r.level) level_loaded();
    // Cleared so that the warning looked for below comes from this round's reader and not from an
    // earlier one.
    reports.debug_output.clear();
    font f(pooled_string("frontendfont"));
    EXPECT_FLOAT_EQ(f.ascent(), 12.0f);
    EXPECT_FLOAT_EQ(f.descent(), 0.25f);
    EXPECT_FLOAT_EQ(f.scale(), 1.5f);
    const font_glyph& a = f.glyph('A');
    EXPECT_EQ(a.cellwidth, 8);
    EXPECT_EQ(a.cellheight, 12);
    EXPECT_EQ(a.glyph_width, 7);
    EXPECT_EQ(a.glyph_height, 11);
    EXPECT_EQ(a.glyph_origin_x, 1);
    EXPECT_EQ(a.glyph_origin_y, 2);
    const font_glyph& b = f.glyph('B');
    EXPECT_EQ(b.xoffset, 8);
    EXPECT_EQ(b.cellwidth, 6);
    EXPECT_EQ(b.cellheight, 10);
    EXPECT_EQ(f.glyph(' ').xoffset, 16);  // the block after the one left out
    // No block describes "C", so its glyph keeps the zeros it was constructed with.
    EXPECT_EQ(f.glyph('C').cellwidth, 0);
    // The block with "ascii 300" is left out with a warning.
    EXPECT_NE(reports.debug_output.find("frontendfont.fon: a glyph with ascii 300 is left out"), std::string::npos);
  }
}

TEST_F(Font, the_texture_comes_through_the_material_from_the_tga_folder) {
  font f(pooled_string("frontendfont"));
  ASSERT_EQ(material_double::names().size(), 1u);
  EXPECT_EQ(material_double::names()[0], "frontendfont");
  EXPECT_EQ(f.texture_width(), 64);  // the recorder's textures are 64x64
  EXPECT_EQ(gfx.texture_count("frontendfont"), 1);
}

TEST_F(Font, text_is_one_quad_per_drawn_character_above_the_descent) {
  font f(pooled_string("frontendfont"));
  EXPECT_EQ(f.draw_text("ACB", 0x00FFFFFF, 10, 100, 5, 1, 1), 0);  // alpha 0 draws nothing
  EXPECT_TRUE(gfx.quads.empty());
  // The scale is a static shared by all fonts. It is put back before the ASSERT below, which
  // leaves the test on failure and would otherwise skip the reset.
  font_manager::scale_x = 2.0f;
  // The result is 3 although two quads are queued: the length also counts characters without a
  // cell.
  EXPECT_EQ(f.draw_text("ACB", 0x80FF8040, 10, 100, 5, 1.5f, 0.5f), 3);
  font_manager::scale_x = 1.0f;
  ASSERT_EQ(gfx.quads.size(), 2u);  // "C" has no cell: skipped, the pen stays
  const gfxQuad& a = gfx.quads[0];
  // 100 - 6 + 1.5 = 95.5: up by the scaled cell height, then down by the descent, which is a
  // fraction of that height.
  const float top = 100 - 12 * 0.5f + 12 * 0.5f * 0.25f;
  EXPECT_FLOAT_EQ(a.corner[0].x, 10.0f);
  EXPECT_FLOAT_EQ(a.corner[0].y, top);
  // The quad is one unit wider than the cell, (8 + 1) * 2 * 1.5 = 27, so it ends at 37. The pen
  // moves by the cell alone, 24, so "B" starts at 34 and the two quads overlap by 3.
  EXPECT_FLOAT_EQ(a.corner[3].x, 10 + 9 * 2.0f * 1.5f);
  EXPECT_FLOAT_EQ(a.corner[3].y, top + 13 * 1.0f * 0.5f);
  // The texture coordinates stop at the cell's own edge, without the extra unit the rectangle has.
  EXPECT_FLOAT_EQ(a.corner[3].u, 8.0f / 64);
  EXPECT_FLOAT_EQ(a.corner[3].v, 12.0f / 64);
  EXPECT_EQ(a.corner[2].color, 0x80FF8040u);
  EXPECT_EQ(a.depth, 5.0f);
  EXPECT_EQ(a.blend_mode, 2u);
  EXPECT_NE(a.texture, nullptr);
  const gfxQuad& b = gfx.quads[1];
  EXPECT_FLOAT_EQ(b.corner[0].x, 10 + 8 * 2.0f * 1.5f);
  EXPECT_FLOAT_EQ(b.corner[0].u, 8.0f / 64);
}

TEST_F(Font, widths_heights_and_wrapping) {
  font f(pooled_string("frontendfont"));
  EXPECT_FLOAT_EQ(f.text_width("AB A", 4), 8 + 6 + 4 + 8);
  EXPECT_FLOAT_EQ(f.max_glyph_height("AB", 2), 12.0f);
  EXPECT_FLOAT_EQ(f.max_glyph_height("AB", 0), 0.0f);
  struct row {
    const char* text;
    float limit;
    bool fits;
    const char* wrapped;
  };
  // "A" is 8 wide, "B" 6, the space 4.
  const row rows[] = {
      {"AAAA", 20, false, "AAAA"},                // one word wider than the limit stays as it is
      {"AA BB AB", 40, true, "AA BB\nAB"},
      {"AA BB AB", 20, true, "AA\nBB\nAB"},
      {"AAAA B", 20, false, "AAAA\nB"},
      {"AB", 100, true, "AB"},
  };
  // Take "AA BB AB" with limit 20: "AA" is 16 and fits, "AA BB" is 32, so the space after "AA"
  // becomes a line feed and measuring restarts at "BB". "BB AB" is 30 and breaks likewise. In
  // "AAAA B" the first word is 32 with no earlier space to break at, so the result is false, yet
  // the next space still becomes a break.
  for (const row& r : rows) {
    // A writable copy, since wrapping replaces spaces in place; the length never changes.
    char text[32];
    std::snprintf(text, sizeof text, "%s", r.text);
    EXPECT_EQ(f.wrap_text(text, 1.0f, r.limit), r.fits) << r.text;
    EXPECT_STREQ(text, r.wrapped) << r.text;
  }
  // At scale 1 the text is 32 wide and would fit in 40; at scale 2 it is 64 and has to break,
  // leaving lines of 32 and 24.
  char text[] = "AA BB";
  EXPECT_TRUE(f.wrap_text(text, 2.0f, 40));  // widths times the scale
  EXPECT_STREQ(text, "AA\nBB");
}

TEST_F(Font, the_manager_shares_fonts_by_name_and_counts_their_users) {
  font_manager& m = *fonts;
  font* a = m.load_font(pooled_string("frontendfont"));
  EXPECT_EQ(m.load_font(pooled_string("frontendfont")), a);
  EXPECT_EQ(m.font_count(), 1);
  EXPECT_EQ(m.release_font(a), 1);
  // The last release deletes the font, so from here on the pointer may not be used.
  EXPECT_EQ(m.release_font(a), 0);
  EXPECT_EQ(m.font_count(), 0);
  EXPECT_EQ(gfx.texture_count("frontendfont"), 0);  // the material let its texture go
  m.load_font(pooled_string("frontendfont"));
  m.load_font(pooled_string("frontendfont"));
  m.unload_level();
  EXPECT_EQ(m.font_count(), 1);
  // The manager's end destroys it whatever its count (checked by the leak checker at exit).
}

TEST(RotatePoint, turns_about_the_centre) {
  float x = 3, y = 2;
  // With p = 2 and q = 0, a quarter turn gives x = 1 + 0 and y = 2 - 2 = 0: a positive angle
  // carries a point on the +x side towards smaller y.
  rotate_point(x, y, 1, 2, static_cast<float>(M_PI / 2));
  EXPECT_NEAR(x, 1.0f, 1e-5f);
  EXPECT_NEAR(y, 0.0f, 1e-5f);
}

// Googletest runs suites whose names end in DeathTest before the others, hence a separate name for
// the same fixture.
class FontDeathTest : public Font {};

// The fixture with its first `from` replaced by `to`.
std::string edited(const std::string& from, const std::string& to) {
  std::string text = fixture();
  const size_t at = text.find(from);
  // A text that does not occur leaves the file unchanged and valid, so rows that use this must
  // match the fixture's spelling exactly.
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

TEST_F(FontDeathTest, bad_metrics_files_are_fatal_and_named_by_either_reader) {
  const std::string text = fixture();
  // The percentages are tied to the fixture's length and layout; adding or resizing blocks there
  // can move a cut into another glyph.
  auto cut = [&](int percent) { return text.substr(0, text.size() * static_cast<size_t>(percent) / 100); };
  struct row {
    const char* fault;
    std::string file;
    // A regular expression. The missing cell height row gives no value in it because the readers
    // differ: the disk reader stays on the line and finds nothing, while the text reader runs on
    // and takes the next keyword as the value.
    const char* report;
  };
  // "nan" and "inf" are accepted by strtof and 1e39 overflows to infinity, so these rows rest on
  // the finite check. The 3000 digits are cut to the line buffer, so only their start is matched.
  const row rows[] = {
      {"cut in the header", cut(7), "Font metrics file bad\\.fon ends before its header does\\."},
      {"cut in the first glyph", cut(30), "Font metrics file bad\\.fon ends in glyph 1 of 4\\."},
      {"cut in the second glyph", cut(45), "Font metrics file bad\\.fon ends in glyph 2 of 4\\."},
      {"cut in the last glyph", cut(90), "Font metrics file bad\\.fon ends in glyph 4 of 4\\."},
      {"more glyphs than blocks", edited("numglyphs 4", "numglyphs 9"), "ends in glyph 5 of 9\\."},
      {"an ascent that is not a number", edited("ascent 12", "ascent nan"), "bad\\.fon: bad ascent \"nan\"\\."},
      {"an infinite descent", edited("descent 0.25", "descent inf"), "bad descent \"inf\""},
      {"a negative descent", edited("descent 0.25", "descent -0.25"), "bad descent \"-0\\.25\""},
      {"a negative scale", edited("scale 1.5", "scale -1.5"), "bad scale \"-1\\.5\""},
      {"a scale past the floats", edited("scale 1.5", "scale 1e39"), "bad scale \"1e39\""},
      {"a negative glyph count", edited("numglyphs 4", "numglyphs -2"), "bad numglyphs \"-2\""},
      {"a glyph count that is a word", edited("numglyphs 4", "numglyphs four"), "bad numglyphs \"four\""},
      {"an ascii that is a word", edited("ascii 66", "ascii B"), "bad ascii \"B\""},
      {"a negative cell width", edited("cellwidth 8", "cellwidth -8"), "bad cellwidth \"-8\""},
      {"a fractional offset", edited("xoffset 8", "xoffset 8.5"), "bad xoffset \"8\\.5\""},
      {"a missing cell height", edited("cellheight 12", "cellheight"), "bad cellheight"},
      {"a negative glyph height", edited("glyphheight 11", "glyphheight -11"), "bad glyphheight \"-11\""},
      {"a value longer than a line", edited("xoffset 0", "xoffset " + std::string(3000, '7')), "bad xoffset \"7777"},
  };
  for (bool level : {false, true}) {
    if (level) level_loaded();
    for (const row& r : rows) {
      SCOPED_TRACE(std::string(r.fault) + (level ? ", through the file manager" : ", from disk"));
      dir.write("bad.fon", r.file);
      ZV_EXPECT_FATAL(font(pooled_string("bad")), r.report);
    }
  }
}

TEST_F(Font, glyph_origins_may_be_negative_and_a_font_of_no_glyphs_needs_no_blocks) {
  for (bool level : {false, true}) {
    SCOPED_TRACE(level ? "through the file manager" : "from disk");
    if (level) level_loaded();
    dir.write("frontendfont.fon", edited("glyphOriginx 1", "glyphOriginx -1"));
    // The temporary font lives until the end of the full statement, so the glyph reference is
    // still valid when it is read.
    EXPECT_EQ(font(pooled_string("frontendfont")).glyph('A').glyph_origin_x, -1);
    const std::string text = fixture();
    // The position comes from the unedited text but fits the edited one too, as replacing 4 by 0
    // keeps the length. What remains is the header alone.
    dir.write("none.fon", edited("numglyphs 4", "numglyphs 0").substr(0, text.find("glyphnum")));
    EXPECT_EQ(font(pooled_string("none")).glyph('A').cellwidth, 0);
  }
}

TEST_F(FontDeathTest, metrics_files_that_cannot_be_read_are_fatal_and_name_the_file) {
  ZV_EXPECT_FATAL(font(pooled_string("missing")),
                  "Unable to load font metrics file missing\\.fon, most likely because it isn't there\\.");
  dir.write("empty.fon", "");
  ZV_EXPECT_FATAL(font(pooled_string("empty")), "Font metrics file empty\\.fon is zero-length\\?  That's wild\\.");
  // The second line does contain "width", but only its first token counts.
  dir.write("bad.fon", "name\nheight 16 width 16\n");
  ZV_EXPECT_FATAL(font(pooled_string("bad")), "Bad token in font file\\.");
  level_loaded();
  ZV_EXPECT_FATAL(font(pooled_string("missing")),
                  "Unable to load font metrics file missing\\.fon, most likely because it isn't there\\.");
  ZV_EXPECT_FATAL(font(pooled_string("bad")), "Bad token in font file\\.");
}

}  // namespace
}  // namespace zv
