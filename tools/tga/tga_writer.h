#pragma once
// tga_writer: uncompressed true-colour TGA images from 8-bit R, G, B, A pixels (rows top first).
// Depth 32 keeps alpha (8 attribute bits), 24 drops it, 16 writes X1R5G5B5 or, with alpha_bit,
// A1R5G5B5 (alpha 128 or more sets the bit). top_first sets the origin bit; otherwise rows are
// stored bottom first, as most TGA files are.

#include <cstdint>
#include <string>
#include <vector>

namespace zv::tools {

std::string tga_image(uint32_t width, uint32_t height, const std::vector<uint8_t>& rgba, int depth, bool top_first,
                      bool alpha_bit = false);
// The same image in every pixel.
std::string tga_solid(uint32_t width, uint32_t height, uint8_t r, uint8_t g, uint8_t b, uint8_t a, int depth);

}  // namespace zv::tools
