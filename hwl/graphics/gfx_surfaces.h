#pragma once
// gfx_surfaces: the renderer's surface helpers (the movie player's staging image and copies onto the
// back buffer), the screenshot writer with its 24-bit BMP output, and the view-and-projection step
// before each scene. Main thread only.

#include <cstdint>

#include "hwl/graphics/gfx_api.h"

namespace zv {

// Export-table entries.
gfxSurface* gfx_get_back_buffer_surface();
gfxSurface* gfx_make_staging(uint32_t width, uint32_t height, uint32_t format);
void gfx_release_staging(gfxSurface* surface);
void gfx_copy(gfxSurface* source, gfxSurface* destination);
void* gfx_lock(gfxSurface* surface, int* pitch);
void gfx_unlock(gfxSurface* surface);
void gfx_release(gfxSurface* surface);
void gfx_take_screenshot();

// An image surface of that size and format (rows top first).
gfxSurface* gfx_make_image_surface(uint32_t width, uint32_t height, uint32_t format);
// Writes a surface as a 24-bit bottom-up BMP (14 + 40 header bytes, rows padded to 4 bytes); nothing
// for a format code above 30, headers only when the pixels cannot be read; what lies beyond the
// surface's own size is black.
void gfx_save_surface_bmp(const char* file_name, gfxSurface* surface, uint32_t width, uint32_t height);
// One texel of a format as the BMP's blue, green, red (16-bit fields widened by a left shift).
void bmp_pixel(uint32_t format, const uint8_t* texel, uint8_t bgr[3]);
// Render hook [8] when set (the scene's view and projection).
void gfx_update_clip_rect();
void set_clip_rect_hook(void (*view_transforms)());

}  // namespace zv
