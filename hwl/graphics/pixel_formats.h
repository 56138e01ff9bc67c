#pragma once
// pixel_formats: texels of the renderer's formats to and from 8-bit R, G, B, A, and the image work
// of texture loading: TGA decoding, resampling and mip chains.
//
// Rules of the room:
// - Texels are little-endian words with the channels as the format names them from the top bit
//   (A8R8G8B8 is the word a<<24 | r<<16 | g<<8 | b); R8G8B8 is three bytes blue, green, red. Fewer
//   bits keep the top bits of each channel (truncation); formats without alpha read as opaque and
//   write their unused bits as 1.
// - Images in memory are rows top first, tightly packed.

#include <cstdint>

#include "core/base/memory.h"

namespace zv {

void encode_texel(uint32_t format, const uint8_t rgba[4], uint8_t* out);
void decode_texel(uint32_t format, const uint8_t* in, uint8_t rgba[4]);

// A whole image between 8-bit R, G, B, A and a format.
node_vector<uint8_t> encode_image(uint32_t format, const uint8_t* rgba, uint32_t width, uint32_t height);
node_vector<uint8_t> decode_image(uint32_t format, const uint8_t* texels, uint32_t width, uint32_t height);

struct rgba_image {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t format = 0;  // the file's own format: 21 for 32-bit TGAs, 22 for 24-bit, 24 or 25 for 16-bit
  node_vector<uint8_t> pixels;  // R, G, B, A, rows top first
};

// Decodes a TGA file image (any origin; uncompressed or run-length; true-colour, colour-mapped or
// grey). False when it is not one, or when its id, colour map or pixels are not all in it.
bool decode_tga(const uint8_t* bytes, int32_t size, rgba_image& out);

// Resamples with a triangle (tent) filter to the new size.
node_vector<uint8_t> resample_triangle(const uint8_t* rgba, uint32_t w, uint32_t h, uint32_t new_w, uint32_t new_h);
// The next level of a mip chain: each texel the mean of its 2x2 parents (a box filter).
node_vector<uint8_t> box_half(const uint8_t* rgba, uint32_t w, uint32_t h);
// The number of levels of a full chain down to 1x1.
uint32_t full_chain_levels(uint32_t w, uint32_t h);

}  // namespace zv
