#pragma once
// fon_writer: bitmap font metrics files (".fon") in the layout the font reader takes from disk and
// through the file manager: nine header lines (a title, "width W height H", a spare line, "ascent A
// descent D", "numglyphs N", "border B", "scale S", two empty lines), then twelve lines per glyph
// ("glyphnum", "ascii", the offsets, cell and glyph sizes and origin, two empty lines), every block
// after the first opened by ";" and the last followed by a line ";".

#include <string>
#include <vector>

namespace zv::tools {

struct fon_glyph {
  int ascii = 0;
  int xoffset = 0, yoffset = 0;
  int cellwidth = 0, cellheight = 0;
  int glyph_width = 0, glyph_height = 0;
  int origin_x = 0, origin_y = 0;
};

struct fon_font {
  std::string title = "zelvan font";
  int width = 0, height = 0;  // of the texture
  float ascent = 0.0f, descent = 0.0f, scale = 1.0f;
  int border = 0;
  std::vector<fon_glyph> glyphs;
};

std::string fon_text(const fon_font& font);
// The cells of the built-in 8x12 image (hwl/graphics/font8x12_image.h) for the codes 32 to 127.
fon_font fon_font8x12();
// The texture of a ".fon" font over those cells: the built-in image's glyphs, every texel white and
// only its alpha telling glyph from ground. The built-in image's key colour and transparent black
// are only for the renderer's own glyph scan; a ".fon" font finds its cells in its metrics, and its
// quads are filtered past the cells' edges, where any other colour would show as a fringe.
std::string fon_image8x12();

}  // namespace zv::tools
