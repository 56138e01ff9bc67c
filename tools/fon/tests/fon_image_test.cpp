// The texture of the sample game's ".fon" fonts over the built-in 8x12 cells: only white texels,
// so a quad filtered past a cell's edge blends the text's colour and nothing else, and the glyphs
// where the metrics say.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "hwl/graphics/font8x12_image.h"
#include "tools/fon/fon_writer.h"

namespace zv::tools {
namespace {

// Texel (x, y), y from the top, of a 128 x 128 bottom-origin 32-bit TGA as ARGB.
uint32_t texel(const std::string& tga, int x, int y) {
  const auto* p = reinterpret_cast<const uint8_t*>(tga.data()) + 18 + ((127 - y) * 128 + x) * 4;
  return static_cast<uint32_t>(p[3]) << 24 | static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[0];
}

TEST(FonImage, every_texel_is_white_and_the_glyphs_stand_in_the_cells_of_the_metrics) {
  const std::string image = fon_image8x12();
  ASSERT_EQ(image.size(), static_cast<size_t>(font8x12_image_size));
  const std::string builtin(reinterpret_cast<const char*>(font8x12_image()), font8x12_image_size);
  EXPECT_EQ(image.substr(0, 18), builtin.substr(0, 18)) << "the same header";
  EXPECT_EQ(image.substr(18 + 65536), builtin.substr(18 + 65536)) << "the same footer";
  int off_white = 0, alpha_changed = 0;
  for (int y = 0; y < 128; ++y) {
    for (int x = 0; x < 128; ++x) {
      const uint32_t t = texel(image, x, y);
      if ((t & 0x00FFFFFFu) != 0x00FFFFFFu) ++off_white;
      if ((t >> 24) != (texel(builtin, x, y) >> 24)) ++alpha_changed;
    }
  }
  EXPECT_EQ(off_white, 0) << "no key colour and no black around or inside the cells";
  EXPECT_EQ(alpha_changed, 0);
  // The glyph texels of the cells the metrics give, by code: W, M and V fill their cells' edges.
  const fon_font metrics = fon_font8x12();
  for (const char c : {'W', 'M', 'V', 'a'}) {
    const fon_glyph& g = metrics.glyphs[static_cast<size_t>(c - 32)];
    const uint8_t* rows = font8x12_glyphs[c - 32];
    for (int r = 0; r < g.cellheight; ++r) {
      for (int b = 0; b < g.cellwidth; ++b) {
        const bool ink = (rows[r] & (0x80 >> b)) != 0;
        EXPECT_EQ(texel(image, g.xoffset + b, g.yoffset + r) >> 24, ink ? 0xFFu : 0u) << c << " " << b << "," << r;
      }
    }
  }
}

}  // namespace
}  // namespace zv::tools
