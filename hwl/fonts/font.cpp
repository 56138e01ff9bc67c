#include "hwl/fonts/font.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/base/error_report.h"
#include "core/files/file_manager.h"
#include "core/files/os_file.h"
#include "core/files/text_file.h"
#include "hwl/graphics/gfx_api.h"
#include "visual/material.h"

namespace zv {

font_manager* font_manager::instance = nullptr;
float font_manager::scale_x = 1.0f;
float font_manager::scale_y = 1.0f;

namespace {

constexpr int line_size = 1024;

// The next token of line from pos: leading blanks and tabs skipped, up to one of the delimiters.
// A token longer than a line is cut (the values of a block can run over several lines).
int token(const char* line, int& pos, const char* delimiters, char (&out)[line_size]) {
  while (line[pos] == ' ' || line[pos] == '\t') ++pos;
  int n = 0;
  for (; line[pos] != '\0' && std::strchr(delimiters, line[pos]) == nullptr; ++pos)
    if (n < line_size - 1) out[n++] = line[pos];
  out[n] = '\0';
  if (line[pos] != '\0') ++pos;
  return n;
}

// A whole token as a number; false for anything else (nothing, trailing text, out of range, not
// finite).
bool parse_int(const char* text, int32_t& out) {
  errno = 0;
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || errno == ERANGE || v > INT32_MAX || v < INT32_MIN) return false;
  out = static_cast<int32_t>(v);
  return true;
}

bool parse_float(const char* text, float& out) {
  char* end = nullptr;
  const float v = std::strtof(text, &end);
  if (end == text || *end != '\0' || !std::isfinite(v)) return false;
  out = v;
  return true;
}

// Lines of a file in memory (a line ends at a line feed, a carriage return or both).
class memory_lines {
public:
  memory_lines(const char* data, int32_t size) : p_(data), end_(data + size) {}
  bool next(char (&line)[line_size]) {
    if (p_ >= end_) return false;
    int n = 0;
    while (p_ < end_ && *p_ != '\n' && *p_ != '\r') {
      if (n < line_size - 1) line[n++] = *p_;
      ++p_;
    }
    line[n] = '\0';
    if (p_ < end_) {
      const char c = *p_++;
      if (c == '\r' && p_ < end_ && *p_ == '\n') ++p_;
    }
    return true;
  }
  bool at_end() const { return p_ >= end_; }

private:
  const char* p_;
  const char* end_;
};

// Lines through the file manager's text reader; the rest of an overlong line is dropped.
bool text_line(text_file& f, char (&line)[line_size]) {
  if (f.at_end()) return false;
  bool found = false;
  f.read_line(line, line_size - 1, '\n', &found);
  char rest[line_size];
  while (!found && !f.at_end()) f.read_line(rest, line_size - 1, '\n', &found);
  return true;
}

}  // namespace

// The metrics file's header lines and glyph blocks, one rule for either reader: the header's lines
// 1 to 7 and every line of the glyph blocks that holds a value must be there, and every value read
// must be a number the font can use (finite; sizes, offsets, the ascent, descent and scale not
// negative; the glyph count not negative). A file that breaks the rule is fatal and named.
class fon_reader {
public:
  fon_reader(font& f, const char* file_name) : f_(f), file_(file_name) {}

  // Lines 1 to 9; at_end tells whether the file has nothing after the line just read.
  template <typename Next, typename AtEnd>
  void header(Next&& next, AtEnd&& at_end) {
    char line[line_size], tok[line_size];
    if (!next(line)) cut_header();  // 1: identification
    if (!next(line)) line[0] = '\0';
    int pos = 0;
    token(line, pos, " ;", tok);
    if (std::strcmp(tok, "width") != 0) fatal_errorf("Bad token in font file.\n");
    if (!next(line)) cut_header();  // 3
    if (!next(line)) cut_header();  // 4: ascent a descent d
    pos = 0;
    token(line, pos, " ;", tok);
    token(line, pos, " %", tok);
    f_.ascent_ = size_value(tok, "ascent", at_end);
    token(line, pos, " ;", tok);
    token(line, pos, " %", tok);
    f_.descent_ = size_value(tok, "descent", at_end);
    if (!next(line)) cut_header();  // 5: numglyphs n
    pos = 0;
    token(line, pos, " ;", tok);
    token(line, pos, " ;", tok);
    if (tok[0] == '\0' && at_end()) cut_header();
    if (!parse_int(tok, count_) || count_ < 0) bad("numglyphs", tok);
    if (!next(line)) cut_header();  // 6: border
    if (!next(line)) cut_header();  // 7: scale s
    pos = 0;
    token(line, pos, " ;", tok);
    token(line, pos, " ;", tok);
    f_.scale_ = size_value(tok, "scale", at_end);
    next(line);  // 8
    next(line);  // 9
  }

  // Twelve keyword-number lines per block; the last two hold nothing.
  void disk_blocks(memory_lines& lines) {
    char line[line_size], tok[line_size];
    for (int32_t b = 0; b < count_; ++b) {
      int32_t v[9] = {};
      for (int i = 0; i < 10; ++i) {
        if (!lines.next(line)) cut_block(b);
        if (i == 0) continue;  // "glyphnum": not used
        int pos = 0;
        token(line, pos, " \t", tok);
        // A block whose values stop short at the end of the file is a cut file, not a bad value.
        if (token(line, pos, " \t", tok) == 0 && lines.at_end()) cut_block(b);
        v[i - 1] = value(tok, i - 1);
      }
      lines.next(line);
      lines.next(line);
      // ascii, then xoffset, yoffset, cellwidth, cellheight, glyphwidth, glyphheight, origin x, y
      store(v[0], v + 1);
    }
  }

  // A "glyphnum" line, an "ascii" line, then keyword-number pairs up to the next ";".
  void text_blocks(text_file& file) {
    char line[line_size], tok[line_size];
    char values[4096];
    for (int32_t b = 0; b < count_; ++b) {
      if (!text_line(file, line) || !text_line(file, line)) cut_block(b);
      int pos = 0;
      token(line, pos, " ;\t", tok);
      token(line, pos, " ", tok);
      const int32_t ascii = value(tok, 0);
      if (file.at_end()) cut_block(b);
      file.read_until(';', values, sizeof values);
      int32_t v[8] = {};
      pos = 0;
      for (int i = 0; i < 8; ++i) {
        token(values, pos, " \t\r\n;", tok);
        if (token(values, pos, " \t\r\n;", tok) == 0 && file.at_end()) cut_block(b);
        v[i] = value(tok, i + 1);
      }
      store(ascii, v);
    }
  }

private:
  [[noreturn]] void bad(const char* what, const char* text) const {
    fatal_errorf("Font metrics file %s.fon: bad %s \"%s\".", file_, what, text);
  }
  [[noreturn]] void cut_header() const { fatal_errorf("Font metrics file %s.fon ends before its header does.", file_); }
  [[noreturn]] void cut_block(int32_t b) const {
    fatal_errorf("Font metrics file %s.fon ends in glyph %d of %d.", file_, static_cast<int>(b) + 1,
                 static_cast<int>(count_));
  }

  // A header value; one that stops short at the end of the file is a cut header.
  template <typename AtEnd>
  float size_value(const char* text, const char* what, AtEnd&& at_end) const {
    if (text[0] == '\0' && at_end()) cut_header();
    float v = 0;
    if (!parse_float(text, v) || v < 0.0f) bad(what, text);
    return v;
  }

  // Value i of a block: ascii, then xoffset to glyphOriginy; the origins alone may be negative.
  int32_t value(const char* text, int i) const {
    static const char* const names[9] = {"ascii",      "xoffset",     "yoffset",      "cellwidth",   "cellheight",
                                         "glyphwidth", "glyphheight", "glyphOriginx", "glyphOriginy"};
    int32_t v = 0;
    if (!parse_int(text, v) || (v < 0 && i >= 1 && i <= 6)) bad(names[i], text);
    return v;
  }

  // v: xoffset, yoffset, cellwidth, cellheight, glyphwidth, glyphheight, origin x, origin y.
  void store(int32_t ascii, const int32_t* v) {
    if (ascii < 0 || ascii > 255) {
      warningf("Font metrics file %s.fon: a glyph with ascii %d is left out.", file_, ascii);
      return;
    }
    font_glyph& g = f_.glyphs_[ascii];
    g.xoffset = v[0], g.yoffset = v[1], g.cellwidth = v[2], g.cellheight = v[3];
    g.glyph_width = v[4], g.glyph_height = v[5], g.glyph_origin_x = v[6], g.glyph_origin_y = v[7];
  }

  font& f_;
  const char* file_;
  int32_t count_ = 0;
};

font::font(const pooled_string& name) : name_(name) {
  if (const auto maker = get_material_hooks().new_material) {
    material_ = maker();
    material_->set_texture(name);
    texture_width_ = static_cast<int>(material_->get_texture_width());
    texture_height_ = static_cast<int>(material_->get_texture_height());
  }
  fon_reader reader(*this, name.c_str());
  const pooled_string file_name = name + ".fon";
  const char* n = name.c_str();
  if (file_manager::instance != nullptr && file_manager::instance->has_level_package()) {
    text_file file;
    file.open(file_name, 1);
    if (file.is_closed())
      fatal_errorf("Unable to load font metrics file %s.fon, most likely because it isn't there.", n);
    reader.header([&](char (&line)[line_size]) { return text_line(file, line); }, [&] { return file.at_end(); });
    reader.text_blocks(file);
  } else {
    os_file file(file_name, os_open_read);
    if (!file.is_open())
      fatal_errorf("Unable to load font metrics file %s.fon, most likely because it isn't there.", n);
    const int32_t size = file.get_size();
    if (size <= 0) fatal_errorf("Font metrics file %s.fon is zero-length?  That's wild.", n);
    node_vector<char> data(static_cast<size_t>(size));
    if (data.size() != static_cast<size_t>(size))
      fatal_errorf("Font metrics file %s.fon could not get %d memory buffer.", n, size);
    const int32_t got = file.read(data.data(), size);
    memory_lines lines(data.data(), got);
    reader.header([&](char (&line)[line_size]) { return lines.next(line); }, [&] { return lines.at_end(); });
    reader.disk_blocks(lines);
  }
  if (name_.length() == 0) fatal_errorf("Unable to load font %s", n);
}

font::~font() {
  name_ = pooled_string();
  std::memset(static_cast<void*>(glyphs_), 0, sizeof glyphs_);
  delete material_;
}

int font::draw_text(const char* text, uint32_t color, float x, float y, float z, float sx, float sy) const {
  if ((color >> 24) == 0 || text == nullptr) return 0;
  const float gx = font_manager::scale_x, gy = font_manager::scale_y;
  gfxTexture* texture = material_ != nullptr ? material_->get_layer0_texture() : nullptr;
  const float tw = texture_width_ > 0 ? static_cast<float>(texture_width_) : 0.0f;
  const float th = texture_height_ > 0 ? static_cast<float>(texture_height_) : 0.0f;
  float pen = x;
  int length = 0;
  for (const char* p = text; *p != '\0'; ++p, ++length) {
    const font_glyph& g = glyphs_[static_cast<uint8_t>(*p)];
    if (g.cellwidth == 0) continue;
    const float cw = static_cast<float>(g.cellwidth), ch = static_cast<float>(g.cellheight);
    const float top = y - ch * sy + ch * sy * descent_;
    gfxQuad q;
    gfxInitQuad(&q);
    gfxSetQuadTex(&q, texture);
    gfxSetQuadRect(&q, pen, top, pen + (cw + 1.0f) * gx * sx, top + (ch + 1.0f) * gy * sy);
    // Without a texture there is nothing to address.
    if (tw > 0 && th > 0)
      gfxSetQuadUV(&q, static_cast<float>(g.xoffset) / tw, static_cast<float>(g.yoffset) / th,
                   static_cast<float>(g.xoffset + g.cellwidth) / tw, static_cast<float>(g.yoffset + g.cellheight) / th);
    gfxSetQuadZ(&q, z);
    gfxSetQuadColor(&q, color);
    gfxListAddQuad(q);
    pen += cw * gx * sx;
  }
  return length;
}

float font::text_width(const char* text, int length) const {
  float w = 0.0f;
  for (int i = 0; i < length; ++i) w += static_cast<float>(glyphs_[static_cast<uint8_t>(text[i])].cellwidth);
  return w * font_manager::scale_x;
}

float font::max_glyph_height(const char* text, int length) const {
  int32_t h = 0;
  for (int i = 0; i < length; ++i) {
    const int32_t c = glyphs_[static_cast<uint8_t>(text[i])].cellheight;
    if (c > h) h = c;
  }
  return static_cast<float>(h) * font_manager::scale_y;
}

bool font::wrap_text(char* text, float sx, float max_width) const {
  if (text == nullptr) return true;
  bool fits = true;
  int start = 0, candidate = -1;
  for (int i = 0;; ++i) {
    const bool end = text[i] == '\0';
    if (!end && text[i] != ' ') continue;
    if (text_width(text + start, i - start) * sx > max_width) {
      if (candidate >= 0) {
        text[candidate] = '\n';
        start = candidate + 1;
        i = candidate;  // the scan goes on from the new line's first character
        candidate = -1;
        continue;
      }
      fits = false;
    }
    if (end) break;
    candidate = i;
  }
  return fits;
}

font_manager::font_manager() { scale_x = scale_y = 1.0f; }

font_manager::~font_manager() {
  for (font* f : fonts_) delete f;
  fonts_.clear();
}

font* font_manager::load_font(const pooled_string& name) {
  for (font* f : fonts_)
    if (f->get_name() == name) {
      ++f->reference_count;
      return f;
    }
  auto* f = new font(name);
  f->reference_count = 1;
  fonts_.push_back(f);
  return f;
}

int font_manager::release_font(font* f) {
  if (f == nullptr) return 0;
  const int left = --f->reference_count;
  if (left <= 0) {
    fonts_.remove(f);
    delete f;
    return 0;
  }
  return left;
}

void rotate_point(float& x, float& y, float cx, float cy, float angle) {
  const float p = x - cx, q = y - cy, c = std::cos(angle), s = std::sin(angle);
  x = cx + c * p + s * q;
  y = cy + c * q - s * p;
}

}  // namespace zv
