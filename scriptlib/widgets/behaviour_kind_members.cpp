// The members of the three classes with behaviour of their own: the level timer with its timed
// callbacks, the focus manager and the entry matrix. Each maps onto the widget library's operation
// of the same name; the library keeps the limits (ten signal positions, a matrix not yet built or
// a row without entries).
#include "script/script_library.h"
#include "script/script_strings.h"
#include "scriptlib/widgets/widget_classes.h"

namespace zv {

namespace {

// Binds script signatures to small lambdas that pass the call on to a timer, a focus manager or an
// entry matrix. In each lambda the first parameter is the object the script calls on, and the rest
// follow the signature's list in order and number, so the text and the lambda have to change
// together. A lambda that returns a value gives the script its answer. The entry point at the end
// fetches each class by name and hands it to the function that fills it.
void register_timer(script_library_class* cls) {
  bind_member(cls, "get_time_left()", [](timer_widget& w) { return w.get_time_left(); });
  bind_member(cls, "is_timer_halted()", [](timer_widget& w) { return w.is_timer_halted(); });
  bind_member(cls, "set_time_left(num)", [](timer_widget& w, float t) { w.set_time_left(t); });
  bind_member(cls, "freeze()", [](timer_widget& w) { w.freeze(); });
  bind_member(cls, "run()", [](timer_widget& w) { w.run(); });
  bind_member(cls, "inc_time_left(num)", [](timer_widget& w, float d) { w.inc_time_left(d); });
  // A callback is given by name and time, and the library gets only the name's characters, not a
  // function resolved here.
  bind_member(cls, "add_function(str,num)",
              [](timer_widget& w, const pooled_string& name, float t) { w.add_function(name.c_str(), t); });
  // Takes two bounds and no name, so it can remove several callbacks at once, unlike what the
  // singular script name suggests.
  bind_member(cls, "remove_function(num,num)", [](timer_widget& w, float lo, float hi) { w.remove_functions(lo, hi); });
  bind_member(cls, "clear_functions()", [](timer_widget& w) { w.clear_functions(); });
  bind_member(cls, "set_digit_color(num,num,num,num)",
              [](timer_widget& w, float r, float g, float b, float a) { w.set_digit_color(r, g, b, a); });
  bind_member(cls, "count_up()", [](timer_widget& w) { w.count_up(); });
  bind_member(cls, "count_down()", [](timer_widget& w) { w.count_down(); });
  bind_member(cls, "set_bg_color(num,num,num,num)",
              [](timer_widget& w, float r, float g, float b, float a) { w.set_bg_color(r, g, b, a); });
}

void register_focus_manager(script_library_class* cls) {
  // The lambda receives a reference, so the pointer passed on is never null. The focus manager
  // deals with the script's own widget, not a copy.
  bind_member(cls, "add_widget(widget)", [](focus_manager& f, widget& w) { f.add_widget(&w); });
  bind_member(cls, "remove_widget(widget)", [](focus_manager& f, widget& w) { f.remove_widget(&w); });
  bind_member(cls, "focus()", [](focus_manager& f) { f.focus(); });
  bind_member(cls, "unfocus()", [](focus_manager& f) { f.unfocus(); });
  bind_member(cls, "focus_prev()", [](focus_manager& f) { f.focus_prev(); });
  bind_member(cls, "focus_next()", [](focus_manager& f) { f.focus_next(); });
  bind_member(cls, "activate()", [](focus_manager& f) { f.activate(); });
  bind_member(cls, "show_all()", [](focus_manager& f) { f.show_all(); });
  bind_member(cls, "hide_all()", [](focus_manager& f) { f.hide_all(); });
  bind_member(cls, "index()", [](focus_manager& f) { return f.index(); });
  bind_member(cls, "remove_all()", [](focus_manager& f) { f.remove_all(); });
}

void register_entry_matrix(script_library_class* cls) {
  // The type is a whole number here although scripts write num; the lambda's int parameter makes
  // the binding deliver it so, as for the two steps of move_selection.
  bind_member(cls, "add_item(str,num)",
              [](entry_matrix_widget& w, const pooled_string& text, int type) { w.add_item(text.c_str(), type); });
  bind_member(cls, "start_new_row()", [](entry_matrix_widget& w) { w.start_new_row(); });
  bind_member(cls, "done()", [](entry_matrix_widget& w) { w.done(); });
  bind_member(cls, "finished()", [](entry_matrix_widget& w) { return w.finished(); });
  bind_member(cls, "back(str)", [](entry_matrix_widget& w, const pooled_string& s) { return w.back(s); });
  bind_member(cls, "resize(num,num)", [](entry_matrix_widget& w, float width, float height) { w.resize(width, height); });
  // The script's own string object takes the new text; no other string changes.
  bind_member(cls, "get_selected_text(str)", [](entry_matrix_widget& w, script_string& s) { w.get_selected_text(s.text); });
  // Like get_selected_text, this and reset hand over the text member of the script's own string
  // object, while add_item and back work from a const pooled string. Changing the parameter type
  // would change which string the library is given.
  bind_member(cls, "select(str)", [](entry_matrix_widget& w, script_string& s) { w.select(s.text); });
  bind_member(cls, "move_selection(num,num)", [](entry_matrix_widget& w, int dx, int dy) { w.move_selection(dx, dy); });
  bind_member(cls, "reset(str)", [](entry_matrix_widget& w, script_string& s) { w.reset(s.text); });
  bind_member(cls, "selection_type()", [](entry_matrix_widget& w) { return w.selection_type(); });
}

}  // namespace

// Each name has to go with the C++ type that the register function's lambdas take: a class passed
// to the wrong function would offer scripts members meant for another kind of widget. The three
// calls do not depend on one another's order.
void register_behaviour_kind_members() {
  register_timer(widget_family("timer_widget"));
  register_focus_manager(widget_family("focus_manager"));
  register_entry_matrix(widget_family("entry_matrix_widget"));
}

}  // namespace zv
