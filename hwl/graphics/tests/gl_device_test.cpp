// The OpenGL device's own state behind the renderer: textures released while stages still name
// them, depth writes across clears, and the depth buffers of render textures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hwl/graphics/device_objects.h"
#include "hwl/graphics/gl_api.h"
#include "hwl/graphics/render_list.h"
#include "hwl/graphics/render_state.h"
#include "hwl/graphics/tests/gl_fixture.h"
#include "hwl/graphics/textures.h"
#include "tools/tga/tga_writer.h"

namespace zv {
namespace {

struct rgb {
  int r, g, b;
};

class GlDevice : public GlRendererTest {
protected:
  void begin_frame() {
    gfxListInit();
    gfxSetClearColor(0, 0, 0, 1);
    gfxSetClearZ(1.0f);
    gfxSetOrthoMatrix(320, 240, 0, 1000, 0, 1);
  }
  rgb at(int x, int y) const {
    const uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
    return {p[0], p[1], p[2]};
  }
  static void expect_colour(rgb got, rgb want, const std::string& what) {
    EXPECT_NEAR(got.r, want.r, 2) << what;
    EXPECT_NEAR(got.g, want.g, 2) << what;
    EXPECT_NEAR(got.b, want.b, 2) << what;
  }
  // A quad node drawn in the bucket its flags choose (0x8 first, 0x30 after it).
  static void queue(float x0, float y0, float x1, float y1, float z, uint32_t color, uint32_t blend,
                    uint32_t flags, gfxTexture* texture = nullptr) {
    auto* q = static_cast<gfxQuad*>(gfxListAlloc(sizeof(gfxQuad), 16));
    gfxInitQuad(q);
    gfxSetQuadRect(q, x0, y0, x1, y1);
    gfxSetQuadColor(q, color);
    gfxSetQuadBlend(q, blend, 0);
    gfxSetQuadZ(q, z);
    gfxSetQuadTex(q, texture);
    gfxListAddNode(2, gfxDrawQuad, q, {flags, z, 0});
  }
  gfxTexture* solid(const char* name, uint8_t r, uint8_t g, uint8_t b) {
    dir.write(std::string(name) + ".tga", tools::tga_solid(8, 8, r, g, b, 255, 32));
    return gfxLoadTextureStr(name);
  }
  // A screen-covering strip of section vertices (screen positions, four coordinate sets).
  void draw_section_strip() {
    struct vertex {
      float x, y, z, rhw;
      uint32_t color;
      float uv[4][2];
    } v[4];
    const float xy[4][2] = {{0, 0}, {640, 0}, {0, 480}, {640, 480}};
    for (int i = 0; i < 4; ++i) v[i] = {xy[i][0], xy[i][1], 0.5f, 1.0f, 0xFFFFFFFF, {}};
    device.set_vertex_format(fvf_xyzrhw | fvf_diffuse | fvf_tex4);
    device.draw_primitive_up(gfx_primitive::triangle_strip, 2, v, sizeof v[0]);
  }
  // The texels of a render texture, rows as the picture runs (top first).
  std::vector<uint8_t> target_pixels(const gfxTexture* t) {
    const gl_functions& g = gl();
    const auto w = static_cast<GLsizei>(t->texture->width), h = static_cast<GLsizei>(t->texture->height);
    std::vector<uint8_t> out(static_cast<size_t>(w) * h * 4);
    g.glBindFramebuffer(GL_READ_FRAMEBUFFER, t->texture->framebuffer);
    g.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    g.glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    return out;
  }
};

TEST_F(GlDevice, a_released_texture_leaves_no_stage_pointing_at_it) {
  // Four layers bind stages 0 to 3; releasing every texture must leave none of them named.
  gfxMaterial m;
  const char* names[4] = {"layer0", "layer1", "layer2", "layer3"};
  for (int i = 0; i < 4; ++i) ASSERT_NE(m.texture[i] = solid(names[i], 40, 80, 120), nullptr);
  m.flags = 0xF0;
  begin_frame();
  gfxListSend(true);
  gfxSetSectionRenderState(&m, m.flags, nullptr, nullptr, false, false);
  draw_section_strip();
  gfxReleaseAllTextures();
  // The loading screen's first frame: one untextured quad.
  begin_frame();
  queue(100, 100, 200, 200, 10, 0xFF00FF00, 0, 0x30);
  gfxListSend(true);
  read_pixels();
  expect_colour(at(150, 150), {0, 255, 0}, "the quad");
  // A texture loaded afterwards (which may reuse the freed memory) draws as itself.
  gfxTexture* red = solid("red", 255, 0, 0);
  ASSERT_NE(red, nullptr);
  begin_frame();
  queue(100, 100, 200, 200, 10, 0xFFFFFFFF, 0, 0x30, red);
  gfxListSend(true);
  read_pixels();
  expect_colour(at(150, 150), {255, 0, 0}, "the textured quad");
  gfxReleaseTexture(red);
}

TEST_F(GlDevice, a_clear_does_not_turn_depth_writes_on_behind_the_draw_state) {
  // A translucent section turns depth writes off; quads leave them so.
  gfxMaterial m;
  m.blend_mode = 2;
  begin_frame();
  gfxListSend(true);
  gfxSetSectionRenderState(&m, 0, nullptr, nullptr, false, false);
  draw_section_strip();
  // The next frame's clear, then a nearer red quad drawn first and a farther green one after it:
  // without depth writes the green one is drawn over the red.
  begin_frame();
  queue(100, 100, 300, 300, 10, 0xFFFF0000, 2, 0x8);
  queue(200, 200, 400, 400, 900, 0xFF00FF00, 0, 0x30);
  gfxListSend(true);
  read_pixels();
  expect_colour(at(150, 150), {255, 0, 0}, "red alone");
  expect_colour(at(250, 250), {0, 255, 0}, "where both are: green, drawn last");
  expect_colour(at(350, 350), {0, 255, 0}, "green alone");
}

TEST_F(GlDevice, render_textures_have_depth_of_their_own_size_through_a_reset) {
  // A target taller and wider than the 640x480 mode, drawn whole before and after a reset.
  gfxTexture* target = gfxCreateRenderTexture(800, 512);
  ASSERT_NE(target, nullptr);
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass == 0 ? "before the reset" : "after the reset");
    if (pass == 1) {
      device.simulate_loss();
      gfxResetDevice();
    }
    gfxListInit();
    gfxListBeginScene();
    gfxSetRenderTarget(target);
    gfxSetViewport(0, 0, 799, 511);
    gfxSetOrthoMatrix(400, 256, 0, 1000, 0, 1);
    gfxSetClearFlags(GFX_CLEAR_TARGET | GFX_CLEAR_ZBUFFER);
    gfxSetClearColor(0, 0, 1, 1);
    gfxSetClearZ(1.0f);
    queue(0, 0, 800, 512, 10, 0xFFFF0000, 0, 0x30);
    gfxListEndScene();
    gfxListSend(true);
    const std::vector<uint8_t> px = target_pixels(target);
    const int probes[][2] = {{10, 10}, {790, 10}, {10, 500}, {790, 500}, {400, 479}, {400, 480}, {700, 511}};
    for (const auto& p : probes) {
      const uint8_t* c = &px[(static_cast<size_t>(p[1]) * 800 + p[0]) * 4];
      EXPECT_EQ(c[0], 255) << p[0] << ", " << p[1];
      EXPECT_EQ(c[2], 0) << p[0] << ", " << p[1];
    }
  }
  gfx_destroy_texture(target);
}

}  // namespace
}  // namespace zv
