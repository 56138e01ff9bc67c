// The program's copy of the built-in font image (apart from the builder, so the tool that writes the
// glyph table links without one).
#include "hwl/graphics/font8x12_image.h"

namespace zv {

const uint8_t* font8x12_image() {
  static uint8_t image[font8x12_image_size];
  static const bool built = (build_font8x12_image(font8x12_glyphs, image), true);
  (void)built;
  return image;
}

}  // namespace zv
