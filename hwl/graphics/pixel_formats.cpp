/*
 * Converts texels between packed device formats and 8-bit R, G, B, A, decodes TGA images, and
 * scales images down or to a new size. Four bytes per pixel in R, G, B, A order is the common form
 * every image function here takes or returns. decode_tga checks the header, then has the whole
 * file walked for completeness, and only then passes it to the 16-bit reader here or to stb_image;
 * both helpers rely on the header check made before them. Resampling works in floats, running one
 * row filter twice with a transpose between the passes. The functions share no state, so calls are
 * independent of each other.
 */
#include "hwl/graphics/pixel_formats.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "hwl/graphics/device_formats.h"
#include "hwl/graphics/device_objects.h"

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_TGA
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_NO_FAILURE_STRINGS
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#endif
#include <stb/stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace zv {
namespace {

// Built from single bytes, so the result depends neither on the alignment of p nor on the byte
// order of the machine.
uint16_t read16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t read32(const uint8_t* p) {
  // Each byte is made unsigned before it is shifted: a top byte of 0x80 or more shifted by 24 as a
  // plain int would reach the sign bit.
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
void write16(uint8_t* p, uint32_t v) { p[0] = v & 0xFF, p[1] = (v >> 8) & 0xFF; }
void write32(uint8_t* p, uint32_t v) { p[0] = v & 0xFF, p[1] = (v >> 8) & 0xFF, p[2] = (v >> 16) & 0xFF, p[3] = v >> 24; }
// A field of n bits widened to 8 by repeating its top bits.
uint8_t widen(uint32_t v, int bits) {
  // v must already be masked to its field, since higher bits would leak into the repeated part.
  // With 5 bits, 31 becomes 0xF8 | 0x07 = 255 and 16 becomes 0x80 | 0x04 = 132, so full scale
  // stays full scale and 0 stays 0. One repeat fills the byte only for fields of 4 bits or more.
  const uint32_t w = v << (8 - bits);
  return static_cast<uint8_t>(w | (w >> bits));
}

// An uncompressed or run-length 16-bit true-colour TGA: X1R5G5B5 texels, the top bit the alpha bit
// when the file says it has one; rows bottom first unless the origin bit (0x20) says top.
bool decode_tga16(const uint8_t* bytes, int32_t size, rgba_image& out) {
  const uint32_t w = read16(bytes + 12), h = read16(bytes + 14);
  const bool rle = (bytes[2] & 8) != 0, top_first = (bytes[17] & 0x20) != 0;
  const bool has_alpha = (bytes[17] & 0x0F) != 0;
  if (w == 0 || h == 0) return false;
  const size_t count = static_cast<size_t>(w) * h;
  // Pixels follow the 18-byte header and the image id, whose length is byte 0. No colour map is
  // skipped, because decode_tga sends only files without one here.
  size_t at = 18u + bytes[0];
  node_vector<uint16_t> texels;
  texels.reserve(count);
  while (texels.size() < count) {
    if (!rle) {
      if (at + 2 > static_cast<size_t>(size)) return false;
      texels.push_back(read16(bytes + at));
      at += 2;
      continue;
    }
    if (at >= static_cast<size_t>(size)) return false;
    const uint8_t packet = bytes[at++];
    // The low seven bits hold the length less one: 0x83 is one stored texel repeated 4 times, 0x03
    // is 4 texels stored in turn.
    const size_t run = (packet & 0x7F) + 1u;
    if (packet & 0x80) {
      if (at + 2 > static_cast<size_t>(size)) return false;
      const uint16_t v = read16(bytes + at);
      at += 2;
      // The size test cuts a run that goes past the last pixel, so texels ends with exactly count
      // entries.
      for (size_t i = 0; i < run && texels.size() < count; ++i) texels.push_back(v);
    } else {
      for (size_t i = 0; i < run && texels.size() < count; ++i) {
        if (at + 2 > static_cast<size_t>(size)) return false;
        texels.push_back(read16(bytes + at));
        at += 2;
      }
    }
  }
  // Nothing is written to out until every texel has been read, so a false return leaves the
  // caller's image as it was.
  out.width = w;
  out.height = h;
  out.format = has_alpha ? fmt_a1r5g5b5 : fmt_x1r5g5b5;
  out.pixels.assign(count * 4, 0);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      const uint32_t v = texels[static_cast<size_t>(y) * w + x];
      // For a bottom-first file of height 4, file row 0 lands in output row 3 and file row 3 in
      // output row 0.
      const uint32_t row = top_first ? y : h - 1 - y;
      uint8_t* p = &out.pixels[(static_cast<size_t>(row) * w + x) * 4];
      p[0] = widen((v >> 10) & 0x1F, 5), p[1] = widen((v >> 5) & 0x1F, 5), p[2] = widen(v & 0x1F, 5);
      p[3] = (!has_alpha || (v & 0x8000)) ? 0xFF : 0;
    }
  return true;
}

// Whether every pixel the header promises is in the file: the header, the image id and the
// colour map come first, then the pixels, plain or in run-length packets (each a count byte and
// one pixel for a run, or that many pixels).
bool tga_complete(const uint8_t* bytes, int32_t size) {
  const size_t end = static_cast<size_t>(size);
  const uint8_t image_type = bytes[2], depth = bytes[16];
  const uint64_t pixels = static_cast<uint64_t>(read16(bytes + 12)) * read16(bytes + 14);
  // Rounds bits up to whole bytes, so a depth of 15 counts as 2 bytes, the same as 16.
  const size_t pixel_bytes = (depth + 7u) / 8u;
  if (pixels == 0 || pixel_bytes == 0) return false;
  size_t at = 18u + bytes[0];
  // Entry count times entry size: a map of 256 entries of 24 bits takes 768 bytes. It is skipped
  // whenever the header declares one, whatever the image type.
  if (bytes[1] == 1) at += static_cast<size_t>(read16(bytes + 5)) * ((bytes[7] + 7u) / 8u);
  // Has to come before the subtractions below: end - at is unsigned and would wrap to a huge value
  // if at were past the end.
  if (at > end) return false;
  // The product is taken in 64 bits, so even a 65535 by 65535 header cannot wrap to a small number
  // and pass.
  if (!(image_type & 8)) return pixels * pixel_bytes <= end - at;
  for (uint64_t got = 0; got < pixels;) {
    if (at >= end) return false;
    const uint8_t packet = bytes[at++];
    const uint32_t run = (packet & 0x7Fu) + 1u;
    const size_t stored = (packet & 0x80) ? pixel_bytes : run * pixel_bytes;
    // The last packet must be stored whole, even when it holds more pixels than the image still
    // needs.
    if (stored > end - at) return false;
    at += stored;
    got += run;
  }
  return true;
}

}  // namespace

// Low bits are dropped, not rounded, so a trip through a narrow format changes values: red 200 is
// stored in five bits as 25 and decodes to 206. One-bit alpha splits at 128, so 127 decodes to 0
// and 128 to 255. An unlisted format leaves out untouched.
void encode_texel(uint32_t f, const uint8_t c[4], uint8_t* out) {
  const uint32_t r = c[0], g = c[1], b = c[2], a = c[3];
  switch (f) {
    case fmt_a8r8g8b8: write32(out, a << 24 | r << 16 | g << 8 | b); break;
    case fmt_x8r8g8b8: write32(out, 0xFFu << 24 | r << 16 | g << 8 | b); break;
    case fmt_r8g8b8: out[0] = c[2], out[1] = c[1], out[2] = c[0]; break;
    case fmt_r5g6b5: write16(out, (r >> 3) << 11 | (g >> 2) << 5 | (b >> 3)); break;
    case fmt_x1r5g5b5: write16(out, 1u << 15 | (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3)); break;
    case fmt_a1r5g5b5: write16(out, (a >= 128 ? 1u : 0u) << 15 | (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3)); break;
    case fmt_a4r4g4b4: write16(out, (a >> 4) << 12 | (r >> 4) << 8 | (g >> 4) << 4 | (b >> 4)); break;
    default: break;
  }
}

// Narrow fields are masked out and then widened, so the brightest stored value reads as 255. An
// unlisted format gives transparent black, unlike encode_texel, which writes nothing for one.
void decode_texel(uint32_t f, const uint8_t* in, uint8_t c[4]) {
  switch (f) {
    case fmt_a8r8g8b8:
    case fmt_x8r8g8b8: {
      const uint32_t v = read32(in);
      c[0] = (v >> 16) & 0xFF, c[1] = (v >> 8) & 0xFF, c[2] = v & 0xFF;
      c[3] = f == fmt_a8r8g8b8 ? static_cast<uint8_t>(v >> 24) : 0xFF;
      break;
    }
    case fmt_r8g8b8: c[0] = in[2], c[1] = in[1], c[2] = in[0], c[3] = 0xFF; break;
    case fmt_r5g6b5: {
      const uint32_t v = read16(in);
      c[0] = widen(v >> 11, 5), c[1] = widen((v >> 5) & 0x3F, 6), c[2] = widen(v & 0x1F, 5), c[3] = 0xFF;
      break;
    }
    case fmt_x1r5g5b5:
    case fmt_a1r5g5b5: {
      const uint32_t v = read16(in);
      c[0] = widen((v >> 10) & 0x1F, 5), c[1] = widen((v >> 5) & 0x1F, 5), c[2] = widen(v & 0x1F, 5);
      c[3] = (f == fmt_x1r5g5b5 || (v & 0x8000)) ? 0xFF : 0;
      break;
    }
    case fmt_a4r4g4b4: {
      const uint32_t v = read16(in);
      c[0] = widen((v >> 8) & 0xF, 4), c[1] = widen((v >> 4) & 0xF, 4), c[2] = widen(v & 0xF, 4);
      c[3] = widen(v >> 12, 4);
      break;
    }
    default: c[0] = c[1] = c[2] = c[3] = 0; break;
  }
}

node_vector<uint8_t> encode_image(uint32_t f, const uint8_t* rgba, uint32_t w, uint32_t h) {
  const uint32_t bytes = format_bytes(f);
  node_vector<uint8_t> out(static_cast<size_t>(w) * h * bytes);
  for (size_t i = 0; i < static_cast<size_t>(w) * h; ++i) encode_texel(f, rgba + i * 4, &out[i * bytes]);
  return out;
}

// Source rows must follow each other without padding; texels with a wider row pitch have to be
// packed before they come here.
node_vector<uint8_t> decode_image(uint32_t f, const uint8_t* texels, uint32_t w, uint32_t h) {
  const uint32_t bytes = format_bytes(f);
  node_vector<uint8_t> out(static_cast<size_t>(w) * h * 4);
  for (size_t i = 0; i < static_cast<size_t>(w) * h; ++i) decode_texel(f, texels + i * bytes, &out[i * 4]);
  return out;
}

bool decode_tga(const uint8_t* bytes, int32_t size, rgba_image& out) {
  // Both helpers read header bytes up to index 17 without checking the size themselves, so this
  // test must stay first.
  if (bytes == nullptr || size < 18) return false;
  const uint8_t colour_map_type = bytes[1], image_type = bytes[2], map_depth = bytes[7], depth = bytes[16];
  const uint8_t attribute_bits = bytes[17] & 0x0F;
  // Bit 3 marks run-length packing; clearing it turns types 9, 10 and 11 into 1, 2 and 3, so one
  // test covers both forms.
  const uint8_t base_type = image_type & ~8u;
  if (colour_map_type > 1 || (base_type != 1 && base_type != 2 && base_type != 3)) return false;
  // An image cut short, or whose id or colour map runs past its end, is refused before anything is
  // allocated: a decoder would make up the pixels that are not there.
  if (!tga_complete(bytes, size)) return false;
  // 16-bit true colour is read here: the general decoder drops the alpha bit.
  if (base_type == 2 && colour_map_type == 0 && (depth == 15 || depth == 16)) return decode_tga16(bytes, size, out);
  int w = 0, h = 0, n = 0;
  // Asking for 4 channels gives R, G, B, A whatever the file stores; n receives the file's own
  // channel count and does not affect the copy below.
  stbi_uc* pixels = stbi_load_from_memory(bytes, size, &w, &h, &n, 4);
  if (pixels == nullptr) return false;
  out.width = static_cast<uint32_t>(w);
  out.height = static_cast<uint32_t>(h);
  out.pixels.assign(pixels, pixels + static_cast<size_t>(w) * h * 4);
  stbi_image_free(pixels);
  // In a colour-mapped file the pixel depth is only the width of an index, so the colour format
  // comes from the depth of the map entries.
  const uint8_t effective = base_type == 1 ? map_depth : depth;
  if (effective == 32) out.format = fmt_a8r8g8b8;
  else if (effective == 15 || effective == 16) out.format = attribute_bits != 0 ? fmt_a1r5g5b5 : fmt_x1r5g5b5;
  else out.format = fmt_x8r8g8b8;
  return true;
}

// The longer side decides the count, since the shorter one stays at 1 once it gets there: 256x64
// gives 9 levels, 5x3 gives 3 (5x3, 2x1, 1x1).
uint32_t full_chain_levels(uint32_t w, uint32_t h) {
  uint32_t levels = 1;
  while (w > 1 || h > 1) {
    w = std::max(1u, w / 2), h = std::max(1u, h / 2);
    ++levels;
  }
  return levels;
}

node_vector<uint8_t> box_half(const uint8_t* src, uint32_t w, uint32_t h) {
  const uint32_t nw = std::max(1u, w / 2), nh = std::max(1u, h / 2);
  node_vector<uint8_t> out(static_cast<size_t>(nw) * nh * 4);
  for (uint32_t y = 0; y < nh; ++y)
    for (uint32_t x = 0; x < nw; ++x) {
      // The clamp matters when a side is 1: both parents are then the same texel, and the mean is
      // taken along the other side only. With an odd side above 1 the last column or row has no
      // child: width 5 gives 2 texels, made from columns 0 to 3. Both sides must be at least 1, or
      // w - 1 and h - 1 wrap.
      const uint32_t x0 = std::min(2 * x, w - 1), x1 = std::min(2 * x + 1, w - 1);
      const uint32_t y0 = std::min(2 * y, h - 1), y1 = std::min(2 * y + 1, h - 1);
      for (int c = 0; c < 4; ++c) {
        const uint32_t sum = src[(y0 * w + x0) * 4 + c] + src[(y0 * w + x1) * 4 + c] + src[(y1 * w + x0) * 4 + c] +
                             src[(y1 * w + x1) * 4 + c];
        // Adding 2 rounds to nearest with halves up; four parents of 255 give 1022 / 4 = 255, so
        // the byte cannot overflow.
        out[(y * nw + x) * 4 + c] = static_cast<uint8_t>((sum + 2) / 4);
      }
    }
  return out;
}

namespace {

// One pass of a separable tent filter along rows (from w to nw texels), `lines` rows of `stride`.
node_vector<float> tent_pass(const node_vector<float>& src, uint32_t w, uint32_t lines, uint32_t nw) {
  node_vector<float> out(static_cast<size_t>(nw) * lines * 4, 0.0f);
  const float scale = static_cast<float>(w) / static_cast<float>(nw);
  // When shrinking, the tent widens with the scale so that no source texel is skipped; when
  // enlarging it stays at 1, which is plain linear interpolation.
  const float radius = std::max(1.0f, scale);
  for (uint32_t x = 0; x < nw; ++x) {
    // Lines up texel centres, not corners. From 4 texels to 2, scale and radius are 2 and output 0
    // is centred at 0.5, so s runs from -1 to 2 with weights 0.25, 0.75, 0.75, 0.25.
    const float centre = (static_cast<float>(x) + 0.5f) * scale - 0.5f;
    const int lo = static_cast<int>(std::floor(centre - radius)) + 1;
    const int hi = static_cast<int>(std::ceil(centre + radius)) - 1;
    // The radius is at least 1, so some s always has a positive weight and the division below is
    // never by zero.
    float weights = 0.0f;
    for (int s = lo; s <= hi; ++s) weights += std::max(0.0f, 1.0f - std::fabs(static_cast<float>(s) - centre) / radius);
    for (int s = lo; s <= hi; ++s) {
      const float k = std::max(0.0f, 1.0f - std::fabs(static_cast<float>(s) - centre) / radius) / weights;
      if (k == 0.0f) continue;
      // Positions outside the row count towards the edge texel, which keeps the total weight at 1
      // there. In the 4 to 2 case, s = -1 adds its 0.125 to texel 0, whose share becomes 0.5.
      const uint32_t sx = static_cast<uint32_t>(std::clamp(s, 0, static_cast<int>(w) - 1));
      for (uint32_t l = 0; l < lines; ++l)
        for (int c = 0; c < 4; ++c) out[(l * nw + x) * 4 + c] += k * src[(l * w + sx) * 4 + c];
    }
  }
  return out;
}

// Swaps the axes, so the result has w rows of h texels, and keeps each texel's four channels
// together.
node_vector<float> transpose(const node_vector<float>& src, uint32_t w, uint32_t h) {
  node_vector<float> out(src.size());
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x)
      for (int c = 0; c < 4; ++c) out[(x * h + y) * 4 + c] = src[(y * w + x) * 4 + c];
  return out;
}

}  // namespace

node_vector<uint8_t> resample_triangle(const uint8_t* rgba, uint32_t w, uint32_t h, uint32_t nw, uint32_t nh) {
  if (w == nw && h == nh) return node_vector<uint8_t>(rgba, rgba + static_cast<size_t>(w) * h * 4);
  // The values stay in floats through both passes, so rounding happens once, at the end. Alpha is
  // filtered as a fourth independent channel and does not weight the colours.
  node_vector<float> f(rgba, rgba + static_cast<size_t>(w) * h * 4);
  node_vector<float> rows = tent_pass(f, w, h, nw);                   // nw x h
  node_vector<float> cols = tent_pass(transpose(rows, nw, h), h, nw, nh);  // nh x nw, transposed
  node_vector<float> back = transpose(cols, nh, nw);                  // nw x nh
  node_vector<uint8_t> out(back.size());
  for (size_t i = 0; i < back.size(); ++i) out[i] = static_cast<uint8_t>(std::clamp(std::lround(back[i]), 0L, 255L));
  return out;
}

}  // namespace zv
