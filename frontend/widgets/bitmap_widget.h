#pragma once
// bitmap_widget: one screen quad, textured from an image file or plain (a rect widget, no
// texture), with an optional border: HUD gauges, icons, backgrounds, the timer's digits.
//
// Rules of the room:
// - The texture lives in the widget's material (visual/material.h: "tga\" goes in front of a name
//   without a folder) and is released with the widget. width and height are the texture's size as
//   screen fractions (pixels / 640, pixels / 480), 1 x 1 for a rect widget; the drawn size before
//   scaling is the subrect's, (0, 0, width, height) after a texture is set.
// - Texture coordinates keep half a texel in from the subrect's edges; flips remap the corners.
// - BITMAP_VALID: set at construction and by a set_texture that loads a texture of a usable size,
//   cleared by one that does not. An invalid bitmap draws nothing (its subtree neither), advances
//   nothing and ignores scaling and resizing, until a later set_texture succeeds.
// - The quad takes corner 0's absolute colour; it is left out when every corner's alpha is 0, the
//   border (four strips inside the edges at layer_z * 0.99) is drawn all the same.
// - Main thread only.

#include <cstdint>

#include "frontend/widgets/widget.h"
#include "visual/material.h"

namespace zv {

class bitmap_widget : public widget {
public:
  bitmap_widget(const char* name, widget* parent, float x, float y);
  ~bitmap_widget() override = default;

  float get_width() const override { return width_; }
  float get_height() const override { return height_; }
  void frame_advance(float dt) override;
  void render() override;
  using widget::set_scale;
  void set_scale(float sx, float sy) override;
  void set_subrect(float x0, float y0, float x1, float y1) override;

  // The size (pixels or fractions) through the pixel rule, as a scale of the texture's size.
  virtual void resize(float start, float duration, float w, float h);
  virtual void resize(float w, float h);
  virtual float get_scaled_width() const { return width_ * get_abs_scale(0); }
  virtual float get_scaled_height() const { return height_ * get_abs_scale(1); }
  // The left and top edges of the drawn quad.
  virtual float get_scaled_x() const {
    return get_abs_x() - (subrect_[2] - subrect_[0]) * get_origin_x() * get_abs_scale(0);
  }
  virtual float get_scaled_y() const {
    return get_abs_y() - (subrect_[3] - subrect_[1]) * get_origin_y() * get_abs_scale(1);
  }

  // Loads the texture; false (and the widget invalid) when none of a usable size loads.
  bool set_texture(const char* name);
  void flip_horiz();
  void flip_vert();
  // color: r, g, b, a; width in screen pixels (0: no border).
  void add_border(const float color[4], float width);

  bool is_valid() const { return (flags_ & BITMAP_VALID) != 0; }
  float get_texture_width() const { return texture_width_; }
  float get_texture_height() const { return texture_height_; }
  // Texture coordinates of corner 0..3 and the corner each drawn corner takes.
  const float* get_uv(int corner) const { return uv_[corner & 3]; }
  int get_corner_map(int corner) const { return corner_map_[corner & 3]; }
  const material& get_material() const { return material_; }

private:
  void update_uvs();

  material material_;
  float width_ = 1.0f, height_ = 1.0f;
  float texture_width_ = 1.0f, texture_height_ = 1.0f;
  float uv_[4][2] = {};
  int32_t corner_map_[4] = {0, 1, 2, 3};
  float border_color_[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float border_width_ = 0.0f;
};

}  // namespace zv
