#pragma once
// textures: the texture bank. Textures are loaded by name, shared with a reference count per name and
// released when the last user lets go.
//
// Rules of the room:
// - A name is the texture prefix, the key's text and ".tga"; when that file cannot be read, the same
//   with ".ifl" (an image file list: frames named by other textures, which may themselves be lists,
//   but a list inside a list is refused). A texture from a file passes through the texture fitting
//   (the card's limits and the display settings) before it reaches the device.
// - Loaded texels get the file's own format: A8R8G8B8 for 32-bit TGAs, X8R8G8B8 for 24-bit (and
//   colour-mapped or grey ones), A1R5G5B5 or X1R5G5B5 for 16-bit by the file's alpha bit; always a
//   full mip chain (triangle filter for level 0, box filter below).
// - The two buffer records "gfxbackbuf" and "gfxfrontbuf", the built-in font's texture and the
//   shared shadow texture "hwlshadow" are kept when a level's textures are released.
// - Loads and releases are balanced by the callers; gfxShutdown drops everything. A texture that is
//   freed leaves nothing naming it: no device stage, no font slot or string quad, no quad queued in
//   the frame's render list (it draws untextured) and no scene drawing into it.
// - A release of everything (a level's unload, the front end's exit) takes every texture but the kept
//   ones out of the bank whatever its count. One that a holder outside the renderer still has a
//   reference to (a font held across the unload, a material's copy) is emptied instead of freed: no
//   device texture, no frames, it draws untextured, and its record stays until the last of those
//   references is given back (gfxReleaseTexture answers -1, not in the bank; gfxAddRefTexture counts
//   the reference and answers false), so no holder is left pointing at freed memory or at a record a
//   later load made. The shutdown frees what is still emptied.
// - Main thread only.

#include <cstdint>

#include "hwl/graphics/gfx_api.h"

namespace zv {

class gfx_bank;
struct gfxDeviceTexture;

// Entries of the export table.
gfxTexture* gfx_load_texture(const gfxNameKey& name);
gfxTexture* gfx_load_texture_from_mem(const gfxNameKey& name, int kind, gfxFileBuf* image);
int gfx_release_texture(gfxTexture* texture);
bool gfx_add_ref_texture(gfxTexture* texture);
gfxTexture* gfx_get_texture(const gfxNameKey& name);
void gfx_release_all_textures();
bool gfx_lock_texture(gfxTexture* texture);
bool gfx_unlock_texture(gfxTexture* texture);
gfxTexture* gfx_create_render_texture(int width, int height);
gfxTexture* gfx_back_buffer_texture();
gfxTexture* gfx_front_buffer_texture();
void gfx_set_texture_path(const char* path);
void gfx_set_data_root(const char* path);
const char* gfx_texture_prefix();

// Frees a texture whatever its count (its entry already removed); a list's frames are removed once
// and destroyed at 0.
void gfx_destroy_texture(gfxTexture* texture);

// The texture bank's life (gfxInit, gfxShutdown) and the shutdown's release of everything except the
// buffer records, which go with gfxReleaseBufferTextures.
void gfx_create_texture_bank();
void gfx_destroy_texture_bank();
gfx_bank* gfx_texture_bank();
void gfx_release_textures_for_shutdown();
// The last sweep of the shutdown: whatever is still in the bank (a kept texture whose owner never
// released it) is destroyed, so the bank goes empty.
void gfx_destroy_remaining_textures();
// Records emptied by a release of everything and still held.
int gfx_emptied_texture_count();
// The built-in font's texture, kept by level unloads (null until loaded).
void gfx_set_builtin_font_texture(gfxTexture* texture);
gfxTexture* gfx_builtin_font_texture();

// The two buffer records.
void gfx_create_buffer_textures();
void gfx_release_buffer_textures();

// The texture fitting: the device's texture limits and the display settings applied to a texture
// made from an image file. image holds level 0 (8-bit R, G, B, A) in the file's format `format`; the
// answer is the format and size of the texture to make (a full mip chain), and whether the image
// must be re-made (resampled or converted) at all. Sets the record's texel depth.
struct fitted_texture {
  uint32_t width, height, format;
  bool remade;
};
fitted_texture gfx_fit_texture(gfxTexture* record, uint32_t width, uint32_t height, uint32_t format);

// The stand-alone TGA reader (8-bit channels; widths 64, 128, 256; heights 2 to 256): converts the
// image in place into 4-byte R, G, B, A texels and answers the new size, the size, the source depth.
// Nothing in the game calls it.
bool gfxReadTga(gfxFileBuf* image, int32_t* out_size, int32_t* out_zero, int32_t* out_width, int32_t* out_height,
                int32_t* out_depth, int32_t* out_zero2);

}  // namespace zv
