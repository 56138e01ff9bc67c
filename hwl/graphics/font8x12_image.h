#pragma once
// font8x12_image: the built-in font "font8x12" as the program carries it: a 128x128 uncompressed
// 32-bit TGA (bottom-left origin, 8 alpha bits, TGA 2.0 footer) of 65580 bytes. Cells of 8x12
// texels for the codes 32 to 127, 14 to a row from the top left, each followed by one key-coloured
// column and each row of cells by one key-coloured row; the rest of the image is key-coloured.
// Glyph texels are white on transparent black; the key colour is 0x00FF00FF. The glyphs come from
// font8x12_glyphs.cpp, which tools/font8x12 writes from a bitmap font.

#include <cstdint>

namespace zv {

inline constexpr int font8x12_image_size = 65580;
inline constexpr uint32_t font8x12_key_color = 0x00FF00FF;

// Rows top first, the leftmost texel in the top bit; glyphs[c - 32] is code c.
using font8x12_glyph_rows = uint8_t[96][12];
extern const font8x12_glyph_rows font8x12_glyphs;

// Writes the image of the glyphs into out.
void build_font8x12_image(const font8x12_glyph_rows& glyphs, uint8_t (&out)[font8x12_image_size]);
// The program's image (built from font8x12_glyphs on first use).
const uint8_t* font8x12_image();

}  // namespace zv
