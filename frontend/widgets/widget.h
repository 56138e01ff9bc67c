#pragma once
// widget: the node of every widget tree of the menus and the in-game interface. A widget has a
// name, a parent, owned children, a position, scale, rotation and four corner colours relative to
// its parent with their absolute values, a drawing layer, visibility flags and a queue of timed
// changes (widget_event.h). The base draws nothing: it keeps the tree's absolute geometry and
// colour up to date, advances the timed changes and draws its shown children by layer.
//
// Rules of the room:
// - Units: positions and sizes are screen fractions (0 left or top, 1 right or bottom). Every
//   operation that takes a position applies the pixel rule: v >= 2 or v < -1 is pixels of a
//   640 x 480 screen (x / 640, y / 480); anything else is already a fraction. Angles are radians,
//   colours floats per channel, times seconds. Layers run from 0 (back) to 11 (front).
// - Corners are 0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right; colours pass from parent
//   to child corner by corner.
// - After every operation: abs = parent's abs + relative (position, rotation), abs = parent's abs
//   * relative (scale, each colour channel), unless the widget is a root or detached; then the
//   parent values keep their last ones (neutral at first).
// - A widget owns its children and its pending events. Destroying one finishes its events (and
//   its subtree's), destroys its children first to last and takes it off its parent's list, so no
//   parent keeps a destroyed child. Anything else that watches a widget holds its script handle
//   (ui_widget::script_handle) and looks it up each time.
// - A new widget is hidden and counts as hidden during the game's pause step
//   (WIDGET_HIDDEN_DURING_PAUSE); its owner shows it, advances the root once a frame and draws the
//   root between interface_render_begin and interface_render_end.
// - The virtual operations stand in their fixed slot order (after ui_widget's); kinds add theirs
//   after them. Widgets are never copied. Main thread only.

#include <cstdint>

#include "core/base/memory.h"
#include "core/base/pooled_string.h"
#include "core/math/vector3d.h"
#include "frontend/frontend_services.h"

namespace zv {

class widget_event;

enum widget_flag : uint32_t {
  WIDGET_SHOWN = 0x01,
  BITMAP_VALID = 0x02,  // the bitmap widget's: it has a usable size
  WIDGET_DETACHED = 0x04,
  WIDGET_KEEPS_VISIBILITY = 0x08,
  WIDGET_WAS_VISIBLE = 0x10,
  WIDGET_HIDDEN_DURING_PAUSE = 0x40,
};

// The pixel rule, per axis.
inline float pixel_rule_x(float v) { return v >= 2.0f || v < -1.0f ? v * 0.0015625f : v; }
inline float pixel_rule_y(float v) { return v >= 2.0f || v < -1.0f ? v * 0.0020833334f : v; }

// A colour as the renderer's A, R, G, B bytes: each channel * 255, truncated and held to 0..255.
uint32_t pack_argb(const float rgba[4]);

// What widgets ask of the game: its state step (4 is the pause step), its paused flag and the
// world clock. The front end's layer installs the game's; tests install their own. A null entry
// answers 0 (no pause, not paused, time 0).
struct widget_game_hooks {
  int32_t (*state_step)() = nullptr;
  bool (*paused)() = nullptr;
  float (*world_time)() = nullptr;
};
void set_widget_game_hooks(const widget_game_hooks& hooks);
const widget_game_hooks& get_widget_game_hooks();
constexpr int32_t game_pause_step = 4;

class widget : public ui_widget {
public:
  // x, y through the pixel rule; the parent's add_child sets the layer and depth.
  widget(const char* name, widget* parent, float x, float y);
  ~widget() override;

  // --- The virtual operations, in slot order ----------------------------------------------------
  // Shown, and not in the game's pause step unless WIDGET_HIDDEN_DURING_PAUSE is clear.
  bool is_shown() const override;
  virtual float get_width() const { return 1.0f; }
  virtual float get_height() const { return 1.0f; }
  // The widget's text; null for kinds without one.
  virtual const char* get_text() const { return nullptr; }
  // Sets WIDGET_SHOWN, then shows every child that is not detached (a child that keeps its
  // visibility only when it was visible at the last hide), even when this one was shown already.
  void show() override;
  // Finishes the pending events and clears WIDGET_SHOWN (remembering WIDGET_WAS_VISIBLE for a
  // widget that keeps its visibility), then hides every child that is not detached.
  void hide() override;
  // Applies every pending event at its end, in order, and destroys it; cancels a delayed show or
  // hide; then the same for every child.
  virtual void clear_events();
  virtual void clear_detached() { flags_ &= ~WIDGET_DETACHED; }
  virtual void set_keeps_visibility() { flags_ |= WIDGET_KEEPS_VISIBILITY; }
  virtual void clear_keeps_visibility() { flags_ &= ~WIDGET_KEEPS_VISIBILITY; }
  // Appends child (its constructor passes its parent), gives it this layer and depth + 1.
  virtual void add_child(widget* child);
  virtual bool is_detached() const { return (flags_ & WIDGET_DETACHED) != 0; }
  virtual bool keeps_visibility() const { return (flags_ & WIDGET_KEEPS_VISIBILITY) != 0; }
  virtual bool was_visible() const { return (flags_ & WIDGET_WAS_VISIBLE) != 0; }
  // The delayed show or hide, the events in queue order, then every child.
  void frame_advance(float dt) override;
  // Sorts the children by layer (stable) and draws each one that is shown.
  void render() override;
  virtual void move_to(float start, float duration, float x, float y);
  virtual void move_to(float x, float y);
  virtual void scale_to(float start, float duration, float s);
  virtual void set_scale(float s);
  virtual void scale_to(float start, float duration, float sx, float sy);
  virtual void set_scale(float sx, float sy);
  virtual void rotate_to(float start, float duration, float angle);
  virtual void set_rotation(float angle);
  virtual void refresh_rotation(float, float, float) { update_abs_rotation(); }
  virtual void set_shear_angle(float) {}
  virtual float get_shear_angle() const { return 0.0f; }
  // r, g, b of corner 0..3's relative colour; black for any other corner.
  virtual vector3d get_corner_color(int corner) const;
  // All corners, with corner 0's relative alpha.
  virtual void set_color(float r, float g, float b);
  virtual void color_to(float start, float duration, float r, float g, float b, float a);
  // 16 floats: corner by corner, r, g, b, a.
  virtual void set_corner_colors(const float colors[16]);
  virtual void set_color(float r, float g, float b, float a);
  // Toward corner 0's r, g, b with the alpha, on all corners.
  virtual void fade_to(float start, float duration, float alpha);
  virtual void set_alpha(float a);
  virtual void set_subrect(float x0, float y0, float x1, float y1);
  virtual void set_origin(float ox, float oy) { origin_x_ = ox, origin_y_ = oy; }
  // point: an offset from the position in screen fractions, scaled, rotated and moved by the
  // absolute values and made pixels; color modulated by the corner's absolute colour.
  virtual void to_screen(float point[2], float color[4], int corner) const;
  virtual void update_abs_position();
  virtual void update_abs_scale();
  virtual void update_abs_rotation();
  virtual void update_abs_color();
  virtual bool query_hook() { return false; }
  // The whole subtree takes the layer (any integer).
  virtual void set_layer(int layer);
  virtual void focus() {}
  virtual void unfocus() {}

  // --- ui_widget's entries ----------------------------------------------------------------------
  void set_position(float x, float y) override { move_to(x, y); }
  // The layer first: an entity widget's layer change leaves its entity unplaced until the scale
  // places it again.
  void set_look(float scale, const float rgba[4], int layer) override {
    set_layer(layer);
    set_scale(scale);
    set_color(rgba[0], rgba[1], rgba[2], rgba[3]);
  }
  float get_x() const override { return x_; }
  float get_y() const override { return y_; }

  // --- The rest -----------------------------------------------------------------------------------
  const pooled_string& get_name() const { return name_; }
  widget* get_parent() const { return parent_; }
  float get_abs_x() const { return abs_x_; }
  float get_abs_y() const { return abs_y_; }
  float get_abs_scale(int axis) const { return axis == 0 ? abs_scale_x_ : abs_scale_y_; }
  float get_scale(int axis) const { return axis == 0 ? scale_x_ : scale_y_; }
  float get_rotation() const { return rotation_; }
  float get_abs_rotation() const { return abs_rotation_; }
  // The absolute colour (r, g, b, a) of corner 0..3.
  const float* get_abs_corner_color(int corner) const { return abs_color_[corner & 3]; }
  const float* get_rel_corner_color(int corner) const { return color_[corner & 3]; }
  float get_left() const { return abs_x_ - get_width() * abs_scale_x_ * origin_x_; }
  float get_right() const { return abs_x_ + get_width() * (1.0f - origin_x_) * abs_scale_x_; }
  float get_top() const { return abs_y_ - get_height() * abs_scale_y_ * origin_y_; }
  float get_bottom() const { return abs_y_ + get_height() * (1.0f - origin_y_) * abs_scale_y_; }
  uint32_t get_flags() const { return flags_; }
  void set_flag(uint32_t bits, bool on) { flags_ = on ? (flags_ | bits) : (flags_ & ~bits); }
  void set_flag_recursive(uint32_t bits, bool on);
  void set_detached() { flags_ |= WIDGET_DETACHED; }
  // Action 1 shows, 2 hides, after the given seconds of frame_advance.
  void set_delayed_visibility(int action, float seconds);
  // True unless every corner's absolute alpha is exactly 1.
  bool is_faded() const;
  // Queues the event (ordered by its wait, cutting overlapping ones of its kind); null is ignored.
  void add_event(widget_event* event);
  // Destroys every pending event unapplied (the children keep theirs).
  void remove_wevents();
  bool is_wevents_pending() const { return !events_.empty(); }
  void set_depth(int depth);
  int get_depth() const { return depth_; }
  int get_layer() const { return layer_; }
  // (12 - layer) * 83.33333 - depth * 0.8333333 + 0.0001: the depth of the widget's quads.
  float layer_z() const;
  // Destroys child when it is among the children (and drops every entry of it).
  void delete_child(widget* child);
  // Destroys every child, first to last.
  void delete_children();
  const node_vector<widget*>& children() const { return children_; }
  const float* get_subrect() const { return subrect_; }
  float get_origin_x() const { return origin_x_; }
  float get_origin_y() const { return origin_y_; }
  float get_parent_x() const { return parent_x_; }
  float get_parent_y() const { return parent_y_; }

  // The relative y as given: no pixel rule, no update of the absolute position.
  void set_rel_y_raw(float y) { y_ = y; }

protected:
  // Draws the shown children in layer order (the base render).
  void render_children();

  uint32_t flags_ = WIDGET_HIDDEN_DURING_PAUSE;
  float subrect_[4] = {0.0f, 0.0f, 1.0f, 1.0f};

private:
  void drop_from_children(widget* child);
  // The children's list taken whole, then each child destroyed, first to last.
  void destroy_children();

  pooled_string name_;
  widget* parent_ = nullptr;
  int32_t delayed_visibility_ = 0;
  node_vector<widget*> children_;
  node_list<widget_event*> events_;
  uint32_t queue_generation_ = 0;  // moves on whenever the queue is emptied
  float delayed_visibility_time_ = 0.0f;
  float x_ = 0.0f, y_ = 0.0f;
  float abs_x_ = 0.0f, abs_y_ = 0.0f;
  float parent_x_ = 0.0f, parent_y_ = 0.0f;
  float origin_x_ = 0.0f, origin_y_ = 0.0f;
  float rotation_ = 0.0f, abs_rotation_ = 0.0f, parent_rotation_ = 0.0f;
  float rotation_matrix_[4] = {1.0f, -0.0f, 0.0f, 1.0f};
  float color_[4][4];
  float abs_color_[4][4];
  float parent_color_[4][4];
  float scale_x_ = 1.0f, scale_y_ = 1.0f;
  float abs_scale_x_ = 1.0f, abs_scale_y_ = 1.0f;
  float parent_scale_x_ = 1.0f, parent_scale_y_ = 1.0f;
  int32_t depth_ = 0;
  int32_t layer_ = 0;
};

// The 2-D interface projection: saves the geometry manager's projection, sets world and view to
// the identity and the projection to a scale of (1, 1.3333334, 1). The end restores the saved
// projection (world and view are the caller's to restore). Nothing without a geometry manager.
void interface_render_begin();
void interface_render_end();

}  // namespace zv
