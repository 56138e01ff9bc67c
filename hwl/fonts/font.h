#pragma once
// font and font_manager: the front end's and the HUD's bitmap fonts. A ".fon" metrics file gives,
// for each of the 256 byte values, where the character's cell lies in the font's texture and how
// large it is; text is drawn as one screen quad per character. Fonts are shared by name through the
// one font manager, which loads a font the first time its name is asked for and counts its users.
//
// Rules of the room:
// - A font's name is the name it was asked for (exact, case-sensitive text); it also names its
//   texture, which the font's material loads ("tga\" in front of a name without a folder). A font
//   whose texture is missing draws untextured quads in the text's colour.
// - The metrics file is NAME + ".fon": through the file manager's text reader while a level package
//   is loaded, from disk (the data folder) otherwise. Both read the one glyph-block layout of
//   fixtures and tools: twelve lines per block, "glyphnum", "ascii", "xoffset", "yoffset",
//   "cellwidth", "cellheight", "glyphwidth", "glyphheight", "glyphOriginx", "glyphOriginy" each with
//   its number, then two lines of nothing; every block after the first begins with ";" before its
//   "glyphnum" and the last is followed by a line ";" (the file manager's reader ends a block's
//   values at the ";"). A file that cannot be opened, is empty, or whose second line does not begin
//   with "width" is fatal and names the file; a block whose "ascii" is outside 0..255 is skipped with
//   a warning.
// - One rule for both readers: a file that ends before its header's seventh line or inside one of
//   its glyph blocks' values, and a value that is not a number the font can use (not finite, not a
//   whole number where one is asked, a negative size, offset, ascent, descent, scale or glyph
//   count; glyph origins may be negative), is fatal and names the file.
// - Only xoffset, yoffset, cellwidth and cellheight are used in drawing; a character whose cellwidth
//   is 0 is skipped without moving the pen.
// - Main thread only.

#include <cstdint>

#include "core/base/memory.h"
#include "core/base/pooled_string.h"

namespace zv {

class material;

struct font_glyph {
  int32_t unused = 0;
  int32_t xoffset = 0, yoffset = 0;
  int32_t cellwidth = 0, cellheight = 0;
  int32_t glyph_origin_x = 0, glyph_origin_y = 0;
  int32_t glyph_width = 0, glyph_height = 0;
};

class font {
public:
  // A font of that name with its material and texture, and the glyphs of NAME.fon (fatal errors above).
  explicit font(const pooled_string& name);
  ~font();
  font(const font&) = delete;
  font& operator=(const font&) = delete;

  // Queues one quad per character at (x, y) (the baseline less the descent), depth z; returns the
  // text's length, 0 without drawing when the colour's alpha is 0.
  int draw_text(const char* text, uint32_t color, float x, float y, float z, float sx, float sy) const;
  // The sum of the characters' cell widths times the global font scale x.
  float text_width(const char* text, int length) const;
  // The largest cell height among the characters times the global font scale y; 0 for no text.
  float max_glyph_height(const char* text, int length) const;
  // Breaks the text into lines in place at spaces so each line is at most max_width wide (widths
  // times sx); false when a line cannot be made to fit (a word wider than the limit).
  bool wrap_text(char* text, float sx, float max_width) const;
  const pooled_string& get_name() const { return name_; }

  const font_glyph& glyph(uint8_t c) const { return glyphs_[c]; }
  float ascent() const { return ascent_; }
  float descent() const { return descent_; }
  float scale() const { return scale_; }
  int texture_width() const { return texture_width_; }
  int texture_height() const { return texture_height_; }
  int reference_count = 0;

private:
  friend class fon_reader;

  font_glyph glyphs_[256];
  pooled_string name_;
  int texture_width_ = 0, texture_height_ = 0;
  material* material_ = nullptr;
  float ascent_ = 0, descent_ = 0, scale_ = 0;
};

class font_manager {
public:
  // The global font scale is 1, 1 from here on.
  font_manager();
  // Destroys every font whatever its count.
  virtual ~font_manager();
  font_manager(const font_manager&) = delete;
  font_manager& operator=(const font_manager&) = delete;

  // The font of that name with one more user; made and read the first time.
  font* load_font(const pooled_string& name);
  // One user less; at 0 the font is destroyed. Returns the new count.
  int release_font(font* f);
  // A level's unload leaves the fonts alone.
  void unload_level() {}
  int font_count() const { return static_cast<int>(fonts_.size()); }

  static font_manager* instance;
  static float scale_x, scale_y;  // the global font scale

private:
  node_list<font*> fonts_;  // in the order of loading
};

// Turns (x, y) about (cx, cy): with p = x - cx and q = y - cy, x = cx + cos p + sin q and
// y = cy + cos q - sin p.
void rotate_point(float& x, float& y, float cx, float cy, float angle);

}  // namespace zv
