#pragma once
// The text widgets: text_widget (one line in a bitmap font), text_block_widget (a longer text laid
// out into lines wrapped at spaces, one text_widget child per line, its settings in a
// text_block_params record), vibe_text_block_widget (a block that jumps about a centre) and
// blur_text_widget (up to six widgets trailing each other one frame apart).
//
// Rules of the room:
// - Fonts come from the font manager (hwl/fonts/font.h) by name and are held while the widget
//   lives; a font that cannot be loaded is the font manager's fatal report. Without a font manager
//   a text measures 0 and draws nothing.
// - Texts pass through the localised text table: "$KEY" shows the key's value; the raw text is
//   kept beside it.
// - A text widget's anchor: align_x 0 left edge, 1 right edge, 2 centre; align_y 0 top, 1 bottom,
//   2 middle, 3 a third of the height above the bottom. Its rotation and origin do not move the
//   text; its shear is stored for the script view (the font draws no shear).
// - A block lays itself out again on construction, set_params and set_text: every line widget is
//   made anew, so nothing may keep a line. Words break only at spaces (character 32); a word wider
//   than max_width stands alone; max_width is a screen fraction compared with whole candidate lines
//   (2 or more never wraps).
// - A blur widget's trails are ordinary widgets elsewhere in the tree, held by their script
//   handles: a trail destroyed meanwhile is an empty slot.
// - Main thread only.

#include <cstdint>

#include "core/base/memory.h"
#include "core/base/pooled_string.h"
#include "frontend/widgets/widget.h"

namespace zv {

class font;

class text_widget : public widget {
public:
  text_widget(const char* name, widget* parent, float x, float y, float scale, const char* text, const char* font_name,
              float shear);
  ~text_widget() override;

  // The text's width and height in screen fractions at the absolute scale.
  float get_width() const override;
  float get_height() const override;
  const char* get_text() const override { return text_.c_str(); }
  void render() override;
  void set_shear_angle(float angle) override { shear_ = angle; }
  float get_shear_angle() const override { return shear_; }

  void set_text(const char* text);
  void set_font(const char* font_name);
  const pooled_string& get_raw_text() const { return raw_text_; }
  const font* get_font() const { return font_; }
  int32_t align_x = 0;
  int32_t align_y = 0;

private:
  font* font_ = nullptr;
  pooled_string text_;
  pooled_string raw_text_;
  float shear_ = 0.0f;
};

struct text_block_params {
  float scale = 1.0f;
  pooled_string font{"frontendfont"};
  uint8_t max_lines = 10;     // kept; the layout makes as many lines as the text needs
  float line_spacing = 10.0f; // between line tops, through the pixel rule
  float max_width = 640.0f;
  pooled_string separator{"\n"};  // kept; the layout breaks at spaces
  pooled_string text;
  float color[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  int32_t align_x = 0;
  int32_t align_y = 0;  // 2 centres the block on its position
};

class text_block_widget : public widget {
public:
  text_block_widget(const char* name, widget* parent, float x, float y, const text_block_params& params);
  ~text_block_widget() override;

  // The widest line and the lines' heights summed (0 without lines).
  float get_width() const override;
  float get_height() const override;
  const char* get_text() const override { return text_.c_str(); }
  using widget::set_color;
  // Stores the colour for the lines to come and gives it to every line.
  void set_color(float r, float g, float b, float a) override;
  void set_shear_angle(float angle) override;
  virtual void set_text_scale(float s);
  // Line i moves to (0, i * n), through the pixel rule.
  virtual void set_line_spacing(int16_t n);

  // Every field copied (the text as it is); a new font is loaded before the old one goes.
  void set_params(const text_block_params& params);
  // The text localised, then laid out.
  void set_text(const char* text);
  text_block_params get_params() const;
  int get_lines_used() const { return lines_used_; }
  // The block's lines, first to last.
  const text_widget* line(int i) const;

private:
  void layout();
  void add_line(const char* text);

  float scale_;
  pooled_string font_name_;
  uint8_t max_lines_;
  float line_spacing_;
  float max_width_;
  pooled_string separator_;
  // Held outside the string pool: a subtitle may be as long as the pool's largest text allows
  // and one more.
  node_string text_;
  float color_[4];
  int32_t align_x_, align_y_;
  uint8_t lines_used_ = 0;
  font* font_ = nullptr;
};

class vibe_text_block_widget : public text_block_widget {
public:
  using text_block_widget::text_block_widget;
  // Once enabled and its countdown has run out, the block jumps at most once an interval to the
  // centre plus (0..1 of the range) on each axis, drawn from the program-wide generator.
  void frame_advance(float dt) override;
  void set_vibe_rate(float range_x, float range_y, float interval) {
    range_x_ = range_x, range_y_ = range_y, interval_ = interval;
  }
  void set_vibe_center(float x, float y) { center_x_ = x, center_y_ = y; }
  void enable_vibe(float countdown) {
    enabled_ = true;
    countdown_ = countdown;
  }
  void disable_vibe() { enabled_ = false; }

private:
  float range_x_ = 0.0f, range_y_ = 0.0f, interval_ = 0.0f;
  float center_x_ = 0.0f, center_y_ = 0.0f;
  float countdown_ = 0.0f, timer_ = 0.0f;
  bool enabled_ = false;
};

class blur_text_widget : public widget {
public:
  static constexpr int trail_count = 6;
  blur_text_widget(const char* name, widget* parent, float x, float y) : widget(name, parent, x, y) {}
  // From the last slot to the first, each trail moves to the one before it plus the offsets (so
  // trail i follows trail 0 i frames late). Its own events and children stand still.
  void frame_advance(float dt) override;
  // Slots 0..5; any other slot is ignored.
  void add_text_widget(ui_widget* trail, int slot);
  void set_offsets(float x, float y) { offset_x_ = x, offset_y_ = y; }
  void clear_trails();
  ui_widget* trail(int slot) const;

private:
  float offset_x_ = 0.0f, offset_y_ = 0.0f;
  uint32_t trails_[trail_count] = {};
};

}  // namespace zv
