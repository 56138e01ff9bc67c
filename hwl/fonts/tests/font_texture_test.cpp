// A font's texture through the visual subsystem's real material: every glyph quad carries the
// texture the material loaded, for the test font and for the sample game's font written by
// tools/fon over the built-in 8x12 image.
#include <gtest/gtest.h>

#include <string>

#include "core/testing/temp_folder.h"
#include "hwl/fonts/font.h"
#include "hwl/graphics/testing/gfx_recorder.h"
#include "hwl/graphics/tests/renderer_fixture.h"
#include "tools/fon/fon_writer.h"
#include "tools/tga/tga_writer.h"
#include "visual/material.h"

namespace zv {
namespace {

class FontTexture : public ::testing::Test {
protected:
  FontTexture() : here(dir.path()) {
    gfx.install();
    set_material_hooks({[]() { return new material; }});
    dir.write("frontendfont.fon",
              testing_support::temp_folder::read_host(std::string(ZV_TEST_DATA) + "/frontendfont.fon"));
    dir.write("sample.fon", tools::fon_text(tools::fon_font8x12()));
  }
  ~FontTexture() override { set_material_hooks({}); }

  testing_support::temp_folder dir;
  testing_support::working_folder here;
  gfx_recorder gfx;
};

TEST_F(FontTexture, every_glyph_quad_carries_the_texture_of_the_font_s_material) {
  struct row {
    const char* font;
    const char* text;
    size_t quads;
    float u0, v0;  // of the first glyph, in the recorder's 64-texel textures (a space is a blank cell)
  } rows[] = {{"frontendfont", "AB", 2, 0.0f, 0.0f}, {"sample", "Hi 7", 4, 108.0f / 64, 26.0f / 64}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.font);
    gfx.quads.clear();
    {
      font f{pooled_string(r.font)};
      const gfxTexture* texture = gfxGetTexture(gfxNameKey::make(r.font));
      ASSERT_NE(texture, nullptr);
      EXPECT_EQ(f.texture_width(), 64);
      f.draw_text(r.text, 0xFFFFFFFF, 10, 100, 5, 1, 1);
      ASSERT_EQ(gfx.quads.size(), r.quads);
      for (const gfxQuad& q : gfx.quads) EXPECT_EQ(q.texture, texture);
      EXPECT_FLOAT_EQ(gfx.quads[0].corner[0].u, r.u0);
      EXPECT_FLOAT_EQ(gfx.quads[0].corner[0].v, r.v0);
      EXPECT_EQ(gfx.texture_count(r.font), 1);
    }
    // The font's end gives its texture back.
    EXPECT_EQ(gfx.texture_count(r.font), 0);
  }
}

// On the renderer's own texture bank: a level's unload releases every texture whatever its count,
// and a font may still be held then (its texture is the font's through its material).
class FontTextureBank : public RendererTest {
protected:
  FontTextureBank() {
    set_material_hooks({[]() { return new material; }});
    dir.write("sample.fon", tools::fon_text(tools::fon_font8x12()));
    dir.write("tga/sample.tga", tools::tga_solid(64, 64, 255, 255, 255, 255, 32));
    dir.write("tga/other.tga", tools::tga_solid(64, 64, 9, 9, 9, 255, 32));
    start();
  }
  ~FontTextureBank() override { set_material_hooks({}); }
};

TEST_F(FontTextureBank, a_font_held_across_a_level_unload_draws_untextured_and_ends_without_touching_freed_memory) {
  font_manager fonts;
  font* f = fonts.load_font(pooled_string("sample"));
  const gfxTexture* loaded = gfxGetTextureStr("sample");
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(f->texture_width(), 64);
  gfxReleaseAllTextures();  // the level's unload
  fonts.unload_level();
  EXPECT_EQ(gfxGetTextureStr("sample"), nullptr);
  // The next level loads its textures, the same name among them.
  gfxSetTexturePath("tga\\");
  gfxTexture* other = gfxLoadTextureStr("other");
  gfxTexture* again = gfxLoadTextureStr("sample");
  ASSERT_NE(other, nullptr);
  ASSERT_NE(again, nullptr);
  // The font still draws, without a texture, and its end gives back nothing of the new level's.
  device.draws.clear();
  gfxListInit();
  EXPECT_EQ(f->draw_text("Hi", 0xFFFFFFFF, 10, 100, 5, 1, 1), 2);
  gfxListSend(true);
  ASSERT_FALSE(device.draws.empty());
  for (const auto& d : device.draws) EXPECT_EQ(d.textures[0], nullptr);
  EXPECT_EQ(fonts.release_font(f), 0);
  EXPECT_EQ(gfxGetTextureStr("sample"), again);
  EXPECT_EQ(gfxReleaseTexture(again), 0);
  EXPECT_EQ(gfxReleaseTexture(other), 0);
}

}  // namespace
}  // namespace zv
