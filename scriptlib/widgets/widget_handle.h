#pragma once
// Widgets as script values: the handle kind of class "widget" over the script handle every
// ui_widget carries (frontend/frontend_services.h). A body takes ui_widget& (a live widget) or
// ui_widget* (0 as null); a stale, never-written or unknown value is the binding's fatal
// "reference to bad or uninitialized widget value". The front end's widget kinds derive from
// ui_widget and need nothing of their own here. Main thread only.

#include <cstdint>

#include "frontend/frontend_services.h"
#include "script/script_binding.h"

namespace zv {

template <>
struct script_handle_kind<ui_widget> {
  static constexpr const char* class_name = "widget";
  static ui_widget* find(uint32_t handle) { return ui_widget::from_script_handle(handle); }
  static uint32_t handle_of(ui_widget& w) { return w.script_handle(); }
};

}  // namespace zv
