/*
 * Parses a PSF console font held in memory and turns its glyphs for codes 32 to 127 into C++
 * source. read_psf fills a psf_font with the raw glyph bytes and a list of code points per glyph,
 * glyphs_8x12 picks 96 of those glyphs as twelve rows each, and glyph_table_source prints the
 * rows. The steps share no state beyond their arguments. glyphs_8x12 indexes the glyph bytes by
 * the sizes read_psf has checked, so it needs a font for which read_psf returned true.
 */
#include "tools/font8x12/font8x12_maker.h"

#include <cstdio>

namespace zv::tools {
namespace {

uint32_t le32(const std::string& b, size_t at) {
  return static_cast<uint32_t>(static_cast<uint8_t>(b[at])) | static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(b[at + 2])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24;
}

// One code point of UTF-8 at b[i] (advancing i); 0xFFFFFFFF for a broken sequence.
uint32_t utf8(const std::string& b, size_t& i) {
  // The lead byte is read unchecked, so i must be below b.size() on entry; continuation bytes are
  // checked one by one. C3 A9 gives 3, then 3 << 6 | 0x29 = 0xE9.
  const auto c = static_cast<uint8_t>(b[i++]);
  int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
  uint32_t cp = more == 3 ? c & 0x07u : more == 2 ? c & 0x0Fu : more == 1 ? c & 0x1Fu : c;
  if (c >= 0x80 && more == 0) return 0xFFFFFFFF;
  for (; more > 0; --more) {
    if (i >= b.size() || (static_cast<uint8_t>(b[i]) & 0xC0) != 0x80) return 0xFFFFFFFF;
    cp = cp << 6 | (static_cast<uint8_t>(b[i++]) & 0x3Fu);
  }
  return cp;
}

}  // namespace

bool read_psf(const std::string& b, psf_font& f, std::string& error) {
  // Drops what an earlier call left, so one psf_font can be reused. After a failure it may hold a
  // partly read font.
  f = psf_font{};
  size_t table = 0;
  bool has_table = false, version2 = false;
  if (b.size() >= 4 && static_cast<uint8_t>(b[0]) == 0x36 && static_cast<uint8_t>(b[1]) == 0x04) {
    const auto mode = static_cast<uint8_t>(b[2]);
    f.width = 8;
    f.height = f.bytes_per_glyph = static_cast<uint8_t>(b[3]);
    f.glyph_count = (mode & 1) ? 512 : 256;
    has_table = (mode & 6) != 0;
    // A row is one byte here, so 256 glyphs of 12 rows put the table at 4 + 3072 = 3076.
    table = 4 + static_cast<size_t>(f.glyph_count) * f.bytes_per_glyph;
    if (b.size() < table) return error = "the glyphs run past the end of the file", false;
    f.glyphs.assign(b.begin() + 4, b.begin() + static_cast<long>(table));
  } else if (b.size() >= 32 && le32(b, 0) == 0x864AB572u) {
    version2 = true;
    const uint32_t header = le32(b, 8), flags = le32(b, 12);
    f.glyph_count = le32(b, 16);
    f.bytes_per_glyph = le32(b, 20);
    f.height = le32(b, 24);
    f.width = le32(b, 28);
    has_table = (flags & 1) != 0;
    // Summed in 64 bits: in 32 bits a damaged header could wrap round to a small end and pass the
    // size check below.
    const uint64_t end = static_cast<uint64_t>(header) + static_cast<uint64_t>(f.glyph_count) * f.bytes_per_glyph;
    if (f.glyph_count > 65536 || f.bytes_per_glyph > 4096 || end > b.size())
      return error = "the glyphs run past the end of the file", false;
    if (f.bytes_per_glyph != f.height * ((f.width + 7) / 8)) return error = "the glyph size does not match", false;
    f.glyphs.assign(b.begin() + header, b.begin() + static_cast<long>(end));
    table = static_cast<size_t>(end);
  } else {
    return error = "not a PSF font", false;
  }
  // Without a table every list stays empty, which tells glyphs_8x12 to use the code itself as the
  // glyph number.
  f.codes.resize(f.glyph_count);
  if (!has_table) return true;
  size_t i = table;
  for (uint32_t g = 0; g < f.glyph_count; ++g) {
    bool in_sequence = false;
    for (;;) {
      if (version2) {
        if (i >= b.size()) return error = "the Unicode table ends early", false;
        const auto c = static_cast<uint8_t>(b[i]);
        // 0xFF ends a glyph's entry and 0xFE starts a sequence. Both are tested before utf8 is
        // called, as it would take them for four-byte leads.
        if (c == 0xFF) { ++i; break; }
        if (c == 0xFE) { ++i; in_sequence = true; continue; }
        const uint32_t cp = utf8(b, i);
        if (cp == 0xFFFFFFFF) return error = "a broken UTF-8 sequence in the Unicode table", false;
        // The members of a sequence only together make the character, so they are decoded to step
        // over them but not recorded.
        if (!in_sequence) f.codes[g].push_back(cp);
      } else {
        if (i + 2 > b.size()) return error = "the Unicode table ends early", false;
        const uint32_t cp = static_cast<uint8_t>(b[i]) | static_cast<uint32_t>(static_cast<uint8_t>(b[i + 1])) << 8;
        i += 2;
        if (cp == 0xFFFF) break;
        if (cp == 0xFFFE) { in_sequence = true; continue; }
        if (!in_sequence) f.codes[g].push_back(cp);
      }
    }
  }
  return true;
}

bool glyphs_8x12(const psf_font& f, uint8_t (&rows)[96][12], std::string& error) {
  if (f.width != 8 || (f.height != 12 && f.height != 13)) return error = "the font is not 8x12 or 8x13", false;
  bool any_table = false;
  for (const auto& c : f.codes) any_table = any_table || !c.empty();
  const uint8_t* picked[96];
  for (uint32_t code = 32; code < 128; ++code) {
    // With a table -1 means not found yet, and the search stops at the first glyph that lists the
    // code.
    int64_t index = any_table ? -1 : static_cast<int64_t>(code);
    for (uint32_t g = 0; any_table && g < f.glyph_count && index < 0; ++g)
      for (uint32_t cp : f.codes[g])
        if (cp == code) index = g;
    // DEL is no character of its own in Unicode fonts: its cell stays blank.
    if (code == 127 && index < 0) {
      picked[code - 32] = nullptr;
      continue;
    }
    if (index < 0 || index >= static_cast<int64_t>(f.glyph_count)) {
      char text[64];
      std::snprintf(text, sizeof text, "no glyph for code %u", code);
      return error = text, false;
    }
    picked[code - 32] = &f.glyphs[static_cast<size_t>(index) * f.bytes_per_glyph];
  }
  const int skip = f.height == 13 ? 1 : 0;
  for (int c = 0; c < 96; ++c) {
    // The row about to be dropped must hold no pixels, or the glyph would lose its top.
    if (picked[c] != nullptr && skip && picked[c][0] != 0)
      return error = "the top row of a 13-row glyph is not empty", false;
    for (int r = 0; r < 12; ++r) rows[c][r] = picked[c] != nullptr ? picked[c][r + skip] : 0;
  }
  return true;
}

std::string glyph_table_source(const uint8_t (&rows)[96][12], const std::string& origin) {
  std::string s = "// Written by tools/font8x12 from " + origin +
                  ".\n// The glyphs of codes 32 to 127, rows top first, the leftmost pixel in the top bit.\n"
                  "#include \"hwl/graphics/font8x12_image.h\"\n\nnamespace zv {\n\n"
                  "const font8x12_glyph_rows font8x12_glyphs = {\n";
  for (int c = 0; c < 96; ++c) {
    char line[160];
    int n = std::snprintf(line, sizeof line, "    {");
    for (int r = 0; r < 12; ++r) n += std::snprintf(line + n, sizeof line - static_cast<size_t>(n), "0x%02X%s", rows[c][r], r < 11 ? ", " : "");
    // The longest line is 5 + 70 + 11 = 86 characters, well inside the buffer.
    std::snprintf(line + n, sizeof line - static_cast<size_t>(n), "},  // %d\n", c + 32);
    s += line;
  }
  s += "};\n\n}  // namespace zv\n";
  return s;
}

}  // namespace zv::tools
