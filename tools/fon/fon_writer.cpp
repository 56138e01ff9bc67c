/*
 * Turns a font description into ".fon" text and supplies the metrics and texture of the built-in
 * 8x12 font. The metrics from fon_font8x12() are written out by fon_text(), and they must describe
 * the same cell grid that fon_image8x12() holds.
 */
#include "tools/fon/fon_writer.h"

#include <cstdio>

#include "hwl/graphics/font8x12_image.h"

namespace zv::tools {

namespace {

// Whole numbers pass through double too, since %g prints 128 as "128" without a decimal point.
void line(std::string& out, const char* key, double value) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s %g\n", key, value);
  out += buf;
}

}  // namespace

std::string fon_text(const fon_font& font) {
  std::string out = font.title + "\n";
  char buf[128];
  std::snprintf(buf, sizeof buf, "width %d height %d\nx\nascent %g descent %g\n", font.width, font.height,
                static_cast<double>(font.ascent), static_cast<double>(font.descent));
  out += buf;
  line(out, "numglyphs", static_cast<double>(font.glyphs.size()));
  line(out, "border", font.border);
  line(out, "scale", static_cast<double>(font.scale));
  out += "\n\n";
  for (size_t i = 0; i < font.glyphs.size(); ++i) {
    const fon_glyph& g = font.glyphs[i];
    // The separator shares the "glyphnum" line, so a block stays at twelve lines.
    if (i > 0) out += "; ";
    line(out, "glyphnum", static_cast<double>(i));
    line(out, "ascii", g.ascii);
    line(out, "xoffset", g.xoffset);
    line(out, "yoffset", g.yoffset);
    line(out, "cellwidth", g.cellwidth);
    line(out, "cellheight", g.cellheight);
    line(out, "glyphwidth", g.glyph_width);
    line(out, "glyphheight", g.glyph_height);
    line(out, "glyphOriginx", g.origin_x);
    line(out, "glyphOriginy", g.origin_y);
    out += "\n\n";
  }
  out += ";\n";
  return out;
}

fon_font fon_font8x12() {
  fon_font f;
  f.title = "zelvan 8x12";
  f.width = 128, f.height = 128;
  f.ascent = 12.0f;
  f.scale = 1.0f;
  // Fourteen cells to a row, each followed by a key-coloured column and each row by a key row.
  for (int c = 32; c < 128; ++c) {
    const int i = c - 32;
    fon_glyph g;
    g.ascii = c;
    // A cell steps 9 across and 13 down: 'A' (65) has i = 33, column 5 and row 2, so its offsets
    // are 45 and 26.
    g.xoffset = (i % 14) * 9, g.yoffset = (i / 14) * 13;
    g.cellwidth = g.glyph_width = 8;
    g.cellheight = g.glyph_height = 12;
    f.glyphs.push_back(g);
  }
  return f;
}

std::string fon_image8x12() {
  std::string image(reinterpret_cast<const char*>(font8x12_image()), font8x12_image_size);
  // The pixels start after the 18-byte TGA header, four bytes each; alpha, the fourth, is left as
  // it was.
  constexpr size_t pixels = 18, count = 128 * 128;
  for (size_t i = 0; i < count; ++i) {
    char* p = &image[pixels + 4 * i];  // blue, green, red, alpha
    p[0] = p[1] = p[2] = static_cast<char>(0xFF);
  }
  return image;
}

}  // namespace zv::tools
