/*
 * Turns a texture and a subrect of it into one quad per frame, plus up to four border strips.
 * set_texture derives the size in screen fractions and resets the subrect, update_uvs turns the
 * subrect into texture coordinates, and render places the corners, picks coordinates through the
 * corner map and then draws the children. BITMAP_VALID guards the divisions by the width and
 * height, so it must be up to date before update_uvs runs.
 */
#include "frontend/widgets/bitmap_widget.h"

#include "hwl/graphics/gfx_api.h"

namespace zv {

bitmap_widget::bitmap_widget(const char* name, widget* parent, float x, float y) : widget(name, parent, x, y) {
  // Set before update_uvs, which returns at once on an invalid bitmap and would leave the
  // coordinates at zero.
  flags_ |= BITMAP_VALID;
  update_uvs();
}

bool bitmap_widget::set_texture(const char* name) {
  material_.set_texture(pooled_string(name));
  texture_width_ = static_cast<float>(material_.get_texture_width());
  texture_height_ = static_cast<float>(material_.get_texture_height());
  // A 64 x 64 texture becomes 0.1 wide and about 0.133 high.
  width_ = texture_width_ * 0.0015625f;
  height_ = texture_height_ * 0.0020833334f;
  if (texture_width_ <= 0.0f || texture_height_ <= 0.0f || width_ <= 0.0f || height_ <= 0.0f || !material_.has_texture()) {
    flags_ &= ~BITMAP_VALID;
    return false;
  }
  flags_ |= BITMAP_VALID;
  // The whole texture again: a subrect chosen earlier is lost, so set_subrect has to follow
  // set_texture. Flips live in the corner map and stay.
  subrect_[0] = 0.0f, subrect_[1] = 0.0f, subrect_[2] = width_, subrect_[3] = height_;
  update_uvs();
  return true;
}

void bitmap_widget::update_uvs() {
  if (!is_valid()) return;
  // The subrect is in screen fractions, so dividing by the size gives 0 to 1. Half a texel inwards
  // keeps filtering from reaching past the edge: a full 64-texel width runs from 0.0078125 to
  // 0.9921875.
  const float u0 = subrect_[0] / width_ + 0.5f / texture_width_;
  const float u1 = subrect_[2] / width_ - 0.5f / texture_width_;
  const float v0 = subrect_[1] / height_ + 0.5f / texture_height_;
  const float v1 = subrect_[3] / height_ - 0.5f / texture_height_;
  uv_[0][0] = u0, uv_[0][1] = v0;
  uv_[1][0] = u1, uv_[1][1] = v0;
  uv_[2][0] = u0, uv_[2][1] = v1;
  uv_[3][0] = u1, uv_[3][1] = v1;
}

void bitmap_widget::frame_advance(float dt) {
  if (is_valid()) widget::frame_advance(dt);
}

void bitmap_widget::set_scale(float sx, float sy) {
  if (!is_valid()) return;
  widget::set_scale(sx, sy);
  update_uvs();
}

void bitmap_widget::set_subrect(float x0, float y0, float x1, float y1) {
  widget::set_subrect(x0, y0, x1, y1);
  update_uvs();
}

void bitmap_widget::resize(float start, float duration, float w, float h) {
  if (!is_valid()) return;
  // The factor is measured against the unscaled texture size, not the current scale: a width of
  // 0.1 asked to become 0.2 gives 2, however the widget is scaled now.
  scale_to(start, duration, pixel_rule_x(w) / width_, pixel_rule_y(h) / height_);
}

void bitmap_widget::resize(float w, float h) {
  if (!is_valid()) return;
  set_scale(pixel_rule_x(w) / width_, pixel_rule_y(h) / height_);
}

// Swaps left and right in the map, {0, 1, 2, 3} to {1, 0, 3, 2}, so a second call undoes the
// first. The coordinates are untouched, and update_uvs can run later without losing the flip.
void bitmap_widget::flip_horiz() {
  const int32_t a = corner_map_[0], b = corner_map_[1], c = corner_map_[2], d = corner_map_[3];
  corner_map_[0] = b, corner_map_[1] = a, corner_map_[2] = d, corner_map_[3] = c;
}

// Swaps top and bottom, {0, 1, 2, 3} to {2, 3, 0, 1}. It combines with flip_horiz in either order.
void bitmap_widget::flip_vert() {
  const int32_t a = corner_map_[0], b = corner_map_[1], c = corner_map_[2], d = corner_map_[3];
  corner_map_[0] = c, corner_map_[1] = d, corner_map_[2] = a, corner_map_[3] = b;
}

void bitmap_widget::add_border(const float color[4], float width) {
  for (int k = 0; k < 4; ++k) border_color_[k] = color[k];
  border_width_ = width;
}

void bitmap_widget::render() {
  if (!is_shown() || !is_valid()) return;
  float z = layer_z();
  if (z < 0.0f) z = 0.0f;
  // Size before scaling. With an origin of 0.5 a width of 0.2 spans -0.1 to 0.1 around the
  // widget's position.
  const float w = subrect_[2] - subrect_[0], h = subrect_[3] - subrect_[1];
  const float ox = get_origin_x(), oy = get_origin_y();
  // Top-left, top-right, bottom-right, bottom-left, each with its corner's colour.
  float at[4][2] = {{-w * ox, -h * oy}, {w * (1.0f - ox), -h * oy}, {w * (1.0f - ox), h * (1.0f - oy)}, {-w * ox, h * (1.0f - oy)}};
  bool all_clear = true;
  for (int i = 0; i < 4; ++i) {
    float color[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    to_screen(at[i], color, i);
    if (get_abs_corner_color(i)[3] != 0.0f) all_clear = false;
  }
  if (!all_clear) {
    gfxQuad q;
    gfxInitQuad(&q);
    if (gfxTexture* texture = material_.get_layer0_texture()) gfxSetQuadTex(&q, texture);
    // The quad's own corner order: top-left, top-right, bottom-left, bottom-right.
    gfxSetQuadVPos(&q, 0, at[0][0], at[0][1]);
    gfxSetQuadVPos(&q, 1, at[1][0], at[1][1]);
    gfxSetQuadVPos(&q, 2, at[3][0], at[3][1]);
    gfxSetQuadVPos(&q, 3, at[2][0], at[2][1]);
    // Two opposite corners describe the whole rectangle. After flip_horiz they are corners 1 and
    // 2, which exchanges the two u values and leaves v alone.
    const float* uv0 = uv_[corner_map_[0] & 3];
    const float* uv3 = uv_[corner_map_[3] & 3];
    gfxSetQuadUV(&q, uv0[0], uv0[1], uv3[0], uv3[1]);
    gfxSetQuadZ(&q, z);
    gfxSetQuadColor(&q, pack_argb(get_abs_corner_color(0)));
    gfxListAddQuad(q);
  }
  if (border_width_ > 0.0f) {
    // Added to corners that to_screen has already placed, so the widget's scale does not thicken
    // the border.
    const float bw = border_width_;
    const uint32_t color = pack_argb(border_color_);
    const float depth = layer_z() * 0.99f;
    auto strip = [&](const float* tl, float tlx, float tly, const float* tr, float trx, float try_, const float* bl, float blx,
                     float bly, const float* br, float brx, float bry) {
      gfxQuad q;
      gfxInitQuad(&q);
      gfxSetQuadVPos(&q, 0, tl[0] + tlx, tl[1] + tly);
      gfxSetQuadVPos(&q, 1, tr[0] + trx, tr[1] + try_);
      gfxSetQuadVPos(&q, 2, bl[0] + blx, bl[1] + bly);
      gfxSetQuadVPos(&q, 3, br[0] + brx, br[1] + bry);
      gfxSetQuadZ(&q, depth);
      gfxSetQuadColor(&q, color);
      gfxListAddQuad(q);
    };
    // Top (0 to 1, reaching down), left (0 to 3, reaching right), right (1 to 2, reaching left),
    // bottom (3 to 2, reaching up).
    strip(at[0], 0, 0, at[1], 0, 0, at[0], 0, bw, at[1], 0, bw);
    strip(at[0], 0, 0, at[0], bw, 0, at[3], 0, 0, at[3], bw, 0);
    strip(at[1], -bw, 0, at[1], 0, 0, at[2], -bw, 0, at[2], 0, 0);
    strip(at[3], 0, -bw, at[2], 0, -bw, at[3], 0, 0, at[2], 0, 0);
  }
  // Also reached when all corners are clear, so a fully transparent bitmap still draws its
  // children.
  render_children();
}

}  // namespace zv
