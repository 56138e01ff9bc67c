#include "scriptlib/widgets/focus_toggle_widget.h"

namespace zv {

namespace {

widget* look_of(uint32_t handle) { return dynamic_cast<widget*>(ui_widget::from_script_handle(handle)); }
uint32_t handle_of(widget* w) { return w != nullptr ? w->script_handle() : 0u; }

void hide_look(widget* w) {
  if (w != nullptr) w->hide();
}

}  // namespace

focus_toggle_widget::focus_toggle_widget(const char* name, widget* parent, float x, float y, widget* focused_look,
                                         widget* unfocused_look)
    : widget(name, parent, x, y), focused_look_(handle_of(focused_look)), unfocused_look_(handle_of(unfocused_look)) {
  hide_look(focused_look);
  hide_look(unfocused_look);
}

widget* focus_toggle_widget::focused_look() const { return look_of(focused_look_); }
widget* focus_toggle_widget::unfocused_look() const { return look_of(unfocused_look_); }

void focus_toggle_widget::show() {
  widget::show();
  widget* on = focused_ != 0 ? focused_look() : unfocused_look();
  widget* off = focused_ != 0 ? unfocused_look() : focused_look();
  hide_look(off);
  if (on != nullptr) on->show();
}

void focus_toggle_widget::hide() {
  widget::hide();
  hide_look(focused_look());
  hide_look(unfocused_look());
}

void focus_toggle_widget::show_again_when_shown() {
  if (is_shown()) show();
}

void focus_toggle_widget::focus() {
  focused_ = 1;
  show_again_when_shown();
}

void focus_toggle_widget::unfocus() {
  focused_ = 0;
  show_again_when_shown();
}

}  // namespace zv
