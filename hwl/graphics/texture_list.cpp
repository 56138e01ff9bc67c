/*
 * Holds shared objects by counted references, sets and combines pixels in one-bit images, and adds
 * packed colours without a carry between channels. The list takes one reference per entry and
 * gives it back in the destructor, so an object entered twice is deleted at its second entry if
 * nobody else holds it. Pixel access and the blit agree on one layout, bit 0x80 >> (x & 7) of byte
 * x / 8, and ignore what falls outside the image.
 */
#include "hwl/graphics/texture_list.h"

#include <algorithm>

namespace zv {

texture_list* texture_list::instance = nullptr;

texture_list::~texture_list() {
  for (shared_ref_object* o : entries_)
    if (o != nullptr && --o->reference_count <= 0) delete o;
  entries_.clear();
}

void texture_list::hold(shared_ref_object* object) {
  if (object == nullptr) return;
  ++object->reference_count;
  entries_.push_back(object);
}

bitmap1::bitmap1(uint16_t width, uint16_t height)
    : width_(width), height_(height), row_bytes_((width + 7) / 8),
      pixels_(static_cast<size_t>((width + 7) / 8) * height) {}

void bitmap1::clear() { std::fill(pixels_.begin(), pixels_.end(), uint8_t{0}); }

bool bitmap1::pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return false;
  return (pixels_[static_cast<size_t>(y) * row_bytes_ + x / 8] & (0x80 >> (x & 7))) != 0;
}

void bitmap1::set_pixel(int x, int y) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  pixels_[static_cast<size_t>(y) * row_bytes_ + x / 8] |= static_cast<uint8_t>(0x80 >> (x & 7));
}

void bitmap1::or_blit(int x, int y, const bitmap1& s) {
  int skip_x = 0, skip_y = 0;
  if (x < 0) skip_x = -x, x = 0;
  if (y < 0) skip_y = -y, y = 0;
  // The ends are counted in source columns, so the skipped part is added back: for a source and
  // target both 16 wide, x = 10 takes columns 0 to 5 and x = -3 takes columns 3 to 15.
  const int last_x = std::min<int>(s.width_, width_ + skip_x - x);
  const int last_y = std::min<int>(s.height_, height_ + skip_y - y);
  if (last_x <= skip_x || last_y <= skip_y) return;
  static const uint8_t masks[8] = {0x80, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC, 0xFE, 0xFF};
  for (int row = skip_y; row < last_y; ++row) {
    const uint8_t* from = &s.pixels_[static_cast<size_t>(row) * s.row_bytes_];
    uint8_t* to = &pixels_[static_cast<size_t>(y + row - skip_y) * row_bytes_];
    // Runs that stay inside one source byte and one destination byte.
    for (int sc = skip_x, dc = x; sc < last_x;) {
      const int sbit = sc & 7, dbit = dc & 7;
      // From source bit 3 to target bit 6 at most min(5, 2) = 2 pixels fit, so neither byte is
      // crossed.
      const int n = std::min({8 - sbit, 8 - dbit, last_x - sc});
      const auto bits = static_cast<uint8_t>((from[sc / 8] << sbit) & masks[n - 1]);
      to[dc / 8] |= static_cast<uint8_t>(bits >> dbit);
      sc += n;
      dc += n;
    }
  }
}

uint32_t* argb_add_saturate(uint32_t* out, uint32_t a, uint32_t b) {
  uint32_t r = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const uint32_t sum = ((a >> shift) & 0xFF) + ((b >> shift) & 0xFF);
    r |= (sum > 255 ? 255u : sum) << shift;
  }
  *out = r;
  return out;
}

}  // namespace zv
