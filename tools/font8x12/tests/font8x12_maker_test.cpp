/*
 * Checks the font reader and glyph picker against a real font file and against small fonts built
 * in memory. psf2 assembles those with le32, giving each glyph a fill byte that tells which glyph
 * was picked. The tests then run read_psf and glyphs_8x12 in that order and compare rows or error
 * texts.
 */
#include "tools/font8x12/font8x12_maker.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "hwl/graphics/font8x12_image.h"

namespace zv::tools {
namespace {

std::string read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void le32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// A version-2 font of `count` glyphs, glyph g filled with the byte g + 1 (a used top row), whose
// Unicode table gives glyph g the code 127 - g when `table` is set.
std::string psf2(uint32_t count, uint32_t height, bool table) {
  std::string s;
  le32(s, 0x864AB572u);
  le32(s, 0);
  // The header size, which is also where the glyph bytes start.
  le32(s, 32);
  le32(s, table ? 1 : 0);
  le32(s, count);
  // Bytes per glyph equal the height because a row 8 pixels wide takes one byte.
  le32(s, height);
  le32(s, height);
  le32(s, 8);
  for (uint32_t g = 0; g < count; ++g) s += std::string(height, static_cast<char>(g + 1));
  if (table)
    for (uint32_t g = 0; g < count; ++g) {
      // Codes stay below 128, so each is a single UTF-8 byte; 96 glyphs cover 127 down to 32.
      s += static_cast<char>(127 - g);
      s += '\xFF';
    }
  return s;
}

TEST(Font8x12Maker, the_programs_glyph_table_is_the_one_its_font_gives) {
  psf_font font;
  std::string error;
  ASSERT_TRUE(read_psf(read(std::string(ZV_TEST_DATA) + "/Lat15-Fixed13.psf"), font, error)) << error;
  uint8_t rows[96][12];
  ASSERT_TRUE(glyphs_8x12(font, rows, error)) << error;
  // Fails when the compiled-in table and the font file no longer agree.
  EXPECT_EQ(std::memcmp(rows, font8x12_glyphs, sizeof rows), 0);
  EXPECT_EQ(rows[127 - 32][5], 0);  // DEL has no glyph of its own: blank
  EXPECT_NE(rows['H' - 32][5], 0);
}

TEST(Font8x12Maker, codes_are_found_through_the_unicode_table_or_by_glyph_number) {
  psf_font font;
  std::string error;
  uint8_t rows[96][12];
  ASSERT_TRUE(read_psf(psf2(128, 12, false), font, error)) << error;
  ASSERT_TRUE(glyphs_8x12(font, rows, error)) << error;
  // Without a table 'A' is glyph 65, filled with 66; with the table below it is glyph 62, filled
  // with 63.
  EXPECT_EQ(rows['A' - 32][0], 'A' + 1);
  ASSERT_TRUE(read_psf(psf2(96, 12, true), font, error)) << error;
  ASSERT_TRUE(glyphs_8x12(font, rows, error)) << error;
  EXPECT_EQ(rows['A' - 32][0], 127 - 'A' + 1);  // glyph 127 - c shows c
}

TEST(Font8x12Maker, fonts_it_cannot_use_are_refused_with_a_reason) {
  struct row {
    std::string bytes;
    const char* error;
  };
  // The length 4 is explicit because the zero mode byte would otherwise end the literal.
  std::string psf1_12 = std::string("\x36\x04\x00\x0C", 4) + std::string(256 * 12, '\0');
  // Each entry fails at a different check. The 40-glyph font has codes 32 to 39, so 40 is the
  // first one missing; the last font's table stops after the third glyph's code, before its 0xFF.
  const row rows[] = {
      {"not a font", "not a PSF font"},
      {psf2(128, 12, false).substr(0, 200), "the glyphs run past the end of the file"},
      {psf2(128, 13, false), "the top row of a 13-row glyph is not empty"},
      {psf2(128, 16, false), "the font is not 8x12 or 8x13"},
      {psf2(40, 12, false), "no glyph for code 40"},
      {psf2(96, 12, true).substr(0, 32 + 96 * 12 + 5), "the Unicode table ends early"},
  };
  for (const row& r : rows) {
    psf_font font;
    std::string error;
    uint8_t glyphs[96][12];
    const bool ok = read_psf(r.bytes, font, error) && glyphs_8x12(font, glyphs, error);
    EXPECT_FALSE(ok) << r.error;
    EXPECT_EQ(error, r.error);
  }
  psf_font font;
  std::string error;
  uint8_t glyphs[96][12];
  // An all-blank version 1 font is accepted: empty glyphs are no error.
  EXPECT_TRUE(read_psf(psf1_12, font, error) && glyphs_8x12(font, glyphs, error)) << error;
}

}  // namespace
}  // namespace zv::tools
