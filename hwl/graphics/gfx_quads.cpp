#include "hwl/graphics/gfx_quads.h"

#include <cstring>

#include "core/base/ftol.h"
#include "hwl/graphics/device_objects.h"
#include "hwl/graphics/font8x12_image.h"
#include "hwl/graphics/render_hooks.h"
#include "hwl/graphics/render_list.h"
#include "hwl/graphics/textures.h"

namespace zv {
namespace {

gfxFont fonts[gfx_font_slot_count];
int current_font = 0;
gfxQuad string_quad;
float text_scale[2] = {1.0f, 1.0f};

// The quad itself and its node: translucent modes by depth, modes 0 and 1 unsorted.
void queue(const gfxQuad& q) {
  auto* copy = static_cast<gfxQuad*>(gfx_list_alloc(sizeof(gfxQuad), 16));
  if (copy == nullptr) return;
  *copy = q;
  const uint32_t flags = q.blend_mode < 2 ? 0x30 : 0x21;
  gfx_list_add_node(2, gfx_render_hooks().quad_draw, copy, {flags, q.depth, 0});
}

uint32_t channel(float v) {
  const int32_t c = ftol_truncate(v * 255.0f);
  return static_cast<uint32_t>(c < 0 ? 0 : c > 255 ? 255 : c);
}

// The texels a lock hands out: level 0 as the device holds it, which a fitted texture may have cut
// below the size its record gives.
struct locked_level {
  const uint8_t* texels;
  uint32_t depth, width, height;
};

// Texel (c, r) as the texel depth stores it; other depths read 0.
uint32_t texel(const locked_level& l, uint32_t c, uint32_t r) {
  const size_t i = static_cast<size_t>(r) * l.width + c;
  if (l.depth == 32) {
    uint32_t v;
    std::memcpy(&v, l.texels + i * 4, 4);
    return v;
  }
  if (l.depth == 16) {
    uint16_t v;
    std::memcpy(&v, l.texels + i * 2, 2);
    return v;
  }
  return 0;
}

// The cells of codes 32..127: bands of rows ended by a key-coloured texel in column 0, cells along
// a band's first row ended by key-coloured texels.
void scan_glyphs(const locked_level& t, float (&glyphs)[128][4]) {
  const uint32_t w = t.width, h = t.height;
  const uint32_t key = texel(t, w - 1, h - 1);
  uint32_t k = 32, b = 0;
  while (b < h && k <= 127) {
    uint32_t e = b;
    while (e < h && texel(t, 0, e) != key) ++e;
    if (e >= h) break;
    uint32_t x = 0;
    while (x < w && k <= 127) {
      glyphs[k][0] = static_cast<float>(x);
      glyphs[k][1] = static_cast<float>(b);
      while (x < w && texel(t, x, b) != key) ++x;
      glyphs[k][2] = static_cast<float>(x);
      glyphs[k][3] = static_cast<float>(e);
      while (x < w && texel(t, x, b) == key) ++x;
      ++k;
    }
    b = e + 1;
  }
}

// Level 0 of a locked texture, or no texels when the lock holds fewer than its size needs.
locked_level level_of(const gfxTexture& t) {
  locked_level l{static_cast<const uint8_t*>(t.texels), t.texel_depth, t.width, t.height};
  if (t.texture != nullptr) {
    l.width = t.texture->width, l.height = t.texture->height;
    const size_t bytes = static_cast<size_t>(l.width) * l.height * (l.depth == 32 ? 4 : l.depth == 16 ? 2 : 0);
    if (t.texture->level0.size() < bytes) l.texels = nullptr;
  }
  return l;
}

}  // namespace

const gfxFont& gfx_font(int slot) { return fonts[slot & 7]; }

void gfx_clear_fonts() {
  for (gfxFont& f : fonts) f = gfxFont{};
  current_font = 0;
  gfxInitQuad(&string_quad);
  text_scale[0] = text_scale[1] = 1.0f;
}

void gfx_load_builtin_font() {
  gfxFileBuf image;
  image.data = const_cast<uint8_t*>(font8x12_image());
  image.size = font8x12_image_size;
  const gfxNameKey name = gfxNameKey::make("font8x12");
  gfx_set_builtin_font_texture(gfx_load_texture_from_mem(name, 0, &image));
  gfx_load_font(name, 0);
  // Slot 0 is the current slot from the start: strings drawn before any gfxSetFont use its glyphs.
  gfx_set_font(0);
}

int gfx_forget_font_texture(const gfxTexture* t) {
  int slots = 0;
  for (gfxFont& f : fonts)
    if (f.loaded && f.texture == t) f = gfxFont{}, ++slots;
  if (string_quad.texture == t) gfxSetQuadTex(&string_quad, nullptr);
  return slots;
}

void gfx_list_add_quad(const gfxQuad& quad) { queue(quad); }

void gfx_list_add_shaded_quad(const float positions[4][2], const float colors[4][4], float depth) {
  gfxQuad q;
  gfxInitQuad(&q);
  for (int i = 0; i < 4; ++i) {
    gfxSetQuadVPos(&q, i, positions[i][0], positions[i][1]);
    const float* c = colors[i];
    gfxSetQuadVColor(&q, i, channel(c[3]) << 24 | channel(c[0]) << 16 | channel(c[1]) << 8 | channel(c[2]));
  }
  gfxSetQuadUV(&q, 0, 0, 1, 1);
  gfxSetQuadZ(&q, depth);
  queue(q);
}

void gfx_load_font(const gfxNameKey& name, int slot) {
  if (slot < 0 || slot >= gfx_font_slot_count) return;
  // A slot holds one reference of its texture, however it was found, so releasing the slot never
  // takes away a reference that someone else holds.
  bool counted = false;
  gfxTexture* t = gfx_get_texture(name);
  if (t != nullptr) {
    counted = gfx_add_ref_texture(t);
  } else {
    t = gfx_load_texture(name);
    counted = t != nullptr;
  }
  if (t != nullptr && !t->locked) gfx_lock_texture(t);
  // A texture whose texels cannot be read (a buffer record) has no cells to find.
  const locked_level level = t != nullptr ? level_of(*t) : locked_level{};
  if (t == nullptr || level.texels == nullptr || level.width == 0 || level.height == 0) {
    gfxPrintf("GFX ERROR: gfxLoadFont(): Failed to load texture %s !\n", name.text().s);
    if (counted) gfx_release_texture(t);
    return;
  }
  gfxFont& f = fonts[slot];
  if (f.loaded) gfx_release_font(slot);
  f = gfxFont{};
  f.texture = t;
  scan_glyphs(level, f.glyphs);
  // Cells are kept in the record's texels, which sizes and texture coordinates are reckoned in,
  // also when the fitting cut level 0 below the file's size.
  if (level.width != t->width || level.height != t->height) {
    const float sx = static_cast<float>(t->width) / static_cast<float>(level.width);
    const float sy = static_cast<float>(t->height) / static_cast<float>(level.height);
    for (auto& g : f.glyphs) g[0] *= sx, g[1] *= sy, g[2] *= sx, g[3] *= sy;
  }
  gfx_unlock_texture(t);
  f.loaded = 1;
  f.name = name;
}

void gfx_release_font(int slot) {
  if (slot < 0 || slot >= gfx_font_slot_count || !fonts[slot].loaded) return;
  gfxTexture* t = fonts[slot].texture;
  fonts[slot].loaded = 0;
  gfx_release_texture(t);
}

int gfx_find_font(const gfxNameKey& name) {
  for (int i = 0; i < gfx_font_slot_count; ++i)
    if (fonts[i].name == name) return i;
  return 0;
}

void gfx_set_font(int slot) {
  // Slots above 7 are no slots: the current one stays.
  if (slot < 0 || slot >= gfx_font_slot_count) return;
  current_font = slot;
  gfxSetQuadTex(&string_quad, fonts[slot].loaded ? fonts[slot].texture : nullptr);
}

void gfx_set_font_color(uint32_t color) { gfxSetQuadColor(&string_quad, color); }
void gfx_set_font_z(float depth) { gfxSetQuadZ(&string_quad, depth); }
void gfx_set_font_scale(float sx, float sy) { text_scale[0] = sx, text_scale[1] = sy; }

void gfx_list_add_string(float x, float y, const char* text) {
  const gfxFont& f = fonts[current_font];
  if (!f.loaded || text == nullptr) return;
  const float sx = text_scale[0], sy = text_scale[1];
  // The line is as high as the small letter a (code 97).
  const float line_height = (f.glyphs[97][3] - f.glyphs[97][1]) * sy;
  const gfxTexture* t = string_quad.texture;
  const float tw = t != nullptr && t->width != 0 ? static_cast<float>(t->width) : 1.0f;
  const float th = t != nullptr && t->height != 0 ? static_cast<float>(t->height) : 1.0f;
  static const float empty[4] = {};
  float px = x, py = y;
  for (const char* p = text; *p != '\0'; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    if (c == ' ') {
      px += (f.glyphs[32][2] - f.glyphs[32][0]) * sx + 1.0f;
      continue;
    }
    if (c == '\n') {
      py += line_height;
      px = x;
      continue;
    }
    const float* g = c < 128 ? f.glyphs[c] : empty;
    const float w = (g[2] - g[0]) * sx, h = (g[3] - g[1]) * sy;
    gfxQuad q = string_quad;
    gfxSetQuadRect(&q, px - 0.5f, py - 0.5f, px + w - 0.5f, py + h - 0.5f);
    gfxSetQuadUV(&q, g[0] / tw, g[1] / th, g[2] / tw, g[3] / th);
    queue(q);
    px += w + 1.0f;
  }
}

}  // namespace zv
