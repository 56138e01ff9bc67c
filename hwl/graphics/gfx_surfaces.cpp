/*
 * Gives out surfaces that either stand for the back buffer or own an image in main memory, and
 * moves pixels between them. Only image surfaces can be locked; back buffer pixels are reached by
 * copying, which goes through the device backend and a temporary buffer of four bytes per pixel.
 * One staging image is remembered at file scope and replaced at each new request. A screenshot
 * chains these pieces: back buffer handle, image of the same size, copy, then a BMP written row by
 * row from the locked image.
 */
#include "hwl/graphics/gfx_surfaces.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/base/memory.h"
#include "core/files/host_path.h"
#include "hwl/graphics/d3d_adapter.h"
#include "hwl/graphics/device_backend.h"
#include "hwl/graphics/device_objects.h"
#include "hwl/graphics/gfx_core.h"
#include "hwl/graphics/gfx_state.h"
#include "hwl/graphics/pixel_formats.h"

namespace zv {
namespace {

// The one staging image, owned here, or null when there is none. Making a new one frees the old,
// so pointers to the old surface or its pixels must not be kept.
gfxSurface* staging = nullptr;
// While this is null, gfx_update_clip_rect does nothing.
void (*clip_hook)() = nullptr;

// Smallest power of two not below v: 640 gives 1024, 512 stays 512, and 0 gives 1.
uint32_t next_power_of_two(uint32_t v) {
  uint32_t p = 1;
  while (p < v) p <<= 1;
  return p;
}

// Answers 0 while no adapter is selected.
uint32_t back_buffer_format() {
  d3d_adapter* a = adapters().current;
  return a != nullptr ? a->present.back_buffer_format : 0;
}

// Writes the low byte first whatever the host's byte order, as BMP headers require. Through put32,
// 54 becomes the bytes 54, 0, 0, 0.
void put16(uint8_t* p, uint32_t v) { p[0] = v & 0xFF, p[1] = (v >> 8) & 0xFF; }
void put32(uint8_t* p, uint32_t v) { put16(p, v & 0xFFFF), put16(p + 2, v >> 16); }

// Frees the device part first, since its pointer is held in the surface. It does not clear
// staging, so a caller that passes the staging surface must do that itself.
void free_surface(gfxSurface* s) {
  if (s == nullptr) return;
  delete s->device;
  delete s;
}

bool is_back_buffer(const gfxSurface* s) {
  return s != nullptr && s->device != nullptr && s->device->kind == gfxDeviceSurface::back_buffer;
}

}  // namespace

void set_clip_rect_hook(void (*view_transforms)()) { clip_hook = view_transforms; }
void gfx_update_clip_rect() {
  if (clip_hook != nullptr) clip_hook();
}

// Each call allocates a new handle that holds no pixels, only the size and format at that moment.
// The caller has to release it; doing so does not touch the back buffer itself.
gfxSurface* gfx_get_back_buffer_surface() {
  auto* s = new gfxSurface{static_cast<uint32_t>(gfx().screen_width), static_cast<uint32_t>(gfx().screen_height),
                           back_buffer_format(), new gfxDeviceSurface{gfxDeviceSurface::back_buffer}};
  return s;
}

// Rows are packed without padding, so the pitch is exactly width times bytes per texel. The pixels
// start as zero, and the caller owns the result.
gfxSurface* gfx_make_image_surface(uint32_t w, uint32_t h, uint32_t format) {
  auto* d = new gfxDeviceSurface{gfxDeviceSurface::image};
  d->pitch = w * format_bytes(format);
  d->pixels.assign(static_cast<size_t>(d->pitch) * h, 0);
  return new gfxSurface{w, h, format, d};
}

// The surface reports the rounded size, not the requested one: a request for 640 by 480 yields
// 1024 by 512. Callers have to keep their own picture size if they need it.
gfxSurface* gfx_make_staging(uint32_t w, uint32_t h, uint32_t format) {
  gfx_release_staging(nullptr);
  staging = gfx_make_image_surface(next_power_of_two(w), next_power_of_two(h), format);
  return staging;
}

// Frees the staging surface in every case, and also the one passed in when that is a different
// surface. The comparison keeps the staging surface from being freed twice, and clearing the
// pointer makes a repeated call with null harmless.
void gfx_release_staging(gfxSurface* surface) {
  if (surface != nullptr && surface != staging) free_surface(surface);
  free_surface(staging);
  staging = nullptr;
}

// The staging surface is skipped because it stays owned here until gfx_release_staging or the next
// gfx_make_staging. Null does nothing.
void gfx_release(gfxSurface* surface) {
  if (surface != staging) free_surface(surface);
}

// Answers null for anything but an image surface, and then leaves pitch unwritten. The pointer
// leads into the surface's own storage and ends with the surface. The locked flag is not a
// counter, so one unlock clears it after any number of locks.
void* gfx_lock(gfxSurface* s, int* pitch) {
  if (s == nullptr || s->device == nullptr || s->device->kind != gfxDeviceSurface::image) return nullptr;
  s->device->locked = true;
  if (pitch) *pitch = static_cast<int>(s->device->pitch);
  return s->device->pixels.data();
}

void gfx_unlock(gfxSurface* s) {
  if (s != nullptr && s->device != nullptr) s->device->locked = false;
}

// Copies the top-left area common to both surfaces, without scaling. Four cases: image to back
// buffer, back buffer to image, image to image of the same format, and any other pair, which is
// left uncopied.
void gfx_copy(gfxSurface* src, gfxSurface* dst) {
  if (src == nullptr || dst == nullptr || src->device == nullptr || dst->device == nullptr) return;
  device_backend* dev = get_device_backend();
  const uint32_t w = dst->width < src->width ? dst->width : src->width;
  const uint32_t h = dst->height < src->height ? dst->height : src->height;
  if (is_back_buffer(dst) && src->device->kind == gfxDeviceSurface::image) {
    // The source's top-left area of the back buffer's size, through 8-bit channels.
    node_vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4);
    const uint32_t bytes = format_bytes(src->format);
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x)
        decode_texel(src->format, &src->device->pixels[y * src->device->pitch + x * bytes], &rgba[(y * w + x) * 4]);
    // Without a device the converted pixels are simply dropped.
    if (dev != nullptr) dev->write_back_buffer(rgba.data(), w, h);
  } else if (is_back_buffer(src) && dst->device->kind == gfxDeviceSurface::image) {
    node_vector<uint8_t> rgba;
    uint32_t bw = 0, bh = 0;
    // The device reports its own size in bw and bh. If the read fails, the destination keeps its
    // old content.
    if (dev == nullptr || !dev->read_back_buffer(rgba, bw, bh)) return;
    const uint32_t bytes = format_bytes(dst->format);
    // Bounded by the size actually read as well as by both surfaces. Source rows are bw texels
    // apart, not w, because the buffer holds the whole back buffer.
    for (uint32_t y = 0; y < h && y < bh; ++y)
      for (uint32_t x = 0; x < w && x < bw; ++x)
        encode_texel(dst->format, &rgba[(y * bw + x) * 4], &dst->device->pixels[y * dst->device->pitch + x * bytes]);
  } else if (src->device->kind == gfxDeviceSurface::image && dst->device->kind == gfxDeviceSurface::image &&
             src->format == dst->format) {
    const uint32_t row = w * format_bytes(src->format);
    // Copied row by row because the two pitches may differ even though the formats match.
    for (uint32_t y = 0; y < h; ++y)
      std::memcpy(&dst->device->pixels[y * dst->device->pitch], &src->device->pixels[y * src->device->pitch], row);
  }
}

// Takes the texel apart with a width and shift per channel. Format codes not listed in the switch
// give black.
void bmp_pixel(uint32_t format, const uint8_t* p, uint8_t bgr[3]) {
  struct layout {
    int bits, rw, rs, gw, gs, bw, bs;
  };
  layout l{0, 0, 0, 0, 0, 0, 0};
  switch (format) {
    case 20: l = {24, 8, 16, 8, 8, 8, 0}; break;
    case 21:
    case 22: l = {32, 8, 16, 8, 8, 8, 0}; break;
    case 23: l = {16, 5, 11, 6, 5, 5, 0}; break;
    case 24:
    case 25: l = {16, 5, 10, 5, 5, 5, 0}; break;
    case 26: l = {16, 4, 8, 4, 4, 4, 0}; break;
    default: bgr[0] = bgr[1] = bgr[2] = 0; return;
  }
  // These three bytes are already in blue, green, red order, and reading a fourth would run past
  // the texel.
  if (l.bits == 24) {
    bgr[0] = p[0], bgr[1] = p[1], bgr[2] = p[2];
    return;
  }
  const uint32_t v = l.bits == 32 ? (static_cast<uint32_t>(p[0]) | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24)
                                  : static_cast<uint32_t>(p[0] | p[1] << 8);
  // The left shift leaves the low bits zero, so full 16-bit channels stay just under 255: a 5-bit
  // 31 becomes 248 and a 6-bit 63 becomes 252.
  auto field = [&](int width, int shift) {
    const uint32_t f = (v >> shift) & ((1u << width) - 1);
    return static_cast<uint8_t>(l.bits == 16 ? f << (8 - width) : f);
  };
  bgr[0] = field(l.bw, l.bs), bgr[1] = field(l.gw, l.gs), bgr[2] = field(l.rw, l.rs);
}

void gfx_save_surface_bmp(const char* file_name, gfxSurface* s, uint32_t width, uint32_t height) {
  if (s == nullptr || s->format > 30) return;
  // Three bytes per pixel, rounded up to a multiple of 4: width 5 needs 15 bytes and gets 16.
  const uint32_t row = (width * 3 + 3) & ~3u;
  std::FILE* f = std::fopen(host_path(file_name).c_str(), "w+b");
  if (f == nullptr) return;
  forget_host_folder_of(host_path(file_name).c_str());
  // Bytes not set below stay zero, which among others marks the picture as uncompressed.
  uint8_t header[54] = {'B', 'M'};
  put32(header + 2, row * height + 54);
  put32(header + 10, 54);
  put32(header + 14, 40);
  put32(header + 18, width);
  // A positive height tells readers that the bottom row comes first, which the row loop below has
  // to match.
  put32(header + 22, height);
  put16(header + 26, 1);
  put16(header + 28, 24);
  put32(header + 34, row * height);
  std::fwrite(header, 1, sizeof header, f);
  int pitch = 0;
  const auto* pixels = static_cast<const uint8_t*>(gfx_lock(s, &pitch));
  if (pixels != nullptr) {
    const uint32_t bytes = format_bytes(s->format);
    node_vector<uint8_t> line(row, 0);
    // A size larger than the surface reads only the surface; the rest of the picture stays black.
    const uint32_t w = std::min(width, s->width), h = std::min(height, s->height);
    // Counts down with the test before the decrement, so the unsigned y covers height - 1 to 0 and
    // a height of 0 writes no rows.
    for (uint32_t y = height; y-- > 0;) {
      std::fill(line.begin(), line.end(), uint8_t{0});
      if (y < h)
        for (uint32_t x = 0; x < w; ++x)
          bmp_pixel(s->format, pixels + y * static_cast<size_t>(pitch) + x * bytes, &line[x * 3]);
      std::fwrite(line.data(), 1, row, f);
    }
    gfx_unlock(s);
  }
  std::fclose(f);
}

// Takes the first unused number, starting at 0, so existing shots are kept. The number is padded
// to four digits but may grow longer, for which the name buffer has room.
void gfx_take_screenshot() {
  char name[32];
  unsigned number = 0;
  for (;; ++number) {
    std::snprintf(name, sizeof name, "Shot%04u.bmp", number);
    if (!gfx_file_exists(name)) break;
  }
  gfxSurface* back = gfx_get_back_buffer_surface();
  // The back buffer handle cannot be locked, so its pixels are first copied into an image surface
  // that the BMP writer can read. If that copy fails, the image is still all zero.
  gfxSurface* image = gfx_make_image_surface(back->width, back->height, back->format);
  gfx_copy(back, image);
  gfx_save_surface_bmp(name, image, back->width, back->height);
  // Both surfaces belong to this function and neither is the staging surface, so they are freed
  // directly.
  free_surface(image);
  free_surface(back);
}

}  // namespace zv
