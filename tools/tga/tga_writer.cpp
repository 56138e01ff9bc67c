/*
 * Encodes 8-bit RGBA pixels as an uncompressed TGA held in a string. tga_solid fills a pixel
 * buffer and hands it to tga_image, which builds the header and then appends the rows. Saving the
 * bytes is left to the caller.
 */
#include "tools/tga/tga_writer.h"

namespace zv::tools {

std::string tga_image(uint32_t w, uint32_t h, const std::vector<uint8_t>& rgba, int depth, bool top_first,
                      bool alpha_bit) {
  std::string out(18, '\0');
  out[2] = 2;
  out[12] = static_cast<char>(w & 0xFF), out[13] = static_cast<char>(w >> 8);
  out[14] = static_cast<char>(h & 0xFF), out[15] = static_cast<char>(h >> 8);
  out[16] = static_cast<char>(depth);
  const int attribute = depth == 32 ? 8 : (depth == 16 && alpha_bit ? 1 : 0);
  // The 0x20 bit must agree with the row order used below, or the image shows upside down.
  out[17] = static_cast<char>(attribute | (top_first ? 0x20 : 0));
  for (uint32_t i = 0; i < h; ++i) {
    const uint32_t y = top_first ? i : h - 1 - i;
    for (uint32_t x = 0; x < w; ++x) {
      const uint8_t* p = &rgba[(static_cast<size_t>(y) * w + x) * 4];
      if (depth == 16) {
        // With the top bit set, red 255, green 128, blue 0 gives 0x8000 | 0x7C00 | 0x0200 =
        // 0xFE00.
        const uint32_t v = (alpha_bit ? (p[3] >= 128 ? 1u : 0u) : 1u) << 15 | (p[0] >> 3) << 10 | (p[1] >> 3) << 5 |
                           (p[2] >> 3);
        out += static_cast<char>(v & 0xFF);
        out += static_cast<char>(v >> 8);
      } else {
        out += static_cast<char>(p[2]);
        out += static_cast<char>(p[1]);
        out += static_cast<char>(p[0]);
        if (depth == 32) out += static_cast<char>(p[3]);
      }
    }
  }
  return out;
}

std::string tga_solid(uint32_t w, uint32_t h, uint8_t r, uint8_t g, uint8_t b, uint8_t a, int depth) {
  std::vector<uint8_t> rgba;
  for (size_t i = 0; i < static_cast<size_t>(w) * h; ++i) rgba.insert(rgba.end(), {r, g, b, a});
  return tga_image(w, h, rgba, depth, false);
}

}  // namespace zv::tools
