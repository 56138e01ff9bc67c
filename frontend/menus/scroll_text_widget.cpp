/*
 * Rolls text blocks through slots that each hold a string index and an offset from the widget's
 * position. add_string creates the blocks, and prepare_to_render, called after it, deals the first
 * strings to the slots. frame_advance then drives step, which adds scroll_speed to the offsets,
 * lets rotate recycle the leading slot and ends in move_to to place the blocks. Showing, hiding
 * and placing work through the slots, while layer and colour go to the strings directly, including
 * those waiting for a slot.
 */
#include "core/base/error_report.h"
#include "frontend/menus/menu_widgets.h"

namespace zv {

scroll_text_widget::scroll_text_widget(const char* name, widget* parent, widget* holder)
    : widget(name, parent, 0.0f, 0.0f), holder_(holder != nullptr ? holder : parent) {}

scroll_text_widget::~scroll_text_widget() = default;

text_block_widget* scroll_text_widget::string_widget(int i) const {
  if (i < 0 || i >= string_count) return nullptr;
  return dynamic_cast<text_block_widget*>(ui_widget::from_script_handle(strings_[i]));
}

void scroll_text_widget::add_string(const char* text, const char* font_name) {
  if (string_count >= max_strings) {
    warningf("Scroll text widget %s: no room for a string after %d, \"%s\" ignored", get_name().c_str(), max_strings,
             text != nullptr ? text : "");
    return;
  }
  text_block_params p{};
  p.font = font_name;
  p.text = text;
  p.max_lines = 5;
  p.line_spacing = 20.0f;
  p.max_width = 620.0f;
  p.separator = "\n";
  auto* block = new text_block_widget("scrolling text_block_widget", holder_, 0.0f, 0.0f, p);
  // The handle goes in at the old count before the count grows, since string_widget accepts only
  // indices below string_count.
  strings_[string_count] = block->script_handle();
  ++string_count;
}

void scroll_text_widget::prepare_to_render() {
  const int used = used_slots();
  for (int i = 0; i < used; ++i) {
    slots[i].string = i;
    slots[i].x = 0.0f;
    // Later strings queue at negative offsets: with the default spacing slot 0 starts at 0 and
    // slot 5 at -0.25.
    slots[i].y = -(static_cast<float>(i) * slot_spacing);
  }
  // rotate advances this before using it, so it names the last string dealt: 5 with six slots in
  // use, making string 6 the next, or string 0 if there are just six.
  next_string = used - 1;
  prepared_ = used > 0;
}

void scroll_text_widget::rotate() {
  // Slot 0 leads, so it alone is tested, and one call recycles at most one string.
  if (slots[0].y < display_height) return;
  // Hiding must precede the show at the end: with exactly six strings the one leaving is also the
  // one entering.
  if (text_block_widget* w = string_widget(slots[0].string)) w->hide();
  for (int i = 0; i + 1 < slot_count; ++i) {
    slots[i].string = slots[i + 1].string;
    slots[i].x = slots[i + 1].x;
    slots[i].y = slots[i + 1].y;
  }
  if (++next_string >= string_count) next_string = 0;
  scroll_slot& last = slots[slot_count - 1];
  last.string = next_string;
  last.x = 0.0f;
  last.y = 0.0f;
  if (text_block_widget* w = string_widget(next_string)) w->show();
}

void scroll_text_widget::step(bool hide_outside) {
  if (!can_scroll()) return;
  const int used = used_slots();
  for (int i = 0; i < used; ++i) slots[i].y += scroll_speed;
  rotate();
  if (hide_outside) {
    for (int i = 0; i < used; ++i) {
      // A string that rotate has just brought in stands at exactly 0, so the strict comparison
      // leaves it shown.
      if (slots[i].y > display_height || slots[i].y < 0.0f) {
        if (text_block_widget* w = string_widget(slots[i].string)) w->hide();
      }
    }
  }
  // Moving the widget to its own position is what carries the changed offsets to the blocks.
  move_to(get_x(), get_y());
}

void scroll_text_widget::scroll_up() { step(true); }
void scroll_text_widget::scroll_down() { step(false); }

void scroll_text_widget::place_strings(float x, float y) {
  const int used = used_slots();
  for (int i = 0; i < used; ++i) {
    text_block_widget* w = string_widget(slots[i].string);
    if (w == nullptr) continue;
    w->move_to(x + slots[i].x, y + slots[i].y);
    if (fade_items) {
      const scroll_slot& s = slots[i];
      // Past 0.4 of the display height the slot number sets the alpha: slot 0 gets 0, slot 1 gets
      // 0.2, slot 5 gets 1. Nearer the start the slot's own alpha applies; it is never overwritten
      // here, so the base colour survives the fade.
      const float alpha = s.y / display_height > 0.4f ? static_cast<float>(i) * 0.2f : s.color[3];
      w->set_color(s.color[0], s.color[1], s.color[2], alpha);
    }
  }
}

void scroll_text_widget::move_to(float x, float y) {
  widget::move_to(x, y);
  place_strings(x, y);
}

void scroll_text_widget::frame_advance(float dt) {
  widget::frame_advance(dt);
  if (!is_shown()) return;
  const int used = used_slots();
  for (int i = 0; i < used; ++i) {
    if (text_block_widget* w = string_widget(slots[i].string)) w->frame_advance(dt);
    // This sits inside the slot loop, so with six slots and the default speed one frame moves the
    // text 6 * 0.0005 = 0.003.
    if (auto_scroll) scroll_up();
  }
}

void scroll_text_widget::render() {
  widget::render();
  if (string_count >= slot_count) return;
  const int used = used_slots();
  for (int i = 0; i < used; ++i)
    if (text_block_widget* w = string_widget(slots[i].string)) w->render();
}

void scroll_text_widget::show() {
  // Until prepare_to_render has run, the slots all name string 0, so this reaches the first string
  // alone.
  const int used = used_slots();
  for (int i = 0; i < used; ++i)
    if (text_block_widget* w = string_widget(slots[i].string)) w->show();
  widget::show();
}

void scroll_text_widget::hide() {
  const int used = used_slots();
  for (int i = 0; i < used; ++i)
    if (text_block_widget* w = string_widget(slots[i].string)) w->hide();
  widget::hide();
}

void scroll_text_widget::set_layer(int layer) {
  for (int i = 0; i < string_count; ++i)
    if (text_block_widget* w = string_widget(i)) w->set_layer(layer);
  widget::set_layer(layer);
}

void scroll_text_widget::set_color(float r, float g, float b, float a) {
  // The slots keep a copy because place_strings takes its colour from them when fading.
  for (scroll_slot& s : slots) {
    s.color[0] = r, s.color[1] = g, s.color[2] = b, s.color[3] = a;
  }
  for (int i = 0; i < string_count; ++i)
    if (text_block_widget* w = string_widget(i)) w->set_color(r, g, b, a);
}

void scroll_text_widget::set_corner_colors(const float colors[16]) {
  // The first four of the sixteen values colour the whole text; the others are not used.
  set_color(colors[0], colors[1], colors[2], colors[3]);
}

// At once: the strings are recoloured, no timed change is queued.
void scroll_text_widget::color_to(float, float, float r, float g, float b, float a) { set_color(r, g, b, a); }

}  // namespace zv
