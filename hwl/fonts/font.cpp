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

int32_t to_int(const char* text) {
  errno = 0;
  const long v = std::strtol(text, nullptr, 10);
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}

float to_float(const char* text) {
  const float v = std::strtof(text, nullptr);
  return std::isfinite(v) ? v : 0.0f;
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

// The metrics file's header lines and glyph blocks, from either reader.
class fon_reader {
public:
  fon_reader(font& f, const char* file_name) : f_(f), file_(file_name) {}

  // Lines 1 to 9; false when the file ends before them.
  template <typename Next>
  void header(Next&& next) {
    char line[line_size], tok[line_size];
    next(line);  // 1: identification
    if (!next(line)) line[0] = '\0';
    int pos = 0;
    token(line, pos, " ;", tok);
    if (std::strcmp(tok, "width") != 0) fatal_errorf("Bad token in font file.\n");
    next(line);  // 3
    if (next(line)) {  // 4: ascent a descent d
      pos = 0;
      token(line, pos, " ;", tok);
      token(line, pos, " %", tok);
      f_.ascent_ = to_float(tok);
      token(line, pos, " ;", tok);
      token(line, pos, " %", tok);
      f_.descent_ = to_float(tok);
    }
    if (next(line)) {  // 5: numglyphs n
      pos = 0;
      token(line, pos, " ;", tok);
      token(line, pos, " ;", tok);
      count_ = to_int(tok);
    }
    next(line);  // 6: border
    if (next(line)) {  // 7: scale s
      pos = 0;
      token(line, pos, " ;", tok);
      token(line, pos, " ;", tok);
      f_.scale_ = to_float(tok);
    }
    next(line);  // 8
    next(line);  // 9
  }

  // Twelve keyword-number lines per block.
  void disk_blocks(memory_lines& lines) {
    char line[line_size], tok[line_size];
    for (int32_t b = 0; b < count_; ++b) {
      int32_t v[12] = {};
      for (int i = 0; i < 12; ++i) {
        if (!lines.next(line)) return;
        int pos = 0;
        token(line, pos, " \t", tok);
        token(line, pos, " \t", tok);
        v[i] = to_int(tok);
      }
      // ascii, then xoffset, yoffset, cellwidth, cellheight, glyphwidth, glyphheight, origin x, y
      store(v[1], v + 2);
    }
  }

  // A "glyphnum" line, an "ascii" line, then keyword-number pairs up to the next ";".
  void text_blocks(text_file& file) {
    char line[line_size], tok[line_size];
    char values[4096];
    for (int32_t b = 0; b < count_; ++b) {
      if (!text_line(file, line) || !text_line(file, line)) return;
      int pos = 0;
      token(line, pos, " ;\t", tok);
      token(line, pos, " ", tok);
      const int32_t ascii = to_int(tok);
      if (file.at_end()) return;
      file.read_until(';', values, sizeof values);
      int32_t v[8] = {};
      pos = 0;
      for (int i = 0; i < 8; ++i) {
        token(values, pos, " \t\r\n;", tok);
        token(values, pos, " \t\r\n;", tok);
        v[i] = to_int(tok);
      }
      store(ascii, v);
    }
  }

private:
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
    reader.header([&](char (&line)[line_size]) { return text_line(file, line); });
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
    reader.header([&](char (&line)[line_size]) { return lines.next(line); });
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
