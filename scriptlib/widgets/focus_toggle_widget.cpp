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
  hide_look(own_look(focused_look_));
  hide_look(own_look(unfocused_look_));
}

widget* focus_toggle_widget::focused_look() const { return look_of(focused_look_); }
widget* focus_toggle_widget::unfocused_look() const { return look_of(unfocused_look_); }

widget* focus_toggle_widget::own_look(uint32_t handle) const {
  widget* look = look_of(handle);
  // A look that is the toggle or holds it (the widget holder it sits in) would show or hide the
  // toggle again, and through it itself: the toggle leaves such a look alone.
  for (const widget* w = this; w != nullptr && look != nullptr; w = w->get_parent()) {
    if (w == look) return nullptr;
  }
  return look;
}

void focus_toggle_widget::show() {
  widget::show();
  widget* on = own_look(focused_ != 0 ? focused_look_ : unfocused_look_);
  widget* off = own_look(focused_ != 0 ? unfocused_look_ : focused_look_);
  hide_look(off);
  if (on != nullptr) on->show();
}

void focus_toggle_widget::hide() {
  widget::hide();
  hide_look(own_look(focused_look_));
  hide_look(own_look(unfocused_look_));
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
