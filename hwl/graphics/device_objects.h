#pragma once
// device_objects: the renderer's own texture and surface objects behind gfxTexture and gfxSurface.
// A texture keeps level 0's texels in its format (what a lock reads) and the device's name for it;
// a surface is the back buffer, a texture's level 0, or an image in memory (screenshots, the movie
// player's staging image).

#include <cstdint>

#include "core/base/memory.h"
#include "hwl/graphics/gfx_api.h"
#include "hwl/graphics/gfx_vertex.h"

namespace zv {

struct gfxDeviceTexture {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t format = 0;  // a device format code
  uint32_t levels = 0;
  node_vector<uint8_t> level0;  // level 0's texels, rows top first, tightly packed
  bool render_target = false;
  uint32_t name = 0;         // the device's texture
  uint32_t framebuffer = 0;  // render targets: the device's framebuffer on it
  uint32_t depth = 0;        // render targets: their own depth buffer, of their size
};

struct gfxDeviceSurface {
  enum kind_t { back_buffer, texture_level, image };
  gfxDeviceSurface() = default;
  explicit gfxDeviceSurface(kind_t k, gfxDeviceTexture* t = nullptr) : kind(k), texture(t) {}

  kind_t kind = image;
  gfxDeviceTexture* texture = nullptr;  // texture_level
  node_vector<uint8_t> pixels;          // image: rows top first, `pitch` bytes apart
  uint32_t pitch = 0;
  bool locked = false;
};

// A static vertex buffer of mesh vertices. The vertices stay here as the device's managed copy
// (what a read-back lock returns); the device's own buffer is made from them.
struct gfxDeviceVertexBuffer {
  node_vector<gfxVertex> vertices;
  uint32_t name = 0;   // the device's buffer
  uint32_t array = 0;  // the device's vertex layout over it
};

// Bytes per texel of a format (4, 3 or 2; 0 for formats the renderer does not hold).
inline uint32_t format_bytes(uint32_t format) {
  switch (format) {
    case 21: case 22: return 4;
    case 20: return 3;
    case 23: case 24: case 25: case 26: return 2;
    default: return 0;
  }
}

}  // namespace zv
