/*
 * Registers the script classes for widgets and focus managers, then binds the members of "widget"
 * and the global functions that go with them. The class objects are built from one table and later
 * found again by name in the script class table, so the classes must be registered before members
 * are bound to them. The shared state is the pointer to the registered focus manager class, whose
 * list of handles grows as scripts make managers and is emptied at a release. The container
 * lookups read the running game on each call and answer null without one, and delete_widget uses
 * them to decide what a script may delete.
 */
#include "scriptlib/widgets/widget_classes.h"

#include <algorithm>
#include <string_view>

#include "core/base/memory.h"
#include "script/script_library.h"
#include "frontend/hud/hud_widget.h"
#include "frontend/hud/widget_layout.h"
#include "script/script_strings.h"
#include "world/game/game.h"

namespace zv {

namespace {

class focus_manager_class;
// Set once the class object has registered and cleared by its destructor. While it is null the
// count below answers 0 and nothing is recorded.
focus_manager_class* the_focus_manager_class = nullptr;

// A class of the family: no instances by name, nothing read from data.
class widget_family_class : public script_library_class {
public:
  widget_family_class(const char* class_name, const char* parent_class)
      : script_library_class(class_name, 4, parent_class) {}
};

// "focus_manager": the managers scripts made die with the level.
class focus_manager_class final : public script_library_class {
public:
  focus_manager_class() : script_library_class("focus_manager", 4, "signaller") {}
  // Deletes whatever managers are still listed. The pointer is compared first because
  // register_classes also deletes an object that failed to register, and that must not clear the
  // pointer to another one.
  ~focus_manager_class() override {
    release_values();
    if (the_focus_manager_class == this) the_focus_manager_class = nullptr;
  }

  void release_values() override {
    // Taken whole first: a manager's destruction reaches nothing here, but the list stays sound.
    node_vector<uint32_t> going;
    going.swap(made);
    // Handles are looked up again instead of trusting stored pointers: a manager that is already
    // gone is found as null, and deleting null does nothing.
    for (uint32_t h : going) delete script_handle_kind<focus_manager>::find(h);
  }

  // Script handles in the order the managers were made. Entries leave only through release_values,
  // all at once.
  node_vector<uint32_t> made;
};

// A registered object stays alive and is reached later through the class table, so the local
// pointer can be dropped. One that did not register is still owned here and is deleted.
void register_class(const char* name, const char* parent) {
  auto* made = new widget_family_class(name, parent);
  if (!made->registered) delete made;
}

struct class_row {
  const char* name;
  const char* parent;
};
// Rows are registered from top to bottom, so "widget" comes before the classes that name it as
// parent. "signaller" has no row and is not registered by this table.
constexpr class_row family[] = {
    {"widget", nullptr},
    {"timer_widget", "widget"},
    {"text_with_buttons_widget", "widget"},
    {"text_block_widget", "widget"},
    {"bitmap_widget", "widget"},
    {"bitmap6_widget", "widget"},
    {"fluid_bar_widget", "widget"},
    {"vrep_widget", "widget"},
    {"focus_toggle_widget", "widget"},
    {"entry_matrix_widget", "widget"},
    {"focus_manager", "signaller"},
    {"shade_widget", "widget"},
    {"scroll_text_widget", "widget"},
    {"scaling_bitmap_widget", "widget"},
    {"vibe_text_block_widget", "widget"},
    {"blur_text_widget", "widget"},
    {"text_file_widget", "widget"},
    {"health_widget", "widget"},
    {"enemy_health_widget", "widget"},
    {"enemy_status_widget", "widget"},
};

void register_classes() {
  for (const class_row& c : family) {
    // The string_view compares characters; comparing the two const char pointers would compare
    // addresses. This row needs the class that holds handles, and its constructor names the parent
    // itself, so the parent in the table row is not read for it.
    if (std::string_view(c.name) != "focus_manager") {
      register_class(c.name, c.parent);
      continue;
    }
    auto* made = new focus_manager_class;
    if (made->registered) {
      the_focus_manager_class = made;
    } else {
      delete made;
    }
  }
}

// Overloads share a name and differ by the argument list in the signature text, so that text and
// the lambda's parameters have to be changed together.
void register_members(script_library_class* cls) {
  bind_member(cls, "get_abs_x()", [](widget& w) { return w.get_abs_x(); });
  bind_member(cls, "get_abs_y()", [](widget& w) { return w.get_abs_y(); });
  bind_member(cls, "get_color(num)", [](widget& w, int corner) { return w.get_corner_color(corner); });
  bind_member(cls, "remove_wevents()", [](widget& w) { w.remove_wevents(); });
  bind_member(cls, "is_wevents_pending()", [](widget& w) { return w.is_wevents_pending(); });
  bind_member(cls, "is_shown()", [](widget& w) { return w.is_shown(); });
  bind_member(cls, "is_faded()", [](widget& w) { return w.is_faded(); });
  bind_member(cls, "get_x()", [](widget& w) { return w.get_x(); });
  bind_member(cls, "get_y()", [](widget& w) { return w.get_y(); });
  bind_member(cls, "get_left()", [](widget& w) { return w.get_left(); });
  bind_member(cls, "get_right()", [](widget& w) { return w.get_right(); });
  bind_member(cls, "get_top()", [](widget& w) { return w.get_top(); });
  bind_member(cls, "get_bottom()", [](widget& w) { return w.get_bottom(); });
  bind_member(cls, "show()", [](widget& w) { w.show(); });
  bind_member(cls, "hide()", [](widget& w) { w.hide(); });
  bind_member(cls, "set_hidden_during_pause(num)",
              [](widget& w, bool on) { w.set_flag_recursive(WIDGET_HIDDEN_DURING_PAUSE, on); });
  bind_member(cls, "move_to(num,num)", [](widget& w, float x, float y) { w.set_position(x, y); });
  // The timed forms of move, scale, rotate and fade take the delay first, then the duration, then
  // the target. The short forms set the value directly instead.
  bind_member(cls, "move_to(num,num,num,num)", [](widget& w, finite_num delay, finite_num duration, finite_num x,
                                                   finite_num y) { w.move_to(delay, duration, x, y); });
  // The layer is clamped before it reaches the widget: 15 becomes 11 and -3 becomes 0.
  bind_member(cls, "set_layer(num)", [](widget& w, int layer) { w.set_layer(std::clamp(layer, 0, 11)); });
  bind_member(cls, "set_shear_angle(num)", [](widget& w, float angle) { w.set_shear_angle(angle); });
  bind_member(cls, "scale_to(num)", [](widget& w, float s) { w.set_scale(s, s); });
  bind_member(cls, "scale_to(num,num)", [](widget& w, float sx, float sy) { w.set_scale(sx, sy); });
  bind_member(cls, "scale_to(num,num,num)",
              [](widget& w, finite_num delay, finite_num duration, finite_num s) { w.scale_to(delay, duration, s, s); });
  bind_member(cls, "scale_to(num,num,num,num)",
              [](widget& w, finite_num delay, finite_num duration, finite_num sx, finite_num sy) {
                w.scale_to(delay, duration, sx, sy);
              });
  bind_member(cls, "rotate_to(num)", [](widget& w, float angle) { w.set_rotation(angle); });
  bind_member(cls, "rotate_to(num,num,num)", [](widget& w, finite_num delay, finite_num duration, finite_num angle) {
    w.rotate_to(delay, duration, angle);
  });
  bind_member(cls, "fade_to(num)", [](widget& w, float alpha) { w.set_alpha(alpha); });
  bind_member(cls, "fade_to(num,num,num)", [](widget& w, finite_num delay, finite_num duration, finite_num alpha) {
    w.fade_to(delay, duration, alpha);
  });
  bind_member(cls, "geometry(num,num,num,num)", [](widget& w, float x, float y, int layer, float s) {
    w.set_position(x, y);
    // Passed on as given, so a layer of 15 stays 15 here, unlike in the set_layer member.
    w.set_layer(layer);
    w.set_scale(s, s);
  });
  bind_member(cls, "get_text()", [](widget& w) -> script_string* {
    const char* text = w.get_text();
    // A widget without text gives a null string; the check also keeps a null pointer from reaching
    // the pooled_string constructor.
    return text != nullptr ? &result_string(pooled_string(text)) : nullptr;
  });
}

// A widget a creator made: a child of the holder, or an enemy bar under the HUD container.
bool made_by_a_creator(const widget& w) {
  widget* parent = w.get_parent();
  // Must come before the comparison with the holder: with no level the holder is null too, and a
  // widget without a parent would match it.
  if (parent == nullptr) return false;
  if (parent == script_widget_holder()) return true;
  // The HUD container also has panels of its own, so the parent alone does not prove that a script
  // made the widget; the type decides.
  return parent == script_hud_container() && dynamic_cast<const enemy_bar_widget*>(&w) != nullptr;
}

void register_globals() {
  // The parameter is a pointer so that a script may pass 0, which is ignored. The two checks rely
  // on call.fail not returning, since nothing else stops a refused widget from reaching the
  // delete.
  bind_global("delete_widget(widget)", [](script_call& call, widget* w) {
    if (w == nullptr) return;
    // The level unload deletes the containers itself.
    if (w == script_widget_holder() || w == script_hud_container()) {
      call.fail("delete_widget(widget): the script widget holder and the HUD container belong to the level");
    }
    // Only what the creators made: the parts of a kind are held by their owner and die with it.
    if (!made_by_a_creator(*w)) {
      call.fail(pooled_string("delete_widget(widget): ") + w->get_name() + " is a part of another widget");
    }
    delete w;
  });
  // The kind is checked where a member uses the value, not here.
  bind_global("to_bitmap_widget(widget)", [](ui_widget* w) { return w; });
  bind_global("to_text_block_widget(widget)", [](ui_widget* w) { return w; });
  bind_global("hide_all_widgets()", [] {
    // Without a level this quietly does nothing, while a creator in the same state is a fatal
    // script error.
    if (game_timer_widget* holder = script_widget_holder()) holder->hide_all_widgets();
  });
  // The return type is spelled out to turn the holder into a plain widget, the kind the script
  // value is checked as.
  bind_global("get_widget_holder()", []() -> widget* { return script_widget_holder(); });
  bind_global("get_hero_status_widget_bottom()", [] { return get_hero_status_widget_bottom(); });
  bind_global("get_screensafe_left()", [] { return get_screensafe_left(); });
  bind_global("get_screensafe_top()", [] { return get_screensafe_top(); });
  bind_global("get_screensafe_right()", [] { return get_screensafe_right(); });
  bind_global("get_screensafe_bottom()", [] { return get_screensafe_bottom(); });
}

}  // namespace

game_timer_widget* script_widget_holder() {
  // A dynamic_cast of null is null, so a missing game, an empty layer and a layer of another type
  // all give the same answer.
  return game::instance != nullptr ? dynamic_cast<game_timer_widget*>(game::instance->script_widget_layer) : nullptr;
}

widget* script_hud_container() {
  return game::instance != nullptr ? dynamic_cast<widget*>(game::instance->interface_layer) : nullptr;
}

int script_focus_manager_count() {
  return the_focus_manager_class != nullptr ? static_cast<int>(the_focus_manager_class->made.size()) : 0;
}

// Call it once for a newly made manager. If the class is not registered nothing is recorded, and
// no release will delete the manager.
void keep_script_focus_manager(focus_manager* f) {
  if (the_focus_manager_class != nullptr) {
    the_focus_manager_class->made.push_back(f->script_handle());
  }
}

// Answers the object the class table holds under that name, so the class must already be
// registered.
script_library_class* widget_family(const char* name) {
  return script_class_table::instance->find_class(pooled_string(name));
}

void register_widget_classes() {
  register_classes();
  register_members(widget_family("widget"));
  register_globals();
  register_widget_creators();
  register_text_kind_members();
  register_picture_kind_members();
  register_behaviour_kind_members();
  register_hud_functions();
}

}  // namespace zv
