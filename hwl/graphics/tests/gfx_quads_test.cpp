// Screen quads in the render list, strings and the renderer's font slots, on the recording device.
#include "hwl/graphics/gfx_quads.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hwl/graphics/font8x12_image.h"
#include "hwl/graphics/textures.h"
#include "hwl/graphics/tests/renderer_fixture.h"
#include "tools/tga/tga_writer.h"

namespace zv {
namespace {

struct quad_vertex {
  float x, y, z, rhw;
  uint32_t color;
  float u, v;
};

class ScreenQuads : public RendererTest {
protected:
  ScreenQuads() { start(); }
  // Sends the frame and answers the corners of every quad drawn, in drawing order.
  std::vector<std::vector<quad_vertex>> send() {
    device.draws.clear();
    gfxListSend(true);
    std::vector<std::vector<quad_vertex>> out;
    for (const auto& d : device.draws) {
      const auto* v = reinterpret_cast<const quad_vertex*>(d.vertices.data());
      out.emplace_back(v, v + 4);
    }
    return out;
  }
  void frame() {
    gfxListInit();
    gfxSetOrthoMatrix(320, 240, 0, 1000, 0, 1);
  }
};

TEST_F(ScreenQuads, opaque_quads_are_drawn_before_translucent_ones_which_go_back_to_front) {
  frame();
  const struct {
    uint32_t mode;
    float depth;
    float x;
  } added[] = {{2, 10, 1}, {0, 500, 2}, {2, 700, 3}, {1, 5, 4}, {9, 300, 5}};
  for (const auto& a : added) {
    gfxQuad q;
    gfxInitQuad(&q);
    gfxSetQuadBlend(&q, a.mode, 0);
    gfxSetQuadZ(&q, a.depth);
    gfxSetQuadRect(&q, a.x, 0, a.x + 1, 1);
    gfxListAddQuad(q);
  }
  const auto quads = send();
  ASSERT_EQ(quads.size(), 5u);
  // Opaque: the unsorted bucket, last added first. Translucent (mode 9 too): larger depth first.
  const float order[] = {4, 2, 3, 5, 1};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(quads[i][0].x, order[i]) << i;
}

TEST_F(ScreenQuads, shaded_quads_truncate_their_float_colours) {
  frame();
  const float pos[4][2] = {{0, 0}, {10, 0}, {0, 10}, {10, 10}};
  const float colors[4][4] = {{0.999f, 1.0f, 0.0f, 1.0f}, {0.5f, 0.25f, 0.75f, 0.5f}, {1.5f, -0.5f, 0, 1}, {}};
  gfxListAddShadedQuad(pos, colors, 50.0f);
  const auto quads = send();
  ASSERT_EQ(quads.size(), 1u);
  EXPECT_EQ(quads[0][0].color, 0xFFFEFF00u);
  EXPECT_EQ(quads[0][1].color, 0x7F7F3FBFu);
  EXPECT_EQ(quads[0][2].color, 0xFFFF0000u);  // held to 0..255
  EXPECT_EQ(quads[0][3].x, 10.0f);
  EXPECT_EQ(quads[0][3].u, 1.0f);
  EXPECT_EQ(device.draws[0].textures[0], nullptr);
}

TEST_F(ScreenQuads, the_built_in_font_has_8_by_12_cells_14_to_a_row) {
  const gfxFont& f = gfx_font(0);
  ASSERT_TRUE(f.loaded);
  EXPECT_EQ(f.name, gfxNameKey::make("font8x12"));
  EXPECT_EQ(f.texture, gfx_builtin_font_texture());
  for (int c = 32; c < 128; ++c) {
    const float x0 = static_cast<float>((c - 32) % 14 * 9), y0 = static_cast<float>((c - 32) / 14 * 13);
    EXPECT_EQ(f.glyphs[c][0], x0) << c;
    EXPECT_EQ(f.glyphs[c][1], y0) << c;
    EXPECT_EQ(f.glyphs[c][2], x0 + 8) << c;
    EXPECT_EQ(f.glyphs[c][3], y0 + 12) << c;
  }
  for (int c = 0; c < 32; ++c) EXPECT_EQ(f.glyphs[c][2], 0.0f) << c;
  EXPECT_EQ(f.texture->locked, 0u);
}

TEST(Font8x12Image, is_a_bottom_up_32_bit_tga_with_key_coloured_separators_and_a_footer) {
  const uint8_t* img = font8x12_image();
  EXPECT_EQ(img[2], 2);
  EXPECT_EQ(img[12] | img[13] << 8, 128);
  EXPECT_EQ(img[14] | img[15] << 8, 128);
  EXPECT_EQ(img[16], 32);
  EXPECT_EQ(img[17], 0x08);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(img) + font8x12_image_size - 18, 17), "TRUEVISION-XFILE.");
  auto texel = [&](int x, int y) {  // picture rows top first
    const uint8_t* p = img + 18 + ((127 - y) * 128 + x) * 4;
    return static_cast<uint32_t>(p[3]) << 24 | p[2] << 16 | p[1] << 8 | p[0];
  };
  EXPECT_EQ(texel(127, 127), font8x12_key_color);
  EXPECT_EQ(texel(8, 0), font8x12_key_color);    // after the first cell
  EXPECT_EQ(texel(0, 12), font8x12_key_color);   // below the first row of cells
  EXPECT_EQ(texel(126, 40), font8x12_key_color); // right of the last cell of a row
  EXPECT_EQ(texel(0, 100), font8x12_key_color);  // below the last row
  EXPECT_EQ(texel(0, 0), 0u);                    // the space is empty
  // "|" (code 124: the ninth cell of the last row) has white texels in its middle column.
  bool white = false;
  for (int y = 78; y < 90; ++y) white = white || texel(8 * 9 + 3, y) == 0xFFFFFFFFu || texel(8 * 9 + 4, y) == 0xFFFFFFFFu;
  EXPECT_TRUE(white);
}

TEST_F(ScreenQuads, strings_advance_the_pen_by_glyph_width_plus_one_and_lines_by_the_height_of_a) {
  struct row {
    const char* text;
    float scale;
    std::vector<std::vector<float>> quads;  // corner 0 x, y and corner 3 x, y of each glyph quad
  };
  const std::vector<row> rows = {
      {"Hi", 1, {{9.5f, 19.5f, 17.5f, 31.5f}, {18.5f, 19.5f, 26.5f, 31.5f}}},
      {"a b", 1, {{9.5f, 19.5f, 17.5f, 31.5f}, {27.5f, 19.5f, 35.5f, 31.5f}}},
      {"ab\ncd", 1,
       {{9.5f, 19.5f, 17.5f, 31.5f}, {18.5f, 19.5f, 26.5f, 31.5f}, {9.5f, 31.5f, 17.5f, 43.5f},
        {18.5f, 31.5f, 26.5f, 43.5f}}},
      {"ab\nc", 2, {{9.5f, 19.5f, 25.5f, 43.5f}, {26.5f, 19.5f, 42.5f, 43.5f}, {9.5f, 43.5f, 25.5f, 67.5f}}},
      // Control characters and codes above 127 are empty glyphs: a quad of no size, one pixel on.
      {"\x01x", 1, {{9.5f, 19.5f, 9.5f, 19.5f}, {10.5f, 19.5f, 18.5f, 31.5f}}},
      {"\xC9x", 1, {{9.5f, 19.5f, 9.5f, 19.5f}, {10.5f, 19.5f, 18.5f, 31.5f}}},
  };
  gfxSetFont(0);
  gfxSetFontColor(0x80FF0000);
  gfxSetFontZ(3.0f);
  for (const row& r : rows) {
    SCOPED_TRACE(r.text);
    frame();
    gfxSetFontScale(r.scale, r.scale);
    gfxListAddString(10, 20, "%s", r.text);
    const auto quads = send();
    ASSERT_EQ(quads.size(), r.quads.size());
    for (size_t i = 0; i < quads.size(); ++i) {
      EXPECT_EQ(quads[i][0].x, r.quads[i][0]) << i;
      EXPECT_EQ(quads[i][0].y, r.quads[i][1]) << i;
      EXPECT_EQ(quads[i][3].x, r.quads[i][2]) << i;
      EXPECT_EQ(quads[i][3].y, r.quads[i][3]) << i;
      EXPECT_EQ(quads[i][1].color, 0x80FF0000u);
      EXPECT_EQ(device.draws[i].textures[0], gfx_builtin_font_texture()->texture);
    }
  }
  gfxSetFontScale(1, 1);
  frame();
  gfxListAddString(0, 0, "H");  // code 72: cell 40, the thirteenth of the third row
  const auto quads = send();
  ASSERT_EQ(quads.size(), 1u);
  EXPECT_EQ(quads[0][0].u, 108.0f / 128);
  EXPECT_EQ(quads[0][0].v, 26.0f / 128);
  EXPECT_EQ(quads[0][3].u, 116.0f / 128);
  EXPECT_EQ(quads[0][3].v, 38.0f / 128);
}

TEST_F(ScreenQuads, strings_drawn_before_any_font_is_chosen_use_the_built_in_font) {
  frame();
  gfxListAddString(0, 0, "H");
  const auto quads = send();
  ASSERT_EQ(quads.size(), 1u);
  EXPECT_EQ(device.draws[0].textures[0], gfx_builtin_font_texture()->texture);
  EXPECT_EQ(quads[0][0].u, 108.0f / 128);
}

// A texture with two cells of 3x2 and 2x2 texels in one band and the key colour around them.
std::string two_cell_font(int depth) {
  const uint8_t key[4] = {255, 0, 255, 0}, ink[4] = {255, 255, 255, 255};
  const char* layout[4] = {"...x..x", "...x..x", "xxxxxxx", "xxxxxxx"};
  std::vector<uint8_t> rgba;
  for (const char* row : layout)
    for (int x = 0; x < 7; ++x) rgba.insert(rgba.end(), row[x] == 'x' ? key : ink, (row[x] == 'x' ? key : ink) + 4);
  // Padded to 8 wide with key texels.
  std::vector<uint8_t> padded;
  for (int y = 0; y < 4; ++y) {
    padded.insert(padded.end(), rgba.begin() + y * 28, rgba.begin() + y * 28 + 28);
    padded.insert(padded.end(), key, key + 4);
  }
  return tools::tga_image(8, 4, padded, depth, true, depth == 16);
}

TEST_F(ScreenQuads, a_font_slot_finds_its_cells_by_the_key_colour_at_32_and_16_bits) {
  for (int depth : {32, 16}) {
    SCOPED_TRACE(depth);
    const std::string name = "cells" + std::to_string(depth);
    dir.write(name + ".tga", two_cell_font(depth));
    gfxLoadFontStr(name.c_str(), 2);
    const gfxFont& f = gfx_font(2);
    ASSERT_TRUE(f.loaded);
    EXPECT_EQ(f.glyphs[32][0], 0.0f);
    EXPECT_EQ(f.glyphs[32][2], 3.0f);
    EXPECT_EQ(f.glyphs[32][3], 2.0f);
    EXPECT_EQ(f.glyphs[33][0], 4.0f);
    EXPECT_EQ(f.glyphs[33][2], 6.0f);
    EXPECT_EQ(f.glyphs[34][2], 0.0f);  // no more cells
    gfxReleaseFont(2);
  }
}

TEST_F(ScreenQuads, a_font_texture_cut_by_the_fitting_keeps_its_cells_in_the_files_texels) {
  // 256x256: cells at x 0..39 and 64..103 of a band 40 rows high, key colour elsewhere; the
  // separators are wide so that the halved image still has whole key texels between the cells.
  const uint8_t key[4] = {255, 0, 255, 0}, ink[4] = {255, 255, 255, 255};
  std::vector<uint8_t> rgba;
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) {
      const bool cell = y < 40 && (x < 40 || (x >= 64 && x < 104));
      rgba.insert(rgba.end(), cell ? ink : key, (cell ? ink : key) + 4);
    }
  dir.write("bigfont.tga", tools::tga_image(256, 256, rgba, 32, true));
  display().texture_max_size = 128, display().texture_16bpp = 1;
  gfxSetIgnoreTextureLimits(0);
  gfxLoadFontStr("bigfont", 2);  // level 0 is 128x128 A4R4G4B4; the record says 256x256
  const gfxFont& f = gfx_font(2);
  ASSERT_TRUE(f.loaded);
  ASSERT_EQ(f.texture->width, 256u);
  ASSERT_EQ(f.texture->texture->width, 128u);
  // Within the filter's reach of the file's edges, in the file's texels.
  EXPECT_EQ(f.glyphs[32][0], 0.0f);
  EXPECT_NEAR(f.glyphs[32][2], 40.0f, 2.0f);
  EXPECT_NEAR(f.glyphs[32][3], 40.0f, 2.0f);
  EXPECT_NEAR(f.glyphs[33][0], 64.0f, 2.0f);
  EXPECT_NEAR(f.glyphs[33][2], 104.0f, 2.0f);
  EXPECT_EQ(f.glyphs[34][2], 0.0f);
  gfxReleaseFont(2);
}

TEST_F(ScreenQuads, slots_are_found_by_name_and_out_of_range_slots_are_ignored) {
  EXPECT_EQ(gfxFindFont("font8x12"), 0);
  EXPECT_EQ(gfxFindFont("nothing"), 0);  // the same answer as slot 0
  gfxLoadFontStr("font8x12", 3);
  EXPECT_TRUE(gfx_font(3).loaded);
  EXPECT_EQ(gfxFindFont("FONT8X12"), 0);
  gfxLoadFontStr("font8x12", 8);
  gfxSetFont(3);
  gfxSetFont(9);  // not a slot: slot 3 stays current
  frame();
  gfxListAddString(0, 0, "x");
  EXPECT_EQ(send().size(), 1u);
  gfxReleaseFont(3);
  gfxReleaseFont(8);
}

TEST_F(ScreenQuads, a_missing_font_texture_leaves_the_slot_and_its_text_is_skipped) {
  printed().clear();
  gfxLoadFontStr("nofont", 4);
  EXPECT_NE(printed().find("GFX ERROR: gfxLoadFont(): Failed to load texture nofont !\n"), std::string::npos);
  EXPECT_FALSE(gfx_font(4).loaded);
  gfxSetFont(4);
  frame();
  gfxListAddString(0, 0, "text");
  EXPECT_TRUE(send().empty());
}

TEST_F(ScreenQuads, slots_hold_a_reference_each_and_are_emptied_when_their_texture_is_freed) {
  dir.write("cells32.tga", two_cell_font(32));
  gfxTexture* t = gfxLoadTextureStr("cells32");  // someone else's reference
  gfxLoadFontStr("cells32", 1);
  gfxLoadFontStr("cells32", 2);
  ASSERT_TRUE(gfx_font(1).loaded && gfx_font(2).loaded);
  gfxReleaseFont(1);
  gfxReleaseFont(2);
  EXPECT_EQ(gfxGetTextureStr("cells32"), t);  // the other reference is still there
  gfxLoadFontStr("cells32", 5);
  gfxLoadFontStr("cells32", 6);
  gfxReleaseAllTextures();  // a level's textures go whatever their counts; the built-in font stays
  EXPECT_FALSE(gfx_font(5).loaded);
  EXPECT_FALSE(gfx_font(6).loaded);
  EXPECT_TRUE(gfx_font(0).loaded);
  EXPECT_NE(gfx_builtin_font_texture(), nullptr);
}

}  // namespace
}  // namespace zv
