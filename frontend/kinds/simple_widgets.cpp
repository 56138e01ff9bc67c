/*
 * Places, fills, scales and draws five small interface widgets and builds each of them for
 * scripts. The mesh widget recomputes its world matrix at once when its position, scale or
 * rotation updates, while the bar's setters only record values and a dirty flag, which its next
 * shown frame turns into a cut of its map. The growing bitmap counts frames, not time. The tiled
 * picture and the bar draw through child bitmaps; the mesh and the rectangle add to the graphics
 * list themselves, then draw their children.
 */
#include "frontend/kinds/simple_widgets.h"

#include <cmath>
#include <cstdio>

#include "core/text/split_path.h"
#include "frontend/kinds/widget_world_matrix.h"

namespace zv {

// --- vrep_widget ------------------------------------------------------------------------------------

vrep_widget::vrep_widget(const char* mesh_path, const char* name, widget* parent, float x, float y)
    : widget(name, parent, x, y) {
  path_parts parts;
  split_path(parts, pooled_string(mesh_path != nullptr ? mesh_path : ""));
  // The folder has to be set before the load, because gfxLoadMesh is given only the bare name.
  gfxSetMeshPath(parts.directory.c_str());
  mesh_ = gfxLoadMesh(parts.name.c_str());
}

vrep_widget::~vrep_widget() {
  if (mesh_ != nullptr) gfxReleaseMesh(mesh_);
}

// The constructor computes no matrix, and the base constructor cannot reach these overrides, so
// showing the widget fills world_ before it is drawn.
void vrep_widget::show() {
  widget::show();
  update_abs_rotation();
}

// The base class goes first so that the matrix is built from the new absolute state. The position
// and scale updates reuse base_orientation_, since neither changes the turn.
void vrep_widget::update_abs_rotation() {
  widget::update_abs_rotation();
  base_orientation_ = widget_axis_rotation(axis_, get_rotation());
  if (mesh_ != nullptr) world_ = widget_world_matrix(*this, base_orientation_);
}

void vrep_widget::update_abs_position() {
  widget::update_abs_position();
  if (mesh_ != nullptr) world_ = widget_world_matrix(*this, base_orientation_);
}

void vrep_widget::update_abs_scale() {
  widget::update_abs_scale();
  if (mesh_ != nullptr) world_ = widget_world_matrix(*this, base_orientation_);
}

void vrep_widget::rotate_about(float start, float duration, float angle, float ax, float ay, float az) {
  axis_ = vector3d(ax, ay, az);
  rotate_to(start, duration, angle);
}

void vrep_widget::render() {
  if (!is_shown()) return;
  if (mesh_ != nullptr) {
    gfxRenderParams params;
    params.flags = GFX_RP_SCALE;
    params.scale[0] = get_abs_scale(0);
    params.scale[1] = get_abs_scale(1);
    // The widget has no depth scale of its own, so the parent's x scale serves, or 1 at the root:
    // absolute scale (0.25, 0.5) under a parent at 0.5 draws at (0.25, 0.5, 0.5).
    params.scale[2] = get_parent() != nullptr ? get_parent()->get_abs_scale(0) : 1.0f;
    gfxListAddMesh(mesh_, world_, &params);
  }
  render_children();
}

// --- bitmap6_widget ---------------------------------------------------------------------------------

namespace {

struct tile_place {
  float x, y, w, h;
};
// On the 640 x 480 interface screen a tile is 256 pixels high and 128 or 256 wide. Two rows make
// 512 pixels, so the lower row runs 32 past the bottom edge.
constexpr float tile_row = 0.5333333f;
constexpr tile_place tiles[6] = {
    {0.0f, 0.0f, 0.2f, tile_row},      {0.2f, 0.0f, 0.4f, tile_row},      {0.6f, 0.0f, 0.4f, tile_row},
    {0.0f, tile_row, 0.2f, tile_row}, {0.2f, tile_row, 0.4f, tile_row}, {0.6f, tile_row, 0.4f, tile_row},
};

}  // namespace

bitmap6_widget::bitmap6_widget(const char* name, widget* parent, float x, float y, const char* texture_base)
    : widget(name, parent, x, y) {
  const pooled_string base(texture_base != nullptr ? texture_base : "");
  for (int i = 0; i < 6; ++i) {
    auto* tile = new bitmap_widget("bg", this, tiles[i].x, tiles[i].y);
    char texture[512];
    std::snprintf(texture, sizeof texture, "%s%d", base.c_str(), i);
    tile->set_texture(texture);
    tile->resize(tiles[i].w, tiles[i].h);
  }
}

// --- fluid_bar_widget -------------------------------------------------------------------------------

fluid_bar_widget::fluid_bar_widget(const char* name, widget* parent, float x, float y, int32_t fill_direction,
                                   float width, float height, const char* texture)
    : fill_direction_widget(name, parent, x, y, fill_direction), texture_(texture != nullptr ? texture : "") {
  map_ = new bitmap_widget("fluid-bar_map", this, 0.0f, 0.0f);
  map_->set_texture(texture_.c_str());
  resize(width, height);
  set_color(1.0f, 1.0f, 1.0f, 1.0f);
}

void fluid_bar_widget::resize(float w, float h) {
  width_ = pixel_rule_x(w);
  height_ = pixel_rule_y(h);
  map_->resize(w, h);
  dirty_ = true;
}

float fluid_bar_widget::clamped(float v) const {
  const float top = full_val_ > 0.0f ? full_val_ : 0.0f;
  return v < 0.0f ? 0.0f : (v > top ? top : v);
}

// Raising the full value leaves the other two alone, so the filled share shrinks: 4 of 4 becomes 4
// of 8, half a bar. The target may already be reached, so only the dirty flag gets this redrawn.
void fluid_bar_widget::set_full_val(float v) {
  full_val_ = v;
  if (target_val_ > v) target_val_ = v;
  if (current_val_ > v) current_val_ = v;
  mark_dirty();
}

void fluid_bar_widget::set_val(float v) {
  target_val_ = clamped(v);
  mark_dirty();
}

void fluid_bar_widget::set_abs_val(float v) {
  target_val_ = current_val_ = clamped(v);
  mark_dirty();
}

void fluid_bar_widget::set_fill_rate(float rate) {
  fill_rate_ = rate;
  mark_dirty();
}

void fluid_bar_widget::set_empty_rate(float rate) {
  empty_rate_ = rate;
  mark_dirty();
}

void fluid_bar_widget::frame_advance(float dt) {
  if (!is_shown()) return;
  if (!dirty_ && current_val_ == target_val_) {
    widget::frame_advance(dt);
    return;
  }
  // Rates are shares of the full value per unit of time: full 10, rate 0.5 and dt 0.1 move the
  // value by 0.5, stopping at the target. A dirty bar already at its target takes the second
  // branch and is held there.
  if (current_val_ < target_val_) {
    current_val_ += fill_rate_ * full_val_ * dt;
    if (current_val_ > target_val_) current_val_ = target_val_;
  } else {
    current_val_ -= empty_rate_ * full_val_ * dt;
    if (current_val_ < target_val_) current_val_ = target_val_;
  }
  const float w = map_->get_width(), h = map_->get_height();
  // An empty bar rather than a division by zero.
  const float f = full_val_ > 0.0f ? current_val_ / full_val_ : 0.0f;
  float x0 = 0.0f, y0 = 0.0f, x1 = w, y1 = h;
  // The cut is made in the map's own size, and the map is then moved by the cut's start so that
  // the fixed end stays put: direction 0, 40 wide and a quarter full shows 30 to 40. Any other
  // direction shows the whole map.
  switch (fill_direction_) {
    case 0: x0 = w - w * f; break;
    case 1: x1 = w * f; break;
    case 2: y0 = h - h * f; break;
    case 3: y1 = h * f; break;
    default: break;
  }
  map_->set_subrect(x0, y0, x1, y1);
  map_->move_to(x0 * map_->get_abs_scale(0), y0 * map_->get_abs_scale(1));
  last_full_val_ = full_val_, last_target_val_ = target_val_, last_current_val_ = current_val_;
  last_fill_rate_ = fill_rate_, last_empty_rate_ = empty_rate_;
  dirty_ = false;
  widget::frame_advance(dt);
}

// --- scaling_bitmap_widget --------------------------------------------------------------------------

scaling_bitmap_widget::scaling_bitmap_widget(const char* name, widget* parent) : bitmap_widget(name, parent, 0.0f, 0.0f) {}

void scaling_bitmap_widget::resize(float w, float h) {
  current_w_ = w, current_h_ = h;
  if (is_valid()) set_scale(pixel_rule_x(w) / get_width(), pixel_rule_y(h) / get_height());
}

// The step count is not reset. Step sizes are worked out only at count 0, so a call in the middle
// of a growth keeps the old step sizes.
void scaling_bitmap_widget::set_desired_scale(float w, float h, float frames) {
  desired_w_ = w, desired_h_ = h;
  steps_ = frames;
}

void scaling_bitmap_widget::grow_step() {
  // steps_ is above 0 here, because frame_advance comes this way only while the count is below it.
  // From 0.2 to 0.6 over 4 frames the step is 0.1.
  if (step_count_ == 0.0f) {
    step_w_ = std::fabs(current_w_ - desired_w_) / steps_;
    step_h_ = std::fabs(current_h_ - desired_h_) / steps_;
  }
  if (desired_w_ > 1.0f) {
    if (is_valid())
      set_scale(pixel_rule_x(get_width() + step_w_) / get_width(), pixel_rule_y(get_y() + step_h_) / get_height());
  } else {
    const float old_w = current_w_, old_h = current_h_;
    current_w_ += step_w_;
    current_h_ += step_h_;
    if (is_valid()) set_scale(pixel_rule_x(current_w_) / get_width(), pixel_rule_y(current_h_) / get_height());
    // A zero step, or a zero size to step from, leaves that coordinate.
    const float x = step_w_ != 0.0f && old_w != 0.0f ? get_x() - get_x() * step_w_ / old_w / steps_ : get_x();
    const float y = step_h_ != 0.0f && old_h != 0.0f ? get_y() - (step_h_ / old_h) * (step_h_ / old_h) : get_y();
    move_to(x, y);
  }
  step_count_ += 1.0f;
}

// Takes one step a call whatever dt is, hidden or not. With 2.5 steps, counts 0, 1 and 2 grow and
// count 3 resets.
void scaling_bitmap_widget::frame_advance(float dt) {
  // Stops once the count reaches or passes the steps: a fractional steps is never equalled.
  if (step_count_ >= steps_) {
    step_count_ = steps_ = 0.0f;
  } else {
    grow_step();
  }
  bitmap_widget::frame_advance(dt);
}

// --- shade_widget -----------------------------------------------------------------------------------

shade_widget::shade_widget(const char* name, widget* parent, float x, float y, float width, float height, float r,
                           float g, float b, float a)
    : widget(name, parent, x, y), width_(pixel_rule_x(width)), height_(pixel_rule_y(height)) {
  float colors[16];
  for (int c = 0; c < 4; ++c) colors[4 * c] = r, colors[4 * c + 1] = g, colors[4 * c + 2] = b, colors[4 * c + 3] = a;
  set_corner_colors(colors);
}

void shade_widget::resize(float w, float h) {
  set_scale(1.0f);
  width_ = pixel_rule_x(w);
  height_ = pixel_rule_y(h);
}

void shade_widget::render() {
  if (!is_shown()) return;
  // Corners run clockwise from the top left, and to_screen rewrites point and colour in place.
  // Corners 0 and 2 span the quad and corner 0 colours it; the other alphas only help decide
  // whether it is drawn.
  float at[4][2] = {{0.0f, 0.0f}, {width_, 0.0f}, {width_, height_}, {0.0f, height_}};
  float colors[4][4];
  bool all_clear = true;
  for (int i = 0; i < 4; ++i) {
    for (float& c : colors[i]) c = 1.0f;
    to_screen(at[i], colors[i], i);
    if (colors[i][3] != 0.0f) all_clear = false;
  }
  if (!all_clear) {
    gfxQuad q;
    gfxInitQuad(&q);
    gfxSetQuadRect(&q, at[0][0], at[0][1], at[2][0], at[2][1]);
    gfxSetQuadZ(&q, (1.0f - layer_z() / 0.02f) + 16777214.0f);
    gfxSetQuadColor(&q, pack_argb(colors[0]));
    gfxListAddQuad(q);
  }
  render_children();
}

// --- the script's makers ----------------------------------------------------------------------------

namespace {

template <class W>
W* on_layer_0(W* w) {
  w->set_layer(0);
  return w;
}

}  // namespace

vrep_widget* create_script_vrep_widget(widget* holder, const char* mesh_path) {
  return on_layer_0(new vrep_widget(mesh_path, "script vrep widg", holder, 0.0f, 0.0f));
}

bitmap6_widget* create_script_bitmap6_widget(widget* holder, const char* texture_base) {
  return on_layer_0(new bitmap6_widget("script bitmap6 widg", holder, 0.0f, 0.0f, texture_base));
}

// The range is tested before the cast, since converting a NaN or a float too large for the integer
// is undefined. -0.5 truncates to 0 and 3.9 to 3, while 4 gives 1.
fluid_bar_widget* create_script_fluid_bar_widget(widget* holder, float fill_direction) {
  // Out of range (NaN too) is the left-to-right bar.
  const int32_t direction = fill_direction > -1.0f && fill_direction < 4.0f ? static_cast<int32_t>(fill_direction) : 1;
  return on_layer_0(
      new fluid_bar_widget("script fluid_bar widg", holder, 0.0f, 0.0f, direction, 40.0f, 10.0f, "tga\\alpha"));
}

scaling_bitmap_widget* create_script_scaling_bitmap_widget(widget* holder, const char* texture) {
  auto* w = on_layer_0(new scaling_bitmap_widget("script scroll_text_block widg", holder));
  w->set_texture(texture != nullptr ? texture : "");
  return w;
}

shade_widget* create_script_shade_widget(widget* holder) {
  return on_layer_0(new shade_widget("script shade widg", holder, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f));
}

}  // namespace zv
