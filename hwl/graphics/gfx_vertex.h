#pragma once
// gfx_vertex: the renderer's 64-byte mesh vertex, as the device draws it (vertex format
// position | normal | diffuse | specular | four coordinate sets), and the device's lights and
// material for its own lighting.

#include <cstdint>

#include "hwl/graphics/device_states.h"

namespace zv {

struct gfxVertex {
  float position[3];
  float normal[3];
  uint32_t diffuse;   // bytes blue, green, red, alpha
  uint32_t specular;  // red, green and blue 255 with the diffuse alpha
  float uv[4][2];
};
static_assert(sizeof(gfxVertex) == 64);

inline constexpr uint32_t gfx_mesh_vertex_format = fvf_xyz | fvf_normal | fvf_diffuse | fvf_specular | fvf_tex4;
static_assert(gfx_mesh_vertex_format == 0x4D2);

// A light of the device's own lighting: directional or point, with a range and attenuation
// 1 / (a0 + a1 d + a2 d^2).
struct gfx_device_light {
  enum kind_t : uint32_t { point = 1, directional = 3 };
  kind_t kind = directional;
  float diffuse[4] = {};
  float position[3] = {};
  float direction[3] = {};
  float range = 0.0f;
  float attenuation[3] = {};
};

// The material of the device's lighting (colours as floats, red, green, blue, alpha).
struct gfx_device_material {
  float diffuse[4] = {};
  float ambient[4] = {};
  float specular[4] = {};
  float emissive[4] = {};
  float power = 0.0f;
};

}  // namespace zv
