// font8x12_maker FONT.psf GLYPHS.cpp [IMAGE.tga]: the built-in font's glyph table from a console
// font, and optionally the image the program builds from it.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "hwl/graphics/font8x12_image.h"
#include "tools/font8x12/font8x12_maker.h"

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: font8x12_maker FONT.psf GLYPHS.cpp [IMAGE.tga]\n");
    return 1;
  }
  std::ifstream in(argv[1], std::ios::binary);
  // The extra parentheses keep this from being parsed as a function declaration. A file that
  // cannot be opened gives an empty string, which read_psf refuses as no PSF font.
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  zv::tools::psf_font font;
  uint8_t rows[96][12];
  std::string error;
  // The glyphs are picked only if the parse succeeded, so error holds the reason of the step that
  // failed.
  if (!zv::tools::read_psf(bytes, font, error) || !zv::tools::glyphs_8x12(font, rows, error)) {
    std::fprintf(stderr, "font8x12_maker: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  std::string origin = argv[1];
  // Keeps the folder out of the generated source: "fonts/a.psf" becomes "a.psf".
  if (const size_t slash = origin.find_last_of('/'); slash != std::string::npos) origin = origin.substr(slash + 1);
  std::ofstream(argv[2], std::ios::binary) << zv::tools::glyph_table_source(rows, origin);
  if (argc == 4) {
    static uint8_t image[zv::font8x12_image_size];
    // Built from the rows just read, not from the table linked into this program.
    zv::build_font8x12_image(rows, image);
    std::ofstream(argv[3], std::ios::binary).write(reinterpret_cast<const char*>(image), sizeof image);
  }
  return 0;
}
