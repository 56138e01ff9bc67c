// The bitmap widget as the recorded quads show it: plain and textured quads, resizing, the
// half-texel texture coordinates, sub-rectangles, flips, the border, colour bytes and what a
// texture that does not load freezes.
#include <gtest/gtest.h>

#include "frontend/testing/widget_test_fixture.h"
#include "frontend/widgets/bitmap_widget.h"

namespace zv {
namespace {

// Each test builds its widgets, renders them and reads the quads recorded in gfx. The recorded
// quads pile up, so a test that wants a fresh count after an earlier drawing clears the list
// first.
class BitmapWidget : public testing_support::widget_test {
protected:
  // The two sides differ so that a swapped axis shows up: half a texel is 1/128 in u and 1/64 in
  // v, and the size is 64/640 = 0.1 by 32/480 = 0.0667 of the screen.
  BitmapWidget() { sized_texture("wide", 64, 32); }
  // The EXPECT does not stop the test on a wrong count, and at(0) throws on an empty list instead
  // of reading past it. The reference points into gfx.quads, so it must not be used once the list
  // is cleared or drawn into again.
  const gfxQuad& only_quad() {
    EXPECT_EQ(gfx.quads.size(), 1u);
    return gfx.quads.at(0);
  }
};

TEST_F(BitmapWidget, a_rect_widget_covers_the_screen_until_it_is_resized) {
  bitmap_widget rect("rect", nullptr, 0, 0);
  rect.show();
  rect.set_color(1.0f, 0.0f, 0.0f, 1.0f);
  rect.render();
  {
    // The inner block ends this reference before the list is cleared below.
    const gfxQuad& q = only_quad();
    EXPECT_EQ(q.texture, nullptr);
    EXPECT_FLOAT_EQ(q.corner[3].x, 640.0f);
    EXPECT_FLOAT_EQ(q.corner[3].y, 480.0f);
    // The colour is packed with alpha in the top byte, then red, green and blue, so opaque red is
    // FF FF 00 00.
    EXPECT_EQ(q.corner[0].color, 0xFFFF0000u);
    EXPECT_FLOAT_EQ(q.depth, 1000.0001f);
  }
  gfx.quads.clear();
  rect.resize(320, 240);
  // With no texture the scale is measured against the screen: 320/640 and 240/480 are both 0.5.
  EXPECT_FLOAT_EQ(rect.get_scale(0), 0.5f);
  EXPECT_FLOAT_EQ(rect.get_scale(1), 0.5f);
  rect.render();
  const gfxQuad& q = only_quad();
  EXPECT_FLOAT_EQ(q.corner[3].x, 320.0f);
  EXPECT_FLOAT_EQ(q.corner[3].y, 240.0f);
}

TEST_F(BitmapWidget, a_texture_s_size_and_half_texel_coordinates) {
  bitmap_widget b("b", nullptr, 0.5f, 0.25f);
  ASSERT_TRUE(b.set_texture("wide"));
  EXPECT_FLOAT_EQ(b.get_width(), 0.1f);
  EXPECT_FLOAT_EQ(b.get_height(), 0.0666667f);
  b.show();
  b.render();
  const gfxQuad& q = only_quad();
  EXPECT_EQ(q.texture, gfxGetTexture(gfxNameKey::make("wide")));
  // Corners run top left, top right, bottom left, bottom right. The position is 0.5 * 640 = 320
  // and 0.25 * 480 = 120, and the 64 by 32 texture puts the far corner at (384, 152).
  const struct {
    float x, y, u, v;
  } corners[4] = {{320, 120, 1.0f / 128, 1.0f / 64}, {384, 120, 1 - 1.0f / 128, 1.0f / 64},
                  {320, 152, 1.0f / 128, 1 - 1.0f / 64}, {384, 152, 1 - 1.0f / 128, 1 - 1.0f / 64}};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(q.corner[i].x, corners[i].x, 1e-3f);
    EXPECT_NEAR(q.corner[i].y, corners[i].y, 1e-3f);
    EXPECT_FLOAT_EQ(q.corner[i].u, corners[i].u);
    EXPECT_FLOAT_EQ(q.corner[i].v, corners[i].v);
  }
}

TEST_F(BitmapWidget, a_subrect_draws_part_of_the_texture_at_its_own_size) {
  bitmap_widget b("b", nullptr, 0, 0);
  ASSERT_TRUE(b.set_texture("wide"));
  // A width of 0.05 is 32 pixels, half the texture, so the right edge samples half a texel before
  // u = 0.5. The reported width stays that of the whole texture.
  b.set_subrect(0, 0, 0.05f, 0.0666667f);
  EXPECT_FLOAT_EQ(b.get_width(), 0.1f);
  b.show();
  b.render();
  const gfxQuad& q = only_quad();
  EXPECT_NEAR(q.corner[1].x, 32.0f, 1e-3f);
  EXPECT_FLOAT_EQ(q.corner[1].u, 0.5f - 1.0f / 128);
}

TEST_F(BitmapWidget, flips_remap_the_corners) {
  const float l = 1.0f / 128, r = 1 - 1.0f / 128, t = 1.0f / 64, b = 1 - 1.0f / 64;
  struct row {
    const char* flips;
    float u0, v0, u3, v3;  // of the drawn corners 0 and 3
  } rows[] = {{"", l, t, r, b}, {"h", r, t, l, b}, {"hh", l, t, r, b}, {"v", l, b, r, t}, {"hv", r, b, l, t}};
  for (const row& w : rows) {
    SCOPED_TRACE(w.flips);
    bitmap_widget bm("b", nullptr, 0, 0);
    ASSERT_TRUE(bm.set_texture("wide"));
    // Each letter is one call, so "hh" flips twice and must come back to the unflipped
    // coordinates.
    for (const char* f = w.flips; *f != '\0'; ++f) *f == 'h' ? bm.flip_horiz() : bm.flip_vert();
    bm.show();
    gfx.quads.clear();
    bm.render();
    const gfxQuad& q = only_quad();
    EXPECT_FLOAT_EQ(q.corner[0].u, w.u0);
    EXPECT_FLOAT_EQ(q.corner[0].v, w.v0);
    EXPECT_FLOAT_EQ(q.corner[3].u, w.u3);
    EXPECT_FLOAT_EQ(q.corner[3].v, w.v3);
  }
}

TEST_F(BitmapWidget, clear_corners_draw_only_the_border_and_the_children) {
  bitmap_widget b("b", nullptr, 100, 100);
  ASSERT_TRUE(b.set_texture("wide"));
  const float green[4] = {0.0f, 1.0f, 0.0f, 1.0f};
  // With the widget at pixel 100 and 64 by 32 in size, its edges are at 164 and 132. Strips 2
  // pixels thick therefore end at 102 or start at 162 and 130.
  b.add_border(green, 2.0f);
  // This comes before the child is made, and the child then gets an alpha of its own, so the zero
  // found in its absolute corner colour can only come from the parent.
  b.set_alpha(0.0f);
  auto* child = new bitmap_widget("child", &b, 0, 0);
  child->set_alpha(1.0f);
  b.show();
  b.render();
  ASSERT_EQ(gfx.quads.size(), 4u) << "the border's four strips and the child, no quad of its own";
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(gfx.quads[i].corner[0].color, 0xFF00FF00u);
    EXPECT_FLOAT_EQ(gfx.quads[i].depth, b.layer_z() * 0.99f);
  }
  // The strips lie inside the edges: top, left, right, bottom.
  const gfxQuad& top = gfx.quads[0];
  EXPECT_FLOAT_EQ(top.corner[0].x, 100.0f);
  EXPECT_FLOAT_EQ(top.corner[3].x, 164.0f);
  EXPECT_FLOAT_EQ(top.corner[3].y, 102.0f);
  EXPECT_FLOAT_EQ(gfx.quads[1].corner[3].x, 102.0f);
  EXPECT_FLOAT_EQ(gfx.quads[2].corner[0].x, 162.0f);
  EXPECT_FLOAT_EQ(gfx.quads[3].corner[0].y, 130.0f);
  // The child's corner alphas are its parent's: 0, so the child draws nothing either.
  EXPECT_FLOAT_EQ(child->get_abs_corner_color(0)[3], 0.0f);
  b.set_alpha(0.5f);
  gfx.quads.clear();
  b.render();
  // The four strips are joined by the widget's own quad and the child's, since neither has clear
  // corners now.
  EXPECT_EQ(gfx.quads.size(), 6u);
}

// Channels are clamped to 0..1, multiplied by 255 and cut, not rounded: 0.5 gives 127.5 and so 7F,
// 0.25 gives 63.75 and so 3F, 0.999 gives 254.7 and so FE, while 2 becomes FF and -1 becomes 00.
TEST_F(BitmapWidget, the_quad_takes_corner_zero_s_colour_as_truncated_bytes) {
  struct row {
    float r, g, b, a;
    uint32_t argb;
  } rows[] = {{1, 0.5f, 0.25f, 0.5f, 0x7FFF7F3Fu}, {0, 0, 0, 1, 0xFF000000u}, {2, -1, 0.999f, 1, 0xFFFF00FEu}};
  for (const row& w : rows) {
    bitmap_widget b("b", nullptr, 0, 0);
    b.set_color(w.r, w.g, w.b, w.a);
    const float first[4] = {w.r, w.g, w.b, w.a};
    float others[16];
    // The first four floats are corner 0. The other three corners get 0.25 throughout, which would
    // show in the quad if their colours were used.
    for (int i = 0; i < 16; ++i) others[i] = i < 4 ? first[i] : 0.25f;
    b.set_corner_colors(others);
    b.show();
    gfx.quads.clear();
    b.render();
    for (const gfxQuadCorner& c : only_quad().corner) EXPECT_EQ(c.color, w.argb);
  }
}

TEST_F(BitmapWidget, a_texture_that_does_not_load_freezes_the_widget_until_one_does) {
  gfx.missing.push_back("gone");
  bitmap_widget b("b", nullptr, 0, 0);
  auto* child = new widget("child", &b, 0, 0);
  b.show();
  EXPECT_FALSE(b.set_texture("gone"));
  EXPECT_FALSE(b.is_valid());
  b.resize(320, 240);
  b.set_scale(3.0f);
  b.move_to(0, 1, 0.5f, 0.0f);
  child->move_to(0, 1, 0.5f, 0.0f);
  b.frame_advance(0.5f);
  EXPECT_FLOAT_EQ(b.get_scale(0), 1.0f);
  EXPECT_FLOAT_EQ(b.get_x(), 0.0f);
  EXPECT_FLOAT_EQ(child->get_x(), 0.0f) << "the subtree stands still";
  b.render();
  EXPECT_TRUE(gfx.quads.empty());
  ASSERT_TRUE(b.set_texture("wide"));
  b.frame_advance(0.5f);
  // The move ordered while the widget was frozen was kept, and it runs as soon as a texture loads.
  EXPECT_GT(b.get_x(), 0.0f);
  b.resize(128, 64);
  // The resize counts again, now against the texture's size: 128/64 = 2.
  EXPECT_FLOAT_EQ(b.get_scale(0), 2.0f);
  b.render();
  EXPECT_EQ(gfx.quads.size(), 1u);
}

TEST_F(BitmapWidget, the_texture_goes_with_the_widget) {
  {
    bitmap_widget b("b", nullptr, 0, 0);
    ASSERT_TRUE(b.set_texture("icon"));
    EXPECT_EQ(gfx.texture_count("icon"), 1);
    // Setting another texture gives up the reference to the earlier one at once, not only when the
    // widget goes.
    ASSERT_TRUE(b.set_texture("wide"));
    EXPECT_EQ(gfx.texture_count("icon"), 0);
  }
  EXPECT_EQ(gfx.texture_count("wide"), 1) << "the test's own reference";
  EXPECT_TRUE(gfx.called("gfxSetTexturePath(tga\\)"));
}

}  // namespace
}  // namespace zv
