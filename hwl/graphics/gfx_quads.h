#pragma once
// gfx_quads: screen quads in the render list, strings and the renderer's eight font slots.
//
// Rules of the room:
// - A quad added to the frame is copied into the render-list arena and drawn by render hook [1];
//   blend modes 0 and 1 sort as opaque (the unsorted bucket, last added drawn first), every other
//   mode as translucent, back to front by depth.
// - A font slot is made from a texture alone: its cells are found in the texture by its key colour
//   (the texel at the bottom right). Slot 0 holds the built-in "font8x12" from gfxInit on. A slot
//   whose texture is freed (released by another slot, or by a level's release of all textures) is
//   emptied with it, so no slot points at a freed texture.
// - Text goes through one string quad: its colours, depth, texture (the current slot's, taken by
//   gfxSetFont) and blend mode are copied into every glyph's quad. Character codes outside 32..127
//   other than the space and the newline are empty glyphs: a quad of no size, the pen moved by 1.
// - Main thread only.

#include <cstdint>

#include "hwl/graphics/gfx_api.h"

namespace zv {

struct gfxFont {
  uint32_t loaded = 0;
  gfxTexture* texture = nullptr;
  gfxNameKey name{};
  float glyphs[128][4] = {};  // x0, y0, x1, y1 in texels
};
inline constexpr int gfx_font_slot_count = 8;

// The slot's record (slot 0..7), for tests and the debug text.
const gfxFont& gfx_font(int slot);
// gfxInit: the eight slots empty, the string state at its start values.
void gfx_clear_fonts();
// gfxInit: the built-in font's texture from the image the program carries, kept by level unloads,
// and slot 0 from it.
void gfx_load_builtin_font();
// A texture is being freed or emptied: slots that hold it become empty. Answers how many did (each
// held one reference of it).
int gfx_forget_font_texture(const gfxTexture* texture);

// Entries of the export table.
void gfx_list_add_quad(const gfxQuad& quad);
void gfx_list_add_shaded_quad(const float positions[4][2], const float colors[4][4], float depth);
void gfx_load_font(const gfxNameKey& name, int slot);
void gfx_release_font(int slot);
int gfx_find_font(const gfxNameKey& name);
void gfx_set_font(int slot);
void gfx_set_font_color(uint32_t color);
void gfx_set_font_z(float depth);
void gfx_set_font_scale(float sx, float sy);
// The text as formatted by gfxListAddString (at most 1023 characters).
void gfx_list_add_string(float x, float y, const char* text);

}  // namespace zv
