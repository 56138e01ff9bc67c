// The members of the text widget kinds: the button prompt line, the text block and its vibrating
// kind, the blur trail, the scroll list and the text file. Each maps onto one operation of the
// widget library; a field of a text block's layout is changed through its whole params record.
#include "core/base/error_report.h"
#include "script/script_executable.h"
#include "script/script_library.h"
#include "script/script_strings.h"
#include "scriptlib/widgets/widget_classes.h"

namespace zv {

namespace {

// The script a warning names: its executable's file.
const char* script_name(const script_call& call) {
  // A call may have no executable. The empty string then stands in, so the %s of a warning always
  // gets a valid pointer. The result points into the executable's own file name and is meant for
  // immediate use.
  const script_executable* e = call.executable();
  return e != nullptr ? e->file_name.c_str() : "";
}

// A line of the widget library as a script string, or the null handle.
script_string* text_result(const char* text) { return text != nullptr ? &result_string(pooled_string(text)) : nullptr; }

// Reads the whole record, lets change edit the copy and writes it back, so fields that change
// leaves alone keep their values. change must take the record by reference, or its edit is lost.
// Several fields can be edited in one pass, with a single set_params at the end.
template <class F>
void change_params(text_block_widget& w, F change) {
  text_block_params p = w.get_params();
  change(p);
  w.set_params(p);
}

// In each binding the signature lists the script's arguments, and the lambda takes the widget
// followed by those arguments in the same order. The lambda's parameter type decides whether a num
// arrives as a float, an int or a bool, so changing that type changes what the script's number
// means.
void register_text_with_buttons(script_library_class* cls) {
  bind_member(cls, "set_text(str)", [](text_with_buttons_widget& w, const pooled_string& t) { w.set_text(t.c_str()); });
  bind_member(cls, "show()", [](text_with_buttons_widget& w) { w.show(); });
  bind_member(cls, "hide()", [](text_with_buttons_widget& w) { w.hide(); });
  bind_member(cls, "move_to(num,num)", [](text_with_buttons_widget& w, float x, float y) { w.set_position(x, y); });
  bind_member(cls, "get_width()", [](text_with_buttons_widget& w) { return w.get_width(); });
  bind_member(cls, "get_height()", [](text_with_buttons_widget& w) { return w.get_height(); });
  // The script passes no alpha here, so the colour is always set with an alpha of 1. The text
  // block's set_color takes alpha as a second argument instead.
  bind_member(cls, "set_color(vector3d)",
              [](text_with_buttons_widget& w, vector3d c) { w.set_color(c.x, c.y, c.z, 1.0f); });
  // One factor serves both axes, so the text keeps its proportions.
  bind_member(cls, "scale_to(num)", [](text_with_buttons_widget& w, float s) { w.set_scale(s, s); });
  // Its own layer is not held to 0..11.
  bind_member(cls, "set_layer(num)", [](text_with_buttons_widget& w, int layer) { w.set_layer(layer); });
  // The creator turns this flag on, so a script needs this member to turn it off.
  bind_member(cls, "set_hidden_during_pause(num)",
              [](text_with_buttons_widget& w, bool on) { w.set_flag_recursive(WIDGET_HIDDEN_DURING_PAUSE, on); });
}

void register_text_block(script_library_class* cls) {
  bind_member(cls, "set_text(str)", [](text_block_widget& w, const pooled_string& t) { w.set_text(t.c_str()); });
  bind_member(cls, "set_scale(num)", [](text_block_widget& w, float s) { w.set_text_scale(s); });
  // Both alignments go into one change of the record. They are passed on as given, with no range
  // check here.
  bind_member(cls, "set_align(num,num)", [](text_block_widget& w, int h, int v) {
    change_params(w, [&](text_block_params& p) {
      p.align_x = h;
      p.align_y = v;
    });
  });
  // The count is kept in one byte: 300 keeps 44.
  bind_member(cls, "set_max_lines(num)", [](text_block_widget& w, int n) {
    // The cast wraps negative counts too: -1 is kept as 255.
    change_params(w, [&](text_block_params& p) { p.max_lines = static_cast<uint8_t>(n); });
  });
  // The spacing is taken as an int, so it has no fraction, and is then narrowed to 16 bits. Values
  // from -32768 to 32767 survive; 70000 would wrap to 4464.
  bind_member(cls, "set_line_spacing(num)",
              [](text_block_widget& w, int n) { w.set_line_spacing(static_cast<int16_t>(n)); });
  // Unlike the line count, the width stays a float all the way and is not narrowed.
  bind_member(cls, "set_max_width(num)", [](text_block_widget& w, float width) {
    change_params(w, [&](text_block_params& p) { p.max_width = width; });
  });
  bind_member(cls, "set_color(vector3d,num)",
              [](text_block_widget& w, vector3d c, float a) { w.set_color(c.x, c.y, c.z, a); });
  bind_member(cls, "get_width()", [](text_block_widget& w) { return w.get_width(); });
  bind_member(cls, "get_height()", [](text_block_widget& w) { return w.get_height(); });
  bind_member(cls, "get_x()", [](text_block_widget& w) { return w.get_x(); });
  bind_member(cls, "get_y()", [](text_block_widget& w) { return w.get_y(); });
  bind_member(cls, "get_lines_used()", [](text_block_widget& w) { return w.get_lines_used(); });
}

// Binds only what the vibrating kind adds; text, scale and layout members are bound on the text
// block class. The numbers go to the widget unconverted.
void register_vibe_text_block(script_library_class* cls) {
  bind_member(cls, "set_vibe_rate(num,num,num)", [](vibe_text_block_widget& w, float rx, float ry, float interval) {
    w.set_vibe_rate(rx, ry, interval);
  });
  bind_member(cls, "enable_vibe(num)", [](vibe_text_block_widget& w, float delay) { w.enable_vibe(delay); });
  bind_member(cls, "disable_vibe()", [](vibe_text_block_widget& w) { w.disable_vibe(); });
  bind_member(cls, "set_vibe_center(num,num)", [](vibe_text_block_widget& w, float x, float y) { w.set_vibe_center(x, y); });
}

void register_blur_text(script_library_class* cls) {
  // This lambda also takes the script_call, ahead of the widget, because its warning has to name
  // the calling script.
  bind_member(cls, "add_text_widget(text_block_widget,num)",
              [](script_call& call, blur_text_widget& w, text_block_widget& block, int slot) {
                // The slot comes straight from the script, so it is checked before the widget sees
                // it. A bad slot costs the script a warning and leaves the widget untouched.
                if (slot < 0 || slot >= blur_text_widget::trail_count) {
                  // The range in the message is written out by hand, while the check uses
                  // trail_count. If that constant changes, this text must change with it.
                  warningf("%s: add_text_widget slot %d is not 0..5; ignored", script_name(call), slot);
                  return;
                }
                // The widget gets the address of the script's own text block, not a copy of it.
                w.add_text_widget(&block, slot);
              });
  bind_member(cls, "set_offsets(num,num)", [](blur_text_widget& w, float x, float y) { w.set_offsets(x, y); });
  bind_member(cls, "clear_trails()", [](blur_text_widget& w) { w.clear_trails(); });
}

void register_scroll_text(script_library_class* cls) {
  // The text comes first and the font second, the reverse of the text block creators, which take
  // the font first. Both are strings, so the compiler cannot catch a swap.
  bind_member(cls, "add_string(str,str)", [](scroll_text_widget& w, const pooled_string& text, const pooled_string& font) {
    w.add_string(text.c_str(), font.c_str());
  });
  bind_member(cls, "set_color(vector3d,num)",
              [](scroll_text_widget& w, vector3d c, float a) { w.set_color(c.x, c.y, c.z, a); });
  bind_member(cls, "prepare_to_render()", [](scroll_text_widget& w) { w.prepare_to_render(); });
  bind_member(cls, "set_display_area(num,num)", [](scroll_text_widget& w, float width, float height) {
    w.set_display_area(width, height);
  });
  bind_member(cls, "scroll_down()", [](scroll_text_widget& w) { w.scroll_down(); });
  bind_member(cls, "scroll_up()", [](scroll_text_widget& w) { w.scroll_up(); });
  bind_member(cls, "set_scroll_speed(num)", [](scroll_text_widget& w, float s) { w.set_scroll_speed(s); });
  // The number arrives as a bool, with true selecting automatic scrolling.
  bind_member(cls, "set_scroll_method(num)", [](scroll_text_widget& w, bool automatic) { w.set_scroll_method(automatic); });
  bind_member(cls, "increase_scroll_speed(num)", [](scroll_text_widget& w, float d) { w.increase_scroll_speed(d); });
}

void register_text_file(script_library_class* cls) {
  // The widget's line may be null, which text_result turns into the null handle. An empty line is
  // not null and still becomes a string, so a script can tell a blank line from no line.
  bind_member(cls, "get_line()", [](text_file_widget& w) { return text_result(w.get_line()); });
  bind_member(cls, "kill_surrounding_ws()", [](text_file_widget& w) { w.kill_surrounding_ws(); });
  bind_member(cls, "get_longest_length()", [](text_file_widget& w) { return w.get_longest_length(); });
  bind_member(cls, "peek_next_line()", [](text_file_widget& w) { return text_result(w.peek_next_line()); });
  bind_member(cls, "rewind()", [](text_file_widget& w) { w.rewind(); });
  bind_member(cls, "get_num_lines()", [](text_file_widget& w) { return w.get_num_lines(); });
  // The position comes first, then the font, the two alignments and the colour. The script gives
  // no alpha, so 1 is passed.
  bind_member(cls, "make_renderable(num,num,str,num,num,vector3d)",
              [](text_file_widget& w, float x, float y, const pooled_string& font, int align_x, int align_y, vector3d c) {
                w.make_renderable(x, y, font.c_str(), align_x, align_y, c.x, c.y, c.z, 1.0f);
              });
  bind_member(cls, "get_height()", [](text_file_widget& w) { return w.get_height(); });
  bind_member(cls, "add_line(str)", [](text_file_widget& w, const pooled_string& t) { w.add_line(t.c_str()); });
  bind_member(cls, "add_large_line(str,num)",
              [](text_file_widget& w, const pooled_string& t, int width) { w.add_large_line(t.c_str(), width); });
  bind_member(cls, "remove_all_lines()", [](text_file_widget& w) { w.remove_all_lines(); });
  // The file is named in the call itself, separately from the name given to the creator.
  bind_member(cls, "read_line(str,num,num)", [](text_file_widget& w, const pooled_string& file, int line, int width) {
    w.read_line(file.c_str(), line, width);
  });
}

}  // namespace

// Pairs each script class name with the function that binds its members. Those functions all take
// the same pointer type, so a name paired with the wrong one would still compile; keep the two in
// step when adding a kind.
void register_text_kind_members() {
  register_text_with_buttons(widget_family("text_with_buttons_widget"));
  register_text_block(widget_family("text_block_widget"));
  register_vibe_text_block(widget_family("vibe_text_block_widget"));
  register_blur_text(widget_family("blur_text_widget"));
  register_scroll_text(widget_family("scroll_text_widget"));
  register_text_file(widget_family("text_file_widget"));
}

}  // namespace zv
