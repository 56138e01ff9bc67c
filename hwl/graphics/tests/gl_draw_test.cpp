// Drawing through the real OpenGL device (Mesa through SDL's offscreen driver): the blend modes, the
// stage programs of section materials and culling, checked by pixel values and golden pictures.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/testing/temp_folder.h"
#include "hwl/graphics/d3d_adapter.h"
#include "hwl/graphics/font8x12_image.h"
#include "hwl/graphics/device_objects.h"
#include "hwl/graphics/gfx_renderer.h"
#include "hwl/graphics/gfx_state.h"
#include "hwl/graphics/gl_backend.h"
#include "hwl/graphics/render_list.h"
#include "hwl/graphics/render_state.h"
#include "hwl/graphics/tests/gl_fixture.h"
#include "hwl/graphics/tests/golden_image.h"
#include "hwl/platform/display_settings.h"
#include "hwl/platform/main_window.h"
#include "tools/tga/tga_writer.h"

namespace zv {
namespace {

class GlDrawing : public GlRendererTest {
protected:
  // A frame over a known background, 2-D depths 0 to 1000.
  void begin_frame() {
    gfxListInit();
    gfxSetClearColor(0.25f, 0.5f, 0.75f, 1.0f);
    gfxSetClearZ(1.0f);
    gfxSetOrthoMatrix(320, 240, 0, 1000, 0, 1);
  }
  void end_frame() { gfxListSend(true); }
  // A queued quad that the list draws through render hook [1].
  static void queue_quad(const gfxQuad& q) {
    auto* copy = static_cast<gfxQuad*>(gfxListAlloc(sizeof(gfxQuad), 16));
    *copy = q;
    gfxListAddNode(2, gfxDrawQuad, copy, {0x21, q.depth, 0});
  }
  gfxTexture* solid_texture(const char* name, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    dir.write(std::string(name) + ".tga", tools::tga_solid(8, 8, r, g, b, a, 32));
    return gfxLoadTextureStr(name);
  }
};

TEST_F(GlDrawing, blend_modes_0_to_7_over_a_known_background) {
  // Background (64, 128, 191); quad colour (192, 64, 32) with alpha 128 in the top row, 192 below.
  const uint32_t alphas[2] = {0x80, 0xC0};
  const rgb expected[2][8] = {
      {{192, 64, 32}, {64, 128, 191}, {128, 96, 111}, {160, 160, 207}, {128, 0, 0}, {128, 96, 111},
       {160, 160, 207}, {160, 0, 0}},
      {{192, 64, 32}, {192, 64, 32}, {160, 80, 71}, {209, 176, 215}, {128, 0, 0}, {160, 80, 71},
       {209, 176, 215}, {144, 0, 0}},
  };
  begin_frame();
  for (int row = 0; row < 2; ++row)
    for (uint32_t mode = 0; mode < 8; ++mode) {
      gfxQuad q;
      gfxInitQuad(&q);
      const float x = 20.0f + 70.0f * static_cast<float>(mode), y = 40.0f + 120.0f * static_cast<float>(row);
      gfxSetQuadRect(&q, x, y, x + 60, y + 100);
      gfxSetQuadColor(&q, alphas[row] << 24 | 0xC04020);
      gfxSetQuadBlend(&q, mode, 0);
      gfxSetQuadZ(&q, 10.0f);
      queue_quad(q);
    }
  end_frame();
  read_pixels();
  for (int row = 0; row < 2; ++row)
    for (int mode = 0; mode < 8; ++mode)
      expect_near(pixel(50 + 70 * mode, 90 + 120 * row), expected[row][mode],
                  "mode " + std::to_string(mode) + " alpha " + std::to_string(alphas[row]));
  expect_near(pixel(5, 5), {64, 128, 191}, "background");
  EXPECT_TRUE(testing_support::matches_golden("blend_modes.png", pixels, width, height));
}

struct section_vertex {
  float x, y, z, rhw;
  uint32_t color;
  float uv[4][2];
};

TEST_F(GlDrawing, section_materials_combine_their_layers_in_the_stage_programs) {
  gfxMaterial m;
  m.texture[0] = solid_texture("l0", 153, 102, 51, 255);   // 0.6, 0.4, 0.2
  m.texture[1] = solid_texture("l1", 255, 0, 0, 64);       // red at a quarter
  m.texture[2] = solid_texture("l2", 178, 127, 127, 255);  // 0.7, 0.5, 0.5
  m.texture[3] = solid_texture("l3", 127, 127, 255, 255);  // 0.5, 0.5, 1
  for (gfxTexture* t : m.texture) ASSERT_NE(t, nullptr);
  struct row {
    uint32_t flags;
    uint32_t diffuse;
    rgb want;
  };
  const row rows[] = {
      {0x10, 0xFFFFFFFF, {153, 102, 51}},                         // layer 0 times the vertex colour
      {0x10, 0xFF808080, {77, 51, 26}},
      {0x30, 0xFFFFFFFF, {179, 76, 38}},                          // layer 1 blended by its alpha
      {0x50, 0xFFFFFFFF, {204, 101, 50}},                         // layer 2 added, signed
      {0xD0, 0xFFFFFFFF, {203, 101, 101}},                        // then layer 3 doubled
      {0xF0, 0xFFFFFFFF, {216, 76, 76}},                          // and layer 1 last
      {0x10 | mat_texture_factor, 0xFFFFFFFF, {77, 102, 0}},       // the factor instead of the colour
  };
  m.factor_color = 0xFF80FF00;
  begin_frame();
  gfxListSend(true);  // the clear
  int column = 0;
  for (const row& r : rows) {
    m.flags = r.flags;
    gfxSetSectionRenderState(&m, r.flags, nullptr, nullptr, false, false);
    const float x0 = 20.0f + 80.0f * static_cast<float>(column++), x1 = x0 + 60.0f;
    section_vertex v[4];
    const float xy[4][2] = {{x0, 100}, {x1, 100}, {x0, 300}, {x1, 300}};
    for (int i = 0; i < 4; ++i) {
      v[i] = {xy[i][0], xy[i][1], 0.0f, 1.0f, r.diffuse, {}};
      for (auto& uv : v[i].uv) uv[0] = static_cast<float>(i & 1), uv[1] = static_cast<float>(i >> 1);
    }
    device.set_vertex_format(fvf_xyzrhw | fvf_diffuse | fvf_tex4);
    device.draw_primitive_up(gfx_primitive::triangle_strip, 2, v, sizeof v[0]);
  }
  read_pixels();
  column = 0;
  for (const row& r : rows) {
    expect_near(pixel(50 + 80 * column, 200), r.want, "flags " + std::to_string(r.flags));
    ++column;
  }
  EXPECT_TRUE(testing_support::matches_golden("section_stages.png", pixels, width, height));
  for (gfxTexture* t : m.texture) gfxReleaseTexture(t);
}

TEST_F(GlDrawing, cull_bits_remove_counter_clockwise_screen_triangles) {
  begin_frame();
  gfxListSend(true);
  gfxMaterial m;
  struct tri_vertex {
    float x, y, z, rhw;
    uint32_t color;
  };
  // Clockwise on the screen (rows run downwards) on the left, counter-clockwise on the right.
  const tri_vertex tris[6] = {{100, 100, 0, 1, 0xFFFF0000}, {200, 100, 0, 1, 0xFFFF0000}, {100, 200, 0, 1, 0xFFFF0000},
                              {400, 100, 0, 1, 0xFFFF0000}, {400, 200, 0, 1, 0xFFFF0000}, {500, 100, 0, 1, 0xFFFF0000}};
  gfxSetSectionRenderState(&m, 0x800, nullptr, nullptr, false, false);
  device.set_vertex_format(fvf_xyzrhw | fvf_diffuse);
  device.draw_primitive_up(gfx_primitive::triangle_list, 2, tris, sizeof tris[0]);
  read_pixels();
  expect_near(pixel(120, 120), {255, 0, 0}, "clockwise stays");
  expect_near(pixel(420, 120), {64, 128, 191}, "counter-clockwise is culled");
  gfxSetSectionRenderState(&m, 0, nullptr, nullptr, false, false);
  device.draw_primitive_up(gfx_primitive::triangle_list, 2, tris, sizeof tris[0]);
  read_pixels();
  expect_near(pixel(420, 120), {255, 0, 0}, "no culling without the bits");
}


TEST_F(GlDrawing, a_frame_of_a_textured_quad_a_gradient_and_hello_in_the_built_in_font) {
  // A 4x4 checker of four colours.
  std::vector<uint8_t> checker;
  const uint8_t colours[4][4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}};
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) checker.insert(checker.end(), colours[(x + y) % 4], colours[(x + y) % 4] + 4);
  dir.write("checker.tga", tools::tga_image(4, 4, checker, 32, true));
  gfxTexture* t = gfxLoadTextureStr("checker");
  ASSERT_NE(t, nullptr);
  begin_frame();
  gfxQuad q;
  gfxInitQuad(&q);
  gfxSetQuadTex(&q, t);
  gfxSetQuadRect(&q, 40, 40, 168, 168);
  gfxSetQuadZ(&q, 20);
  gfxListAddQuad(q);
  gfxInitQuad(&q);
  gfxSetQuadRect(&q, 220, 40, 348, 168);
  gfxSetQuadVColor(&q, 0, 0xFFFF0000);
  gfxSetQuadVColor(&q, 1, 0xFF00FF00);
  gfxSetQuadVColor(&q, 2, 0xFF0000FF);
  gfxSetQuadVColor(&q, 3, 0xFFFFFFFF);
  gfxSetQuadZ(&q, 20);
  gfxListAddQuad(q);
  gfxSetFont(0);
  gfxSetFontColor(0xFFFFFF00);
  gfxSetFontZ(10);
  gfxListAddString(40, 220, "Hello\nHello");
  end_frame();
  read_pixels();
  // The checker's texel centres and the gradient's corners.
  expect_near(pixel(56, 56), {255, 0, 0}, "checker texel 0, 0");
  expect_near(pixel(88, 56), {0, 255, 0}, "checker texel 1, 0");
  expect_near(pixel(56, 88), {0, 255, 0}, "checker texel 0, 1");
  expect_near(pixel(152, 152), {0, 0, 255}, "checker texel 3, 3");
  // The gradient's corner pixels (the rectangle's left and top edges run through pixel centres,
  // which are inside, the right and bottom ones outside), and the middle of the strip's shared
  // edge (green and blue).
  expect_near(pixel(219, 100), {64, 128, 191}, "left of the gradient");
  expect_near(pixel(284, 39), {64, 128, 191}, "above the gradient");
  expect_near(pixel(348, 100), {64, 128, 191}, "right of the gradient");
  expect_near(pixel(284, 168), {64, 128, 191}, "below the gradient");
  expect_near(pixel(220, 40), {255, 0, 0}, "gradient top left", 6);
  expect_near(pixel(347, 40), {0, 255, 0}, "gradient top right", 6);
  expect_near(pixel(347, 167), {255, 255, 255}, "gradient bottom right", 6);
  expect_near(pixel(284, 104), {0, 128, 128}, "gradient middle", 4);
  // Every letter texel for texel: 9 pixels apart, the second line 12 below at the same x.
  const char* text = "Hello";
  for (int line = 0; line < 2; ++line)
    for (int i = 0; i < 5; ++i) {
      const uint8_t* rows = font8x12_glyphs[text[i] - 32];
      for (int r = 0; r < 12; ++r)
        for (int b = 0; b < 8; ++b) {
          const rgb p = pixel(40 + 9 * i + b, 220 + 12 * line + r);
          const bool ink = (rows[r] & (0x80 >> b)) != 0;
          const bool yellow = p.r >= 250 && p.g >= 250 && p.b <= 5;
          const bool background = std::abs(p.r - 64) <= 3 && std::abs(p.g - 128) <= 3 && std::abs(p.b - 191) <= 3;
          ASSERT_TRUE(ink ? yellow : background)
              << "letter " << i << " line " << line << " row " << r << " column " << b;
        }
    }
  EXPECT_TRUE(testing_support::matches_golden("frame_quads_and_text.png", pixels, width, height));
  // The screenshot of the frame shows the same picture (24-bit BMP, rows bottom first).
  gfx_screenshot();
  const std::string bmp = dir.read("Shot0000.bmp");
  ASSERT_EQ(bmp.size(), 921654u);
  std::vector<uint8_t> shot(pixels.size());
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const auto* p = reinterpret_cast<const uint8_t*>(bmp.data()) + 54 + ((height - 1 - y) * width + x) * 3;
      uint8_t* o = &shot[(static_cast<size_t>(y) * width + x) * 4];
      o[0] = p[2], o[1] = p[1], o[2] = p[0], o[3] = 255;
    }
  EXPECT_TRUE(testing_support::matches_golden("frame_quads_and_text.png", shot, width, height));
  gfxReleaseTexture(t);
}

}  // namespace
}  // namespace zv
