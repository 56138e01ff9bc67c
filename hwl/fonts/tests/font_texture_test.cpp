// A font's texture through the visual subsystem's real material: every glyph quad carries the
// texture the material loaded, for the test font and for the sample game's font written by
// tools/fon over the built-in 8x12 image.
#include <gtest/gtest.h>

#include <string>

#include "core/testing/temp_folder.h"
#include "hwl/fonts/font.h"
#include "hwl/graphics/testing/gfx_recorder.h"
#include "tools/fon/fon_writer.h"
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

}  // namespace
}  // namespace zv
