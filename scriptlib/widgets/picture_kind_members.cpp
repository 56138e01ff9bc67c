// The members of the picture-like kinds: bitmaps and rectangles, the scaling bitmap, the fluid
// bar, the shade and the HUD's enemy bars (one class, "health_widget", over their common base).
#include "entity/base/entity.h"
#include "script/script_library.h"
#include "scriptlib/entity/entity_handle.h"
#include "scriptlib/widgets/widget_classes.h"

namespace zv {

namespace {

// The lambdas take a bitmap_widget&, so the class passed in must be one whose objects are that
// type or derive from it.
void register_bitmap(script_library_class* cls) {
  bind_member(cls, "set_color(vector3d)", [](bitmap_widget& w, vector3d c) { w.set_color(c.x, c.y, c.z); });
  bind_member(cls, "flip_horiz()", [](bitmap_widget& w) { w.flip_horiz(); });
  bind_member(cls, "flip_vert()", [](bitmap_widget& w) { w.flip_vert(); });
  bind_member(cls, "resize(num,num)", [](bitmap_widget& w, float width, float height) { w.resize(width, height); });
  // This shares its name with the form above and is told apart by its signature. Delay and
  // duration come before the size: resize(1,2,64,32) has delay 1, duration 2, width 64 and height
  // 32.
  bind_member(cls, "resize(num,num,num,num)", [](bitmap_widget& w, float delay, float duration, float width, float height) {
    w.resize(delay, duration, width, height);
  });
  // The numbers go through in the order l, t, r, b, and no range is checked at this level.
  bind_member(cls, "set_subrect(num,num,num,num)",
              [](bitmap_widget& w, float l, float t, float r, float b) { w.set_subrect(l, t, r, b); });
  bind_member(cls, "add_border(vector3d,num)", [](bitmap_widget& w, vector3d c, float width) {
    // A vector3d has three numbers and add_border takes four, so the fourth is fixed at 1. The
    // array is local to the lambda, and the pointer to it is good just for the call.
    const float color[4] = {c.x, c.y, c.z, 1.0f};
    w.add_border(color, width);
  });
  bind_member(cls, "set_origin(num,num)", [](bitmap_widget& w, float ox, float oy) { w.set_origin(ox, oy); });
  bind_member(cls, "get_width()", [](bitmap_widget& w) { return w.get_width(); });
  bind_member(cls, "get_height()", [](bitmap_widget& w) { return w.get_height(); });
  bind_member(cls, "get_scaled_width()", [](bitmap_widget& w) { return w.get_scaled_width(); });
  bind_member(cls, "get_scaled_height()", [](bitmap_widget& w) { return w.get_scaled_height(); });
  bind_member(cls, "get_scaled_x()", [](bitmap_widget& w) { return w.get_scaled_x(); });
  bind_member(cls, "get_scaled_y()", [](bitmap_widget& w) { return w.get_scaled_y(); });
}

void register_scaling_bitmap(script_library_class* cls) {
  // The time comes last here, unlike the bitmap's timed resize, where delay and duration lead.
  bind_member(cls, "set_desired_scale(num,num,num)",
              [](scaling_bitmap_widget& w, float sx, float sy, float time) { w.set_desired_scale(sx, sy, time); });
  // Bound again with this type so that the name is looked up from scaling_bitmap_widget; through a
  // bitmap_widget& a non-virtual resize of the derived class would be passed over.
  bind_member(cls, "resize(num,num)", [](scaling_bitmap_widget& w, float width, float height) { w.resize(width, height); });
}

void register_fluid_bar(script_library_class* cls) {
  bind_member(cls, "set_color(vector3d)", [](fluid_bar_widget& w, vector3d c) { w.set_color(c.x, c.y, c.z); });
  bind_member(cls, "resize(num,num)", [](fluid_bar_widget& w, float width, float height) { w.resize(width, height); });
  // The full value, the value and the absolute value reach the widget as the script gives them.
  // Any limit of one against another has to be kept by the widget, as must any order between the
  // calls.
  bind_member(cls, "set_full_val(num)", [](fluid_bar_widget& w, float v) { w.set_full_val(v); });
  bind_member(cls, "set_val(num)", [](fluid_bar_widget& w, float v) { w.set_val(v); });
  bind_member(cls, "set_abs_val(num)", [](fluid_bar_widget& w, float v) { w.set_abs_val(v); });
  bind_member(cls, "set_fill_rate(num)", [](fluid_bar_widget& w, float rate) { w.set_fill_rate(rate); });
  // The rate keeps the script's sign, with no negation for emptying.
  bind_member(cls, "set_empty_rate(num)", [](fluid_bar_widget& w, float rate) { w.set_empty_rate(rate); });
  bind_member(cls, "get_width()", [](fluid_bar_widget& w) { return w.get_width(); });
  bind_member(cls, "get_height()", [](fluid_bar_widget& w) { return w.get_height(); });
}

void register_shade(script_library_class* cls) {
  // The alpha is a number of its own after the vector, so this signature differs from the
  // set_color(vector3d) of the bitmap and the fluid bar.
  bind_member(cls, "set_color(vector3d,num)", [](shade_widget& w, vector3d c, float a) { w.set_color(c.x, c.y, c.z, a); });
  bind_member(cls, "resize(num,num)", [](shade_widget& w, float width, float height) { w.resize(width, height); });
  // The script's names match those of the other kinds although the methods behind them are called
  // differently here, so a search for get_width does not lead to the shade's code.
  bind_member(cls, "get_width()", [](shade_widget& w) { return w.get_shade_width(); });
  bind_member(cls, "get_height()", [](shade_widget& w) { return w.get_shade_height(); });
}

// The lambdas take the common base of the bars, so one set of members serves the kinds derived
// from it.
void register_health(script_library_class* cls) {
  bind_member(cls, "set_head_icon(str)", [](enemy_bar_widget& w, const pooled_string& t) { w.set_head_icon(t.c_str()); });
  // Maximum and current armor are separate calls, and nothing here ties them together or asks for
  // one before the other.
  bind_member(cls, "set_max_armor(num)", [](enemy_bar_widget& w, float v) { w.set_max_armor(v); });
  bind_member(cls, "set_current_armor(num)", [](enemy_bar_widget& w, float v) { w.set_current_armor(v); });
  bind_member(cls, "scale_head_icon(num)", [](enemy_bar_widget& w, float s) { w.scale_head_icon(s); });
  bind_member(cls, "flip_horiz()", [](enemy_bar_widget& w) { w.flip_horiz(); });
  bind_member(cls, "set_critter(entity)", [](enemy_bar_widget& w, entity* critter) { w.set_critter(critter); });
}

}  // namespace

// The pairs here keep the script class and the C++ type in step: a class handed to the wrong
// function would have its objects taken as another widget type. The names differ for the last one,
// where "health_widget" stands for enemy_bar_widget.
void register_picture_kind_members() {
  register_bitmap(widget_family("bitmap_widget"));
  register_scaling_bitmap(widget_family("scaling_bitmap_widget"));
  register_fluid_bar(widget_family("fluid_bar_widget"));
  register_shade(widget_family("shade_widget"));
  register_health(widget_family("health_widget"));
}

}  // namespace zv
