// The OpenGL device's own state behind the renderer: textures released while stages still name
// them, depth writes across clears, and the depth buffers of render textures.
#include <gtest/gtest.h>

#include <cstring>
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

class GlDevice : public GlRendererTest {
protected:
  void begin_frame() {
    gfxListInit();
    gfxSetClearColor(0, 0, 0, 1);
    gfxSetClearZ(1.0f);
    gfxSetOrthoMatrix(320, 240, 0, 1000, 0, 1);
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

TEST_F(GlDevice, headless_a_present_copies_nothing_into_the_window_and_the_frame_stays_readable) {
  // Each send presents the frame before it, then draws its own.
  for (int i = 0; i < 3; ++i) {
    begin_frame();
    queue(0, 0, 640, 480, 10, 0xFF00FF00u, 0, 0x8);
    gfxListSend(true);
  }
  EXPECT_EQ(device.stats.window_copies, 0u);
  read_pixels();
  expect_near(pixel(320, 240), {0, 255, 0}, "the last frame drawn");
}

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
  expect_near(pixel(150, 150), {0, 255, 0}, "the quad");
  // A texture loaded afterwards (which may reuse the freed memory) draws as itself.
  gfxTexture* red = solid("red", 255, 0, 0);
  ASSERT_NE(red, nullptr);
  begin_frame();
  queue(100, 100, 200, 200, 10, 0xFFFFFFFF, 0, 0x30, red);
  gfxListSend(true);
  read_pixels();
  expect_near(pixel(150, 150), {255, 0, 0}, "the textured quad");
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
  expect_near(pixel(150, 150), {255, 0, 0}, "red alone");
  expect_near(pixel(250, 250), {0, 255, 0}, "where both are: green, drawn last");
  expect_near(pixel(350, 350), {0, 255, 0}, "green alone");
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

TEST_F(GlDevice, quads_that_share_a_state_are_one_draw_and_a_change_of_state_splits_them) {
  gfxTexture* blue = solid("blue", 0, 0, 255);
  ASSERT_NE(blue, nullptr);
  begin_frame();
  gfxListSend(true);
  // 200 red quads, a textured one, 200 green ones: three runs of one state, in this order.
  begin_frame();
  for (int i = 0; i < 200; ++i) {
    const float x = static_cast<float>(i % 20) * 30, y = static_cast<float>(i / 20) * 20;
    queue(x, y, x + 20, y + 15, 500, 0xFFFF0000, 2, 0x21);
  }
  queue(300, 300, 340, 340, 400, 0xFFFFFFFF, 2, 0x21, blue);
  for (int i = 0; i < 200; ++i) {
    const float x = static_cast<float>(i % 20) * 30 + 5, y = static_cast<float>(i / 20) * 20 + 5;
    queue(x, y, x + 20, y + 15, 300, 0xFF00FF00, 2, 0x21);
  }
  const uint64_t before = device.stats.draws;
  gfxListSend(true);
  EXPECT_EQ(device.stats.draws - before, 3u);
  read_pixels();
  expect_near(pixel(2, 2), {255, 0, 0}, "the first run");
  expect_near(pixel(320, 320), {0, 0, 255}, "the textured quad");
  expect_near(pixel(20, 15), {0, 255, 0}, "the second run, over the first");
  expect_near(pixel(600, 400), {0, 0, 0}, "nothing");
  gfxReleaseTexture(blue);
}

TEST_F(GlDevice, the_same_draw_again_sends_no_state_and_streams_into_the_ring) {
  gfxTexture* grey = solid("grey", 128, 128, 128);
  ASSERT_NE(grey, nullptr);
  gfxMaterial m;
  m.texture[0] = grey;
  m.flags = 0x10;
  begin_frame();
  gfxListSend(true);
  gfxSetSectionRenderState(&m, m.flags, nullptr, nullptr, false, false);
  // A strip of four triangles, drawn again and again with nothing changed.
  struct vertex {
    float x, y, z, rhw;
    uint32_t color;
    float uv[4][2];
  } v[6];
  for (int i = 0; i < 6; ++i) v[i] = {static_cast<float>(100 + 50 * (i / 2)), static_cast<float>(100 + 50 * (i % 2)), 0.5f, 1.0f, 0xFFFFFFFF, {}};
  device.set_vertex_format(fvf_xyzrhw | fvf_diffuse | fvf_tex4);
  device.draw_primitive_up(gfx_primitive::triangle_strip, 4, v, sizeof v[0]);
  const gl_backend::counters first = device.stats;
  for (int i = 0; i < 50; ++i) device.draw_primitive_up(gfx_primitive::triangle_strip, 4, v, sizeof v[0]);
  EXPECT_EQ(device.stats.draws - first.draws, 50u);
  EXPECT_EQ(device.stats.state_sends, first.state_sends);
  EXPECT_EQ(device.stats.stream_stores, first.stream_stores);
  EXPECT_EQ(device.stats.layouts, first.layouts);
  EXPECT_EQ(device.stats.programs, first.programs);
  read_pixels();
  expect_near(pixel(150, 120), {128, 128, 128}, "the strip");
  gfxReleaseTexture(grey);
}

TEST_F(GlDevice, more_vertices_than_the_ring_holds_draw_whole) {
  // 60 sections of 8192 vertices each (32 MB of vertices) in one frame: the ring starts again
  // on a fresh store, and every draw shows.
  gfxMaterial m;
  begin_frame();
  gfxListSend(true);
  gfxSetSectionRenderState(&m, 0, nullptr, nullptr, false, false);
  device.set_vertex_format(gfx_mesh_vertex_format);
  device.set_transform(gfx_transform::world, matrix4x4());
  device.set_transform(gfx_transform::view, matrix4x4());
  matrix4x4 projection;  // x and y to the screen as they are, z kept
  device.set_transform(gfx_transform::projection, projection);
  std::vector<gfxVertex> strip(8192);
  const uint64_t stores = device.stats.stream_stores;
  for (int s = 0; s < 60; ++s) {
    // Column s of the screen, in a colour of its own.
    const float x0 = -1.0f + static_cast<float>(s) * (2.0f / 60.0f), x1 = x0 + 2.0f / 60.0f;
    for (size_t i = 0; i < strip.size(); ++i) {
      gfxVertex& v = strip[i];
      std::memset(&v, 0, sizeof v);
      const float t = static_cast<float>(i / 2) / static_cast<float>(strip.size() / 2 - 1);
      v.position[0] = (i & 1) ? x1 : x0, v.position[1] = -1.0f + 2.0f * t, v.position[2] = 0.5f;
      v.diffuse = 0xFF000000u | static_cast<uint32_t>(4 * s) << 16 | 0x8000u;
    }
    device.draw_primitive_up(gfx_primitive::triangle_strip, static_cast<uint32_t>(strip.size() - 2), strip.data(), sizeof(gfxVertex));
  }
  EXPECT_GE(device.stats.stream_stores - stores, 7u);
  read_pixels();
  for (int s = 0; s < 60; s += 7) {
    const int x = static_cast<int>((static_cast<float>(s) + 0.5f) * 640.0f / 60.0f);
    expect_near(pixel(x, 240), {4 * s, 128, 0}, "column " + std::to_string(s));
  }
}

}  // namespace
}  // namespace zv
