#pragma once
// The small widget kinds of the menus and script-made screens: vrep_widget (a mesh placed and
// turned in the interface), bitmap6_widget (a full-screen picture cut into six tiles),
// fluid_bar_widget (a bar whose visible part runs toward a value at set rates),
// scaling_bitmap_widget (a bitmap that grows step by step toward a size) and shade_widget (a plain
// coloured rectangle), with the script's makers of each.
//
// Rules of the room:
// - Sizes and positions take the pixel rule of widget.h.
// - A vrep_widget holds a reference to its mesh for its whole life; without one it draws only its
//   children. Its world matrix is widget_world_matrix of its turn about its axis by its relative
//   rotation, and it draws at (abs x scale, abs y scale, the parent's abs x scale).
// - A fluid bar is updated only while shown; changes made while hidden take effect, at the rates
//   then set, in the first frame after it is shown. A full value of 0 or below shows an empty bar.
// - A scaling bitmap grows once a frame until its step count reaches (or passes) its steps, then
//   both go back to 0 and it keeps the size reached.
// - A shade draws one axis-aligned quad unless all its corners' alphas are 0; its children draw in
//   any case.
// - Main thread only.

#include <cstdint>

#include "core/math/matrix4x4.h"
#include "core/math/vector3d.h"
#include "frontend/widgets/bitmap_widget.h"
#include "frontend/widgets/widget.h"
#include "hwl/graphics/gfx_api.h"

namespace zv {

class vrep_widget : public widget {
public:
  // The mesh "<folder><name>": gfxSetMeshPath (folder), gfxLoadMesh (name).
  vrep_widget(const char* mesh_path, const char* name, widget* parent, float x, float y);
  ~vrep_widget() override;

  void show() override;
  void render() override;
  void update_abs_position() override;
  void update_abs_scale() override;
  void update_abs_rotation() override;
  // axis = (ax, ay, az), then a timed rotation toward angle as rotate_to.
  virtual void rotate_about(float start, float duration, float angle, float ax, float ay, float az);

  gfxMesh* get_mesh() const { return mesh_; }
  const matrix4x4& get_world() const { return world_; }

private:
  gfxMesh* mesh_ = nullptr;
  vector3d axis_{0.0f, -1.0f, 0.0f};
  matrix4x4 base_orientation_;
  matrix4x4 world_;
};

class bitmap6_widget : public widget {
public:
  // Six children "bg" with the textures base0 .. base5, tiling the screen.
  bitmap6_widget(const char* name, widget* parent, float x, float y, const char* texture_base);
};

class fill_direction_widget : public widget {
public:
  // 0 fills leftward from the right end, 1 rightward from the left, 2 upward from the bottom, 3
  // downward from the top.
  fill_direction_widget(const char* name, widget* parent, float x, float y, int32_t fill_direction)
      : widget(name, parent, x, y), fill_direction_(fill_direction) {}
  int32_t get_fill_direction() const { return fill_direction_; }

protected:
  int32_t fill_direction_;
};

class fluid_bar_widget : public fill_direction_widget {
public:
  fluid_bar_widget(const char* name, widget* parent, float x, float y, int32_t fill_direction, float width,
                   float height, const char* texture);

  float get_width() const override { return width_; }
  float get_height() const override { return height_; }
  void frame_advance(float dt) override;
  virtual void resize(float w, float h);

  // full_val, lowering the target and the value shown to it when they are above.
  void set_full_val(float v);
  // The target, held to 0 .. full_val; the bar runs toward it.
  void set_val(float v);
  // The target and the value shown at once, held to 0 .. full_val.
  void set_abs_val(float v);
  void set_fill_rate(float rate);
  void set_empty_rate(float rate);

  bitmap_widget* get_map() const { return map_; }
  float get_full_val() const { return full_val_; }
  float get_target_val() const { return target_val_; }
  float get_current_val() const { return current_val_; }

private:
  void mark_dirty() {
    dirty_ = dirty_ || full_val_ != last_full_val_ || target_val_ != last_target_val_ ||
             current_val_ != last_current_val_ || fill_rate_ != last_fill_rate_ || empty_rate_ != last_empty_rate_;
  }
  float clamped(float v) const;

  bitmap_widget* map_ = nullptr;
  pooled_string texture_;
  float width_ = 0.0f, height_ = 0.0f;
  float full_val_ = 1.0f, target_val_ = 1.0f, current_val_ = 0.0f;
  float fill_rate_ = 1.0f, empty_rate_ = 1.0f;
  float last_full_val_ = 1.0f, last_target_val_ = 1.0f, last_current_val_ = 0.0f;
  float last_fill_rate_ = 1.0f, last_empty_rate_ = 1.0f;
  bool dirty_ = true;
};

class scaling_bitmap_widget : public bitmap_widget {
public:
  scaling_bitmap_widget(const char* name, widget* parent);

  void frame_advance(float dt) override;
  using bitmap_widget::resize;
  // current size = (w, h) as given; the bitmap scaled to it (pixel rule) while valid.
  void resize(float w, float h) override;
  // Grow toward (w, h) over frames frames.
  void set_desired_scale(float w, float h, float frames);

  float get_current_w() const { return current_w_; }
  float get_current_h() const { return current_h_; }
  float get_steps() const { return steps_; }
  float get_step_count() const { return step_count_; }

private:
  void grow_step();

  float desired_w_ = 1.0f, desired_h_ = 1.0f;
  float steps_ = 0.0f, step_count_ = 0.0f;
  float current_w_ = 1.0f, current_h_ = 1.0f;
  float step_w_ = 0.0f, step_h_ = 0.0f;
};

class shade_widget : public widget {
public:
  // All four corners take the colour (r, g, b, a).
  shade_widget(const char* name, widget* parent, float x, float y, float width, float height, float r, float g, float b,
               float a);

  void render() override;
  // Scale 1, then the size (pixel rule).
  virtual void resize(float w, float h);

  float get_shade_width() const { return width_; }
  float get_shade_height() const { return height_; }

private:
  float width_, height_;
};

// The script's makers: each widget a child of the holder at (0, 0), layer 0.
// create_vrep_widget(str): "script vrep widg" of the mesh path.
vrep_widget* create_script_vrep_widget(widget* holder, const char* mesh_path);
// create_bitmap6_widget(str): "script bitmap6 widg" of the texture base name.
bitmap6_widget* create_script_bitmap6_widget(widget* holder, const char* texture_base);
// create_fluid_bar_widget(num): "script fluid_bar widg", direction truncated (1 outside 0..3),
// 40 x 10 pixels of "tga\alpha".
fluid_bar_widget* create_script_fluid_bar_widget(widget* holder, float fill_direction);
// create_scaling_bitmap_widget(str): "script scroll_text_block widg" with the texture.
scaling_bitmap_widget* create_script_scaling_bitmap_widget(widget* holder, const char* texture);
// create_shade_widget(): "script shade widg", black over the whole screen.
shade_widget* create_script_shade_widget(widget* holder);

}  // namespace zv
