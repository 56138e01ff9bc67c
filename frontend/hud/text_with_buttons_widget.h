#pragma once
// text_with_buttons_widget: one line of words and controller button pictures: the text is split at
// spaces into plain segments and button tokens ("~cross", "~circle", ...), each segment shown by a
// text widget in an ordinary font and each button as one character of the button font, laid out
// from left to right and centred across the screen.
//
// Rules of the room:
// - A line holds at most six buttons, each after its own segment. Plain text after the sixth
//   button joins the sixth segment (the button moves after it); further button tokens are dropped.
// - Words are joined without spaces; the token "~" is one space.
// - Segment and button positions are relative to the widget; segment 0 at y 0, the later segments
//   at y -0.015, the buttons at y 0.
// - Main thread only.

#include <cstdint>

#include "frontend/widgets/text_widgets.h"
#include "frontend/widgets/widget.h"

namespace zv {

inline constexpr const char* button_font_name = "interface\\font\\E_button_icons_PC_36px";

// The button font's character of a token ("~cross" gives "#"), or null for any other token.
const char* button_token_text(const char* token);

class text_with_buttons_widget : public widget {
public:
  static constexpr int max_buttons = 6;

  // Segments in "frontendfont" at scale 1, buttons at 0.66; all hidden, layer 8.
  text_with_buttons_widget(const char* name, widget* parent, int16_t x, int16_t y);
  // Segments in the font at scale * 1.5151515, buttons at scale; then laid out.
  text_with_buttons_widget(const char* name, widget* parent, int16_t x, int16_t y, const char* text, const char* font,
                           float scale);

  float get_width() const override { return total_width_; }
  float get_height() const override { return line_height_; }

  // Lays the text out and centres the line at (0.5 - width / 2, 0.385).
  void layout_text(const char* text);
  // Lays the text out and keeps the widget where it was.
  void set_text(const char* text);

  const text_widget* segment(int i) const { return texts_[i]; }
  const text_widget* button(int i) const { return buttons_[i]; }

private:
  void make_parts(const char* font, float text_scale, float button_scale);

  text_widget* texts_[max_buttons] = {};
  text_widget* buttons_[max_buttons] = {};
  float total_width_ = 0.0f;
  float line_height_ = 0.0f;
};

}  // namespace zv
