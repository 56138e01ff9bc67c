#pragma once
// color32: a colour packed in one 32-bit word, as the renderer takes it. In memory the bytes are
// blue, green, red, alpha; read as a little-endian word alpha is bits 24-31, red 16-23, green 8-15
// and blue 0-7.

#include <bit>
#include <cstdint>

namespace zv {

struct color32 {
  uint32_t word;

  color32() = default;
  constexpr color32(uint8_t r, uint8_t g, uint8_t b, uint8_t a)
      : word(static_cast<uint32_t>(a) << 24 | static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 | b) {}

  constexpr uint8_t r() const { return static_cast<uint8_t>(word >> 16); }
  constexpr uint8_t g() const { return static_cast<uint8_t>(word >> 8); }
  constexpr uint8_t b() const { return static_cast<uint8_t>(word); }
  constexpr uint8_t a() const { return static_cast<uint8_t>(word >> 24); }
};

// The byte order above is that of a little-endian word.
static_assert(sizeof(color32) == 4 && std::endian::native == std::endian::little);

// A colour channel of 0..1 as a byte, truncated: held to 0..1 first (NaN as 0), so an overshoot
// gives a full byte, not a wrapped one.
constexpr uint8_t unit_to_byte(float v) {
  const float held = v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
  return static_cast<uint8_t>(static_cast<int>(held * 255.0f));
}

}  // namespace zv
