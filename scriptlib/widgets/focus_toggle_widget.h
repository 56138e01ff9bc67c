#pragma once
// focus_toggle_widget: shows one of two widgets depending on whether a focus manager has focused
// it: the focused look while focused, the other look otherwise.
//
// Rules of the room:
// - It owns neither look: they keep their own parents, and it holds them by their script handles,
//   so a look deleted meanwhile is simply left out. Deleting the toggle leaves both looks alive.
// - focus and unfocus change only which look a shown toggle shows; a hidden toggle stays hidden.
// - A look that is the toggle itself or holds it (the widget holder it sits in) is left alone: showing
//   or hiding it would come back to the toggle, without end once several toggles name it.
// - Main thread only.

#include <cstdint>

#include "frontend/widgets/widget.h"

namespace zv {

class focus_toggle_widget : public widget {
public:
  // Both looks start hidden; the toggle is unfocused.
  focus_toggle_widget(const char* name, widget* parent, float x, float y, widget* focused_look, widget* unfocused_look);

  // The widget's show, then the look that matches the focus (the other one hidden).
  void show() override;
  // The widget's hide, then both looks hidden.
  void hide() override;
  void focus() override;
  void unfocus() override;

  bool is_focused() const { return focused_ != 0; }
  widget* focused_look() const;
  widget* unfocused_look() const;

private:
  void show_again_when_shown();

  // The look of that handle, or null when it is gone or holds the toggle.
  widget* own_look(uint32_t handle) const;

  uint8_t focused_ = 0;
  uint32_t focused_look_ = 0;
  uint32_t unfocused_look_ = 0;
};

}  // namespace zv
