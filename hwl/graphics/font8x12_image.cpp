/*
 * Builds a 128 by 128 TGA image in memory from one-bit glyph rows, white on transparent black over
 * a key-colour background.
 */
#include "hwl/graphics/font8x12_image.h"

#include <cstring>

namespace zv {

void build_font8x12_image(const font8x12_glyph_rows& glyphs, uint8_t (&out)[font8x12_image_size]) {
  std::memset(out, 0, sizeof out);
  out[2] = 2;                   // uncompressed true colour
  out[12] = 128, out[14] = 128;  // width, height
  out[16] = 32;
  out[17] = 0x08;  // 8 alpha bits, rows bottom first
  uint8_t* pixels = out + 18;
  // Takes y from the top but stores rows bottom first, so y = 0 lands in the last row. Bytes go in
  // as B, G, R, A.
  auto put = [&](int x, int y, uint32_t argb) {
    uint8_t* p = pixels + ((127 - y) * 128 + x) * 4;
    p[0] = argb & 0xFF, p[1] = (argb >> 8) & 0xFF, p[2] = (argb >> 16) & 0xFF, p[3] = argb >> 24;
  };
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 128; ++x) put(x, y, font8x12_key_color);
  for (int c = 0; c < 96; ++c) {
    // Cells of 9 by 13 leave a key-coloured line right of and below each 8 by 12 glyph. Glyph 15
    // starts at (9, 13).
    const int x0 = (c % 14) * 9, y0 = (c / 14) * 13;
    for (int r = 0; r < 12; ++r)
      for (int b = 0; b < 8; ++b) put(x0 + b, y0 + r, (glyphs[c][r] & (0x80 >> b)) ? 0xFFFFFFFFu : 0u);
  }
  // The footer follows the 65536 pixel bytes; its first 8 bytes stay zero, and the 18 copied
  // include the terminator.
  std::memcpy(out + 18 + 65536 + 8, "TRUEVISION-XFILE.", 18);
}

}  // namespace zv
