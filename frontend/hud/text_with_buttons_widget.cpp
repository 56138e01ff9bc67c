/*
 * Splits a line of text at its spaces and spreads it over two arrays of child text widgets, plain
 * segments and button pictures, placed alternately from left to right. The constructors create the
 * children once through make_parts; layout_text only refills and moves them, so it can run again
 * for each new text. Each child is placed by the measured width of the one before it, so text has
 * to be set before a width is read. layout_text also centres the widget, while set_text restores
 * its position.
 */
#include "frontend/hud/text_with_buttons_widget.h"

#include <cstring>

#include "core/base/pooled_string.h"

namespace zv {

namespace {

struct button_token {
  const char* token;
  const char* text;
};

// "$$" is the localisation's escape of "$".
constexpr button_token button_tokens[] = {
    {"~cross", "#"},   {"~circle", "&"},  {"~square", "$$"}, {"~triangle", "%"}, {"~gc_z", ")"},
    {"~r1", ")"},      {"~r2", "\""},     {"~hold", "!"},    {"~l1", "\""},      {"~l2", "'"},
    {"~right", "*"},   {"~back", "+"},    {"~forward", ","}, {"~left", "-"},
};

constexpr float later_segment_y = -0.015f;
constexpr float line_y = 0.385f;

}  // namespace

// The match is exact, including letter case and the leading "~". The null answer is how
// layout_text tells plain words from buttons.
const char* button_token_text(const char* token) {
  for (const button_token& b : button_tokens) {
    if (std::strcmp(b.token, token) == 0) return b.text;
  }
  return nullptr;
}

text_with_buttons_widget::text_with_buttons_widget(const char* name, widget* parent, int16_t x, int16_t y)
    : widget(name, parent, static_cast<float>(x), static_cast<float>(y)) {
  make_parts("frontendfont", 1.0f, 0.66f);
}

text_with_buttons_widget::text_with_buttons_widget(const char* name, widget* parent, int16_t x, int16_t y,
                                                   const char* text, const char* font, float scale)
    : widget(name, parent, static_cast<float>(x), static_cast<float>(y)) {
  // 1.5151515 is about 1 / 0.66, which keeps the proportion of the other constructor: a button
  // scale of 0.66 gives a text scale of about 1.
  make_parts(font, scale * 1.5151515f, scale);
  layout_text(text);
}

void text_with_buttons_widget::make_parts(const char* font, float text_scale, float button_scale) {
  for (int i = 0; i < max_buttons; ++i) {
    texts_[i] = new text_widget("strbuttonstext", this, 0.0f, later_segment_y, text_scale, "", font, 0.0f);
    buttons_[i] = new text_widget("strbuttonsbutton", this, 0.0f, 0.0f, button_scale, "", button_font_name, 0.0f);
  }
  for (int i = 0; i < max_buttons; ++i) {
    texts_[i]->hide();
    texts_[i]->set_layer(8);
    buttons_[i]->hide();
    buttons_[i]->set_layer(8);
  }
}

void text_with_buttons_widget::layout_text(const char* text) {
  // Clears what an earlier text left, so parts the new text does not reach stay empty and add no
  // width.
  for (int i = 0; i < max_buttons; ++i) {
    texts_[i]->set_text("");
    texts_[i]->move_to(0.0f, 0.0f);
    buttons_[i]->set_text("");
    buttons_[i]->move_to(0.0f, 0.0f);
  }
  total_width_ = line_height_ = 0.0f;
  move_to(0.0f, line_y);

  pooled_string rest(text != nullptr ? text : "");
  // Starts non-empty only so that the loop is entered; the first read replaces it.
  pooled_string token(" ");
  pooled_string plain;
  int k = 0;
  float total = 0.0f;
  while (!token.empty() && !rest.empty()) {
    int pos = 0;
    token = rest.read_token(" ", pos, true, true);
    rest.trim_left(" \n\t\r");
    rest.trim_right(" \n\t\r");
    const char* button = button_token_text(token.c_str());
    if (button != nullptr) {
      // The token is dropped but plain is kept, so words on both sides of it are joined after the
      // loop.
      if (k == max_buttons) continue;  // the line has no seventh button
      buttons_[k]->set_text(button);
      // A button directly after another has an empty segment between them. With "Press ~cross to
      // jump", segment 0 is "Press", button 0 is "#", and "tojump" is left for segment 1.
      texts_[k]->set_text(plain.c_str());
      buttons_[k]->move_to(texts_[k]->get_x() + texts_[k]->get_width(), 0.0f);
      total += texts_[k]->get_width() + buttons_[k]->get_width();
      if (k + 1 < max_buttons) {
        texts_[k + 1]->move_to(buttons_[k]->get_x() + buttons_[k]->get_width(), later_segment_y);
      }
      ++k;
      plain = "";
    } else if (token == "~") {
      plain += " ";
    } else {
      plain += token;
    }
  }
  if (!plain.empty()) {
    if (k < max_buttons) {
      texts_[k]->set_text(plain.c_str());
      total += texts_[k]->get_width();
    } else {
      // Past the sixth button: the last segment takes the rest and its button moves after it.
      text_widget* last = texts_[max_buttons - 1];
      text_widget* last_button = buttons_[max_buttons - 1];
      // The segment's old width is already in total, so only its growth is added below.
      const float before = last->get_width();
      last->set_text((pooled_string(last->get_raw_text()) + plain).c_str());
      total += last->get_width() - before;
      last_button->move_to(last->get_x() + last->get_width(), 0.0f);
    }
  }
  // Half the width goes to each side of 0.5: a total of 0.4 puts the left edge at 0.3.
  move_to(0.5f - total / 2.0f, line_y);
  total_width_ = total;
  line_height_ = texts_[0]->get_height();
  if (buttons_[0]->get_height() > line_height_) line_height_ = buttons_[0]->get_height();
}

void text_with_buttons_widget::set_text(const char* text) {
  // Taken before layout_text, which moves the widget to its centred place.
  const float x = get_x(), y = get_y();
  layout_text(text);
  move_to(x, y);
}

}  // namespace zv
