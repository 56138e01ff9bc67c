#pragma once
// font8x12_maker: the built-in font's glyphs from a console bitmap font (PSF version 1 or 2, as
// Debian's console fonts are, gunzipped). Codes 32 to 127 are looked up through the font's Unicode
// table (or by glyph number when it has none); the font must be 8 pixels wide and 12 high, or 13
// high with an empty top row in all those glyphs (which is dropped). The program font8x12_maker
// writes hwl/graphics/font8x12_glyphs.cpp and, for a look, the image the program builds from it.

#include <cstdint>
#include <string>
#include <vector>

namespace zv::tools {

struct psf_font {
  uint32_t width = 0, height = 0;
  uint32_t bytes_per_glyph = 0;
  std::vector<uint8_t> glyphs;              // glyph_count * bytes_per_glyph
  std::vector<std::vector<uint32_t>> codes;  // per glyph, the code points it shows (empty: no table)
  uint32_t glyph_count = 0;
};

// False with a reason for anything that is not a whole PSF font.
bool read_psf(const std::string& bytes, psf_font& font, std::string& error);
// The 96 glyphs of codes 32..127 as rows of 8 bits, top first (127 blank when the font has none).
bool glyphs_8x12(const psf_font& font, uint8_t (&rows)[96][12], std::string& error);
// The C++ source of the engine's glyph table.
std::string glyph_table_source(const uint8_t (&rows)[96][12], const std::string& origin);

}  // namespace zv::tools
