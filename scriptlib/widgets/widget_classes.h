#pragma once
// The widget family of script classes: the twenty classes scripts hold the front end's widgets
// (and their focus managers) by, the members every widget answers, the family's globals that are
// not creators, and the creators of each kind.
//
// Rules of the room:
// - Every value is the object's checked 32-bit handle (the widget's ui_widget handle, the focus
//   manager's signaller handle). Each class's handle kind answers only an object of its own kind:
//   a stale value, or a bitmap handed to a text-block member, is the binding's fatal "reference to
//   bad or uninitialized <class> value". The casts to_bitmap_widget and to_text_block_widget change
//   only the class the script sees; the kind is checked where a member uses the value.
// - "health_widget" takes any of the HUD's enemy bars (their common base), which the creators
//   return as "enemy_health_widget" or "enemy_status_widget" (the two-row and the one-bar bar).
// - Widgets scripts make are children of the script widget holder (game::script_widget_layer), the
//   enemy bars of the HUD container (game::interface_layer); the level unload deletes both and
//   with them every script widget. delete_widget refuses the two containers (a fatal script error
//   naming the function), so they are never deleted twice, and it deletes only what a creator made
//   (a child of the holder, an enemy bar under the HUD): a widget's own parts (the timer's digits,
//   a text block's lines, the HUD's panels) are held by their owner, so deleting one is the same
//   fatal script error. Without the container a creator needs
//   (no level loaded) the creator is a fatal script error naming itself.
// - The "focus_manager" class object keeps the managers scripts made and deletes them when the
//   class table releases its values (every level unload).
// - New widgets keep the widget library's defaults (hidden, hidden during pause); layers set
//   through set_layer are held to 0..11, geometry's layer is not.
// - Main thread only.

#include <cstdint>

#include "frontend/hud/hud_bars.h"
#include "frontend/hud/text_with_buttons_widget.h"
#include "frontend/kinds/simple_widgets.h"
#include "frontend/menus/focus_manager.h"
#include "frontend/menus/menu_widgets.h"
#include "frontend/widgets/bitmap_widget.h"
#include "frontend/widgets/text_file_widget.h"
#include "frontend/widgets/text_widgets.h"
#include "frontend/widgets/timer_widget.h"
#include "frontend/widgets/widget.h"
#include "script/script_binding.h"
#include "scriptlib/widgets/focus_toggle_widget.h"
#include "scriptlib/widgets/widget_handle.h"

namespace zv {

namespace widget_kinds {
// The live object of kind T a handle designates, or null.
template <class T>
T* find(uint32_t handle) {
  return dynamic_cast<T*>(ui_widget::from_script_handle(handle));
}
}  // namespace widget_kinds

#define ZV_WIDGET_KIND(type, name)                                                           \
  template <>                                                                                \
  struct script_handle_kind<type> {                                                          \
    static constexpr const char* class_name = name;                                          \
    static type* find(uint32_t handle) { return widget_kinds::find<type>(handle); }          \
    static uint32_t handle_of(type& w) { return w.script_handle(); }                         \
  };

ZV_WIDGET_KIND(widget, "widget")
ZV_WIDGET_KIND(timer_widget, "timer_widget")
ZV_WIDGET_KIND(text_with_buttons_widget, "text_with_buttons_widget")
ZV_WIDGET_KIND(text_block_widget, "text_block_widget")
ZV_WIDGET_KIND(bitmap_widget, "bitmap_widget")
ZV_WIDGET_KIND(bitmap6_widget, "bitmap6_widget")
ZV_WIDGET_KIND(fluid_bar_widget, "fluid_bar_widget")
ZV_WIDGET_KIND(vrep_widget, "vrep_widget")
ZV_WIDGET_KIND(focus_toggle_widget, "focus_toggle_widget")
ZV_WIDGET_KIND(entry_matrix_widget, "entry_matrix_widget")
ZV_WIDGET_KIND(shade_widget, "shade_widget")
ZV_WIDGET_KIND(scroll_text_widget, "scroll_text_widget")
ZV_WIDGET_KIND(scaling_bitmap_widget, "scaling_bitmap_widget")
ZV_WIDGET_KIND(vibe_text_block_widget, "vibe_text_block_widget")
ZV_WIDGET_KIND(blur_text_widget, "blur_text_widget")
ZV_WIDGET_KIND(text_file_widget, "text_file_widget")
ZV_WIDGET_KIND(enemy_bar_widget, "health_widget")
ZV_WIDGET_KIND(enemy_health_widget, "enemy_health_widget")

#undef ZV_WIDGET_KIND

template <>
struct script_handle_kind<focus_manager> {
  static constexpr const char* class_name = "focus_manager";
  static focus_manager* find(uint32_t handle) { return dynamic_cast<focus_manager*>(signaller::from_script_handle(handle)); }
  static uint32_t handle_of(focus_manager& f) { return f.script_handle(); }
};

// The twenty classes in their order, the members of "widget" and the family's other globals.
void register_widget_classes();
// The creators (called by register_widget_classes, after the classes).
void register_widget_creators();
// The registered class of the family of that name.
script_library_class* widget_family(const char* name);
// The members of each kind and the HUD functions (called by register_widget_classes, after the
// creators).
void register_text_kind_members();
void register_picture_kind_members();
void register_behaviour_kind_members();
void register_hud_functions();

// The level's containers, or null when no level is loaded.
game_timer_widget* script_widget_holder();
widget* script_hud_container();
// The focus managers scripts made and the class still holds.
int script_focus_manager_count();
// Records a focus manager a script made; the class deletes it at the next release.
void keep_script_focus_manager(focus_manager* f);

}  // namespace zv
