#pragma once
// script_widget_makers: the widgets that scripts create, as the script library reaches them before
// the front end: each maker builds one kind under the holder it is given and answers it as a
// ui_widget (its script value is the widget's handle).
//
// Rules of the room:
// - The front end fills the table (install_script_widget_makers, frontend/kinds); a null maker
//   makes nothing and the script then holds null.
// - The widget belongs to its holder and goes with it.
// - Main thread only.

namespace zv {

class ui_widget;

struct script_widget_makers {
  // "script ent widg" at (0, 0) showing the entity of the file, on layer 3.
  ui_widget* (*entity_widget)(ui_widget* holder, const char* entity_file) = nullptr;
};

inline script_widget_makers& script_widget_makers_table() {
  static script_widget_makers table;
  return table;
}
inline const script_widget_makers& get_script_widget_makers() { return script_widget_makers_table(); }

}  // namespace zv
