#pragma once
// The menus' two widget kinds that only the front-end scripts make: scroll_text_widget rolls up to
// 32 strings past a display area six at a time, in a ring; entry_matrix_widget is a grid of
// selectable text entries in rows, with one highlighted entry, from which a script builds a string.
//
// Rules of the room:
// - The scroll text's strings are text blocks under the holder given at construction (the script
//   widget holder), which owns them; the scroll widget holds them by their script handles, so a
//   string destroyed meanwhile is skipped. A 33rd string is ignored with a warning.
// - Six slots carry six strings; the scroll moves nothing before prepare_to_render, without strings
//   or with fewer than six. Each shown frame scrolls one step per used slot, whatever the frame time.
// - The matrix's entry widgets are its children, made by done and held by their handles; before
//   done, and on a row without entries, the operations that need an entry do nothing.
// - Main thread only.

#include <cstdint>

#include "core/base/memory.h"
#include "core/base/pooled_string.h"
#include "frontend/widgets/text_widgets.h"
#include "frontend/widgets/widget.h"

namespace zv {

class scroll_text_widget : public widget {
public:
  static constexpr int slot_count = 6;
  static constexpr int max_strings = 32;

  struct scroll_slot {
    int32_t string = 0;
    float x = 0.0f, y = 0.0f;
    float color[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  };

  // The string widgets go under holder (null: under parent).
  scroll_text_widget(const char* name, widget* parent, widget* holder);
  ~scroll_text_widget() override;

  void add_string(const char* text, const char* font_name);
  void prepare_to_render();
  void set_display_area(float w, float h) {
    display_width = w;
    display_height = h;
  }
  void set_scroll_speed(float s) { scroll_speed = s; }
  void increase_scroll_speed(float d) { scroll_speed += d; }
  void set_scroll_method(bool on) { auto_scroll = on; }
  void scroll_up();
  void scroll_down();

  void move_to(float x, float y) override;
  using widget::move_to;
  void frame_advance(float dt) override;
  void render() override;
  void show() override;
  void hide() override;
  void set_layer(int layer) override;
  void set_color(float r, float g, float b, float a) override;
  using widget::set_color;
  void set_corner_colors(const float colors[16]) override;
  void color_to(float start, float duration, float r, float g, float b, float a) override;

  // The string widget of string i, or null (none, or destroyed).
  text_block_widget* string_widget(int i) const;
  int used_slots() const { return string_count < slot_count ? string_count : slot_count; }

  int32_t string_count = 0;
  int32_t next_string = 0;
  float display_width = 1.0f, display_height = 1.0f;
  float scroll_speed = 0.0005f;
  float slot_spacing = 0.05f;
  bool fade_items = false;
  bool auto_scroll = true;
  scroll_slot slots[slot_count];

private:
  bool can_scroll() const { return prepared_ && string_count >= slot_count; }
  void step(bool hide_outside);
  void rotate();
  void place_strings(float x, float y);

  widget* holder_;
  bool prepared_ = false;
  uint32_t strings_[max_strings] = {};
};

class entry_matrix_widget : public widget {
public:
  // Entry kinds: what select does with the entry.
  enum : int32_t { entry_character = 0, entry_back = 1, entry_finish = 2 };

  struct entry {
    int32_t value = 0;
    uint32_t widget = 0;  // the entry's text widget's handle, 0 until done
    pooled_string text;
  };

  entry_matrix_widget(const char* name, widget* parent, float x, float y, const char* font_name, float normal_scale,
                      float selected_scale, const float normal_color[4], const float selected_color[4]);

  void add_item(const char* text, int32_t value);
  void start_new_row();
  void done();
  void resize(float w, float h) {
    width = pixel_rule_x(w);
    height = pixel_rule_y(h);
  }
  void focus() override;
  void unfocus() override;
  void move_selection(int32_t dx, int32_t dy);
  void select(pooled_string& s);
  void get_selected_text(pooled_string& s) const;
  bool back(const pooled_string& s) const;
  void reset(pooled_string& s);
  // The current entry's value; -1 (no kind) without one.
  int32_t selection_type() const;
  // Whether a finishing entry was selected since the last call.
  bool finished() {
    const bool was = finished_;
    finished_ = false;
    return was;
  }

  const node_vector<node_vector<entry>>& rows() const { return rows_; }
  text_widget* entry_widget(int row, int column) const;

  int32_t row = 0;
  int32_t column = 0;
  pooled_string font_name;
  float selected_scale, normal_scale;
  float selected_color[4], normal_color[4];
  float width = 0.5f, height = 0.5f;

private:
  const entry* current_entry() const;
  bool finished_ = false;
  bool laid_out_ = false;
  node_vector<node_vector<entry>> rows_;
};

}  // namespace zv
