/*
 * Builds a grid of text entries and lets a script walk a highlight over it, editing a caller's
 * string with the entry underneath. Entries are first collected row by row; done then creates
 * their text widgets, places them and enables selection through laid_out_. From then on row and
 * column are the shared state: focus and unfocus repaint the entry they name, so code that moves
 * the selection unfocuses first and focuses afterwards. Operations on the selection go through
 * current_entry, whose null result makes them do nothing.
 */
#include "core/base/ftol.h"
#include "frontend/menus/menu_widgets.h"

namespace zv {

entry_matrix_widget::entry_matrix_widget(const char* name, widget* parent, float x, float y, const char* font,
                                         float normal, float selected, const float normal_rgba[4],
                                         const float selected_rgba[4])
    : widget(name, parent, x, y), font_name(font), selected_scale(selected), normal_scale(normal) {
  for (int i = 0; i < 4; ++i) {
    normal_color[i] = normal_rgba[i];
    selected_color[i] = selected_rgba[i];
  }
  // One row exists from the start because add_item appends to rows_.back(), which needs a
  // non-empty container.
  rows_.emplace_back();
}

void entry_matrix_widget::add_item(const char* text, int32_t value) {
  entry e;
  e.value = value;
  e.text = text;
  rows_.back().push_back(e);
}

void entry_matrix_widget::start_new_row() {
  rows_.emplace_back();
  // While the grid is first being filled, row is the index of the last row; done sets it back to
  // 0.
  ++row;
}

text_widget* entry_matrix_widget::entry_widget(int r, int c) const {
  if (r < 0 || r >= static_cast<int>(rows_.size())) return nullptr;
  const node_vector<entry>& entries = rows_[r];
  if (c < 0 || c >= static_cast<int>(entries.size())) return nullptr;
  return dynamic_cast<text_widget*>(ui_widget::from_script_handle(entries[c].widget));
}

const entry_matrix_widget::entry* entry_matrix_widget::current_entry() const {
  if (!laid_out_ || row < 0 || row >= static_cast<int>(rows_.size())) return nullptr;
  const node_vector<entry>& entries = rows_[row];
  if (column < 0 || column >= static_cast<int>(entries.size())) return nullptr;
  return &entries[column];
}

void entry_matrix_widget::done() {
  // Both steps divide by the count plus one. In the default 0.5 by 0.5 area four entries stand at
  // x 0.1, 0.2, 0.3 and 0.4, and two rows at y 0 and 0.5 / 3: columns start one step in, rows
  // start at 0.
  const float rows_n = static_cast<float>(rows_.size());
  const float row_step = height / (rows_n + 1.0f);
  for (size_t r = 0; r < rows_.size(); ++r) {
    node_vector<entry>& entries = rows_[r];
    const float col_step = width / (static_cast<float>(entries.size()) + 1.0f);
    for (size_t i = 0; i < entries.size(); ++i) {
      entry& e = entries[i];
      // A second done lays the grid out anew.
      if (auto* old = dynamic_cast<widget*>(ui_widget::from_script_handle(e.widget))) delete_child(old);
      auto* t = new text_widget("entry matrix widg", this, 0.0f, 0.0f, get_abs_scale(0), e.text.c_str(),
                                font_name.c_str(), 0.0f);
      t->align_x = 2;
      t->align_y = 3;
      t->hide();
      t->set_color(normal_color[0], normal_color[1], normal_color[2], normal_color[3]);
      t->set_scale(normal_scale);
      e.widget = t->script_handle();
      t->move_to(static_cast<float>(i + 1) * col_step, static_cast<float>(r) * row_step);
    }
  }
  laid_out_ = true;
  // The selection returns to the first entry before focus lights it; if the first row is empty,
  // nothing is lit.
  row = 0;
  column = 0;
  focus();
}

void entry_matrix_widget::focus() {
  if (text_widget* t = entry_widget(row, column)) {
    t->set_color(selected_color[0], selected_color[1], selected_color[2], selected_color[3]);
    t->set_scale(selected_scale);
  }
}

void entry_matrix_widget::unfocus() {
  if (text_widget* t = entry_widget(row, column)) {
    t->set_color(normal_color[0], normal_color[1], normal_color[2], normal_color[3]);
    t->set_scale(normal_scale);
  }
}

void entry_matrix_widget::move_selection(int32_t dx, int32_t dy) {
  // A current entry also proves that its row is not empty, so the division by the row's size below
  // cannot meet zero.
  if (current_entry() == nullptr) return;
  unfocus();
  const int32_t rows_n = static_cast<int32_t>(rows_.size());
  // The relative place is measured from the middle of the entry: column 2 of 3 gives 2.5 / 3,
  // which in a row of 5 truncates from 4.17 to 4. Within one row the added half keeps truncation
  // on the old column despite rounding, before dx is added.
  const float f = (static_cast<float>(column) + 0.5f) / static_cast<float>(rows_[row].size());
  row += dy;
  // An overshoot of any size lands on the opposite end and is not counted round: -7 from row 1 of
  // 2 gives row 1 again.
  if (row < 0) row = rows_n - 1;
  if (row >= rows_n) row = 0;
  const int32_t n_new = static_cast<int32_t>(rows_[row].size());
  column = ftol_truncate(static_cast<float>(n_new) * f) + dx;
  // In an empty row column ends as 0 or -1; current_entry is then null, so further moves return
  // early until reset or done.
  if (column < 0) column = n_new - 1;
  if (column >= n_new) column = 0;
  focus();
}

void entry_matrix_widget::select(pooled_string& s) {
  const entry* e = current_entry();
  if (e == nullptr) return;
  switch (e->value) {
    case entry_character:
      s += e->text;
      break;
    case entry_back:
      if (!s.empty()) s.truncate(s.length() - 1);
      break;
    case entry_finish:
      // Stays set until finished() reads it; reset does not clear it.
      finished_ = true;
      break;
    default:
      break;
  }
}

void entry_matrix_widget::get_selected_text(pooled_string& s) const {
  const entry* e = current_entry();
  // The text is appended whatever the entry's kind, so a finish entry labelled END adds "END" here
  // but nothing through select.
  if (e != nullptr && !e->text.empty()) s += e->text;
}

bool entry_matrix_widget::back(const pooled_string&) const {
  const entry* e = current_entry();
  return e != nullptr && e->value == entry_back;
}

void entry_matrix_widget::reset(pooled_string& s) {
  // Before done the caller's string is left as it was, too.
  if (!laid_out_) return;
  unfocus();
  row = 0;
  column = 0;
  s = pooled_string();
  focus();
}

int32_t entry_matrix_widget::selection_type() const {
  const entry* e = current_entry();
  return e != nullptr ? e->value : -1;
}

}  // namespace zv
