#include "hwl/graphics/vertex_kernels.h"

#include <array>
#include <cmath>
#include <cstring>
#include <utility>

#include "hwl/graphics/d3d_adapter.h"
#include "hwl/graphics/mesh_instance.h"
#include "hwl/graphics/render_list.h"

namespace zv {
namespace {

using env_fn = void (*)(const gfxVertex&, const gfxMeshInstance&, float*);
using color_fn = void (*)(gfxVertex&, const gfxVertex&, const gfxMeshInstance&);

struct function_slots {
  env_fn env_unskinned = gfxEnvCoordsCopy;
  env_fn env_skinned = gfxEnvCoordsCopy;
  color_fn lights = gfxLightVertex;
  color_fn lights_tinted = gfxLightVertexTinted;
  color_fn constant = gfxConstLightVertex;
  color_fn constant_tinted = gfxConstLightVertexTinted;
};
function_slots slots;

// A channel value rounded to nearest (ties to even) and held to 0..255; not a number gives 0.
inline uint32_t to_channel(float v) {
  const float r = std::nearbyint(v);
  if (!(r > 0.0f)) return 0;
  return r >= 255.0f ? 255u : static_cast<uint32_t>(r);
}
// A channel plus an integral term, held to 0..255.
inline uint32_t add_channel(float v) {
  if (!(v > 0.0f)) return 0;
  return v >= 255.0f ? 255u : static_cast<uint32_t>(v);
}

inline float channel_of(uint32_t color, int shift) { return static_cast<float>((color >> shift) & 0xFFu); }

// Colour byte shifts of the vertex's ARGB word.
constexpr int red = 16, green = 8, blue = 0, alpha = 24;

inline uint32_t pack(uint32_t r, uint32_t g, uint32_t b, uint32_t a) { return a << 24 | r << 16 | g << 8 | b; }

// The sum over the instance's lights of max(0, L.n) times the light's colour, times 256, rounded.
inline void light_terms(const gfxVertex& v, const gfxMeshInstance& in, float term[3]) {
  float s[3] = {0, 0, 0};
  for (uint32_t i = 0; i < in.light_count && i < 8; ++i) {
    const gfxInstanceLight& l = in.lights[i];
    const float d = l.direction[0] * v.normal[0] + l.direction[1] * v.normal[1] + l.direction[2] * v.normal[2];
    if (d > 0.0f)
      for (int c = 0; c < 3; ++c) s[c] += d * l.color[c];
  }
  for (int c = 0; c < 3; ++c) term[c] = std::nearbyint(s[c] * 256.0f);
}

inline float tinted(uint32_t color, int shift, float factor) {
  return static_cast<float>(to_channel(channel_of(color, shift) * factor));
}

// The approximate length the environment mapping divides by: the largest magnitude plus a quarter
// of the y and z magnitudes, whichever is the largest.
inline float env_scale(float x, float y, float z) {
  const float ax = std::fabs(x), ay = std::fabs(y), az = std::fabs(z);
  const float d = std::fmax(ax, std::fmax(ay, az)) + 0.25f * (ay + az);
  return d > 0.0f ? 1.0f / d : 0.0f;
}

template <uint32_t F>
void kernel(const gfxVertex* src, gfxVertex* out, const gfxMeshInstance* in, uint32_t count) {
  std::memcpy(static_cast<void*>(out), src, static_cast<size_t>(count) * sizeof(gfxVertex));
  if constexpr ((F & 0x7F) == 0) return;
  const gfxVertexParams& p = gfx_vertex_params();
  const float du = p.scroll[0], dv = p.scroll[1];
  const float su = p.layer2_scale[0], sv = p.layer2_scale[1];
  const float tr = p.tint[0], tg = p.tint[1], tb = p.tint[2], ta = p.tint[3];
  // A layer without a set of its own (a stage program that leaves it out) gets nothing.
  const int s1 = p.layer_set[1], s2 = p.layer_set[2], s3 = p.layer_set[3];
  const bool w1 = s1 >= 0 && s1 < 4, w2 = s2 >= 0 && s2 < 4, w3 = s3 >= 0 && s3 < 4;
  const env_fn env = (F & GFX_VP_SKINNED) ? slots.env_skinned : slots.env_unskinned;
  color_fn colour = nullptr;
  if constexpr ((F & GFX_VP_LIGHTS) != 0) colour = (F & GFX_VP_TINT) ? slots.lights_tinted : slots.lights;
  if constexpr ((F & GFX_VP_CONST_LIGHT) != 0) colour = (F & GFX_VP_TINT) ? slots.constant_tinted : slots.constant;
  for (uint32_t i = 0; i < count; ++i) {
    gfxVertex& o = out[i];
    const gfxVertex& s = src[i];
    if constexpr ((F & GFX_VP_UV_SCROLL) != 0) o.uv[0][0] += du, o.uv[0][1] += dv;
    if constexpr ((F & GFX_VP_LAYER1_UV) != 0)
      if (w1) o.uv[s1][0] = s.uv[1][0], o.uv[s1][1] = s.uv[1][1];
    if constexpr ((F & GFX_VP_LAYER2_UV) != 0)
      if (w2) o.uv[s2][0] = s.uv[2][0] * su, o.uv[s2][1] = s.uv[2][1] * sv;
    if constexpr ((F & GFX_VP_ENV_UV) != 0)
      if (w3) env(s, *in, o.uv[s3]);
    if constexpr ((F & (GFX_VP_LIGHTS | GFX_VP_CONST_LIGHT)) != 0) {
      colour(o, s, *in);
    } else if constexpr ((F & GFX_VP_TINT) != 0) {
      const uint32_t c = s.diffuse;
      o.diffuse = pack(to_channel(channel_of(c, red) * tr), to_channel(channel_of(c, green) * tg),
                       to_channel(channel_of(c, blue) * tb), to_channel(channel_of(c, alpha) * ta));
    }
  }
}

template <size_t... I>
constexpr std::array<gfxVertexKernel, 256> make_table(std::index_sequence<I...>) {
  return {((I & 0x60) == 0x60 ? nullptr : &kernel<static_cast<uint32_t>(I)>)...};
}

}  // namespace

const std::array<gfxVertexKernel, 256> gfxVertexKernelTable = make_table(std::make_index_sequence<256>{});

void gfxEnvCoordsLocal(const gfxVertex& v, const gfxMeshInstance& in, float uv[2]) {
  const float dx = in.eye[0] - v.position[0], dy = in.eye[1] - v.position[1], dz = in.eye[2] - v.position[2];
  const float k = env_scale(dx, dy, dz);
  const float vx = dx * k, vy = dy * k, vz = dz * k;
  const float* n = v.normal;
  const float two_vn = 2.0f * (vx * n[0] + vy * n[1] + vz * n[2]);
  const float rx = two_vn * n[0] - vx, ry = two_vn * n[1] - vy, rz = two_vn * n[2] - vz;
  const float* m = in.local_to_world.m;
  const float wx = rx * m[0] + ry * m[4] + rz * m[8];
  const float wy = rx * m[1] + ry * m[5] + rz * m[9];
  const float wz = rx * m[2] + ry * m[6] + rz * m[10];
  const float k2 = env_scale(wx, wy, wz);
  uv[0] = 0.5f + 0.5f * wx * k2;
  uv[1] = 1.0f - (0.5f + 0.5f * wy * k2);
}

void gfxEnvCoordsWorld(const gfxVertex& v, const gfxMeshInstance&, float uv[2]) {
  const gfxScene* scene = gfx_current_scene();
  const float* cam = scene != nullptr ? &scene->camera_to_world.m[12] : nullptr;
  const float dx = (cam ? cam[0] : 0.0f) - v.position[0], dy = (cam ? cam[1] : 0.0f) - v.position[1],
              dz = (cam ? cam[2] : 0.0f) - v.position[2];
  const float k = env_scale(dx, dy, dz);
  const float vx = dx * k, vy = dy * k, vz = dz * k;
  const float* n = v.normal;
  const float two_vn = 2.0f * (vx * n[0] + vy * n[1] + vz * n[2]);
  const float rx = two_vn * n[0] - vx, ry = two_vn * n[1] - vy;
  uv[0] = 0.5f + 0.5f * rx;
  uv[1] = 1.0f - (0.5f + 0.5f * ry);
}

void gfxEnvCoordsCopy(const gfxVertex& v, const gfxMeshInstance&, float uv[2]) {
  uv[0] = v.uv[2][0];
  uv[1] = v.uv[2][1];
}

void gfxLightVertex(gfxVertex& out, const gfxVertex& v, const gfxMeshInstance& in) {
  float t[3];
  light_terms(v, in, t);
  const uint32_t c = v.diffuse;
  out.diffuse = pack(add_channel(channel_of(c, red) + t[0]), add_channel(channel_of(c, green) + t[1]),
                     add_channel(channel_of(c, blue) + t[2]), (out.diffuse >> 24) & 0xFFu);
}

void gfxLightVertexTinted(gfxVertex& out, const gfxVertex& v, const gfxMeshInstance& in) {
  float t[3];
  light_terms(v, in, t);
  const gfxVertexParams& p = gfx_vertex_params();
  const uint32_t c = v.diffuse;
  out.diffuse = pack(add_channel(tinted(c, red, p.tint[0]) + t[0]), add_channel(tinted(c, green, p.tint[1]) + t[1]),
                     add_channel(tinted(c, blue, p.tint[2]) + t[2]), to_channel(channel_of(c, alpha) * p.tint[3]));
}

void gfxConstLightVertex(gfxVertex& out, const gfxVertex& v, const gfxMeshInstance& in) {
  const uint32_t c = v.diffuse;
  const int32_t* k = in.constant_color;
  out.diffuse = pack(add_channel(channel_of(c, red) + static_cast<float>(k[0])),
                     add_channel(channel_of(c, green) + static_cast<float>(k[1])),
                     add_channel(channel_of(c, blue) + static_cast<float>(k[2])), (out.diffuse >> 24) & 0xFFu);
}

void gfxConstLightVertexTinted(gfxVertex& out, const gfxVertex& v, const gfxMeshInstance& in) {
  const gfxVertexParams& p = gfx_vertex_params();
  const uint32_t c = v.diffuse;
  const int32_t* k = in.constant_color;
  out.diffuse = pack(add_channel(tinted(c, red, p.tint[0]) + static_cast<float>(k[0])),
                     add_channel(tinted(c, green, p.tint[1]) + static_cast<float>(k[1])),
                     add_channel(tinted(c, blue, p.tint[2]) + static_cast<float>(k[2])),
                     to_channel(channel_of(c, alpha) * p.tint[3]));
}

void gfxTintVertex(gfxVertex& out, const gfxVertex& v, const gfxMeshInstance&) {
  const gfxVertexParams& p = gfx_vertex_params();
  const uint32_t c = v.diffuse;
  out.diffuse = pack(to_channel(channel_of(c, red) * p.tint[0]), to_channel(channel_of(c, green) * p.tint[1]),
                     to_channel(channel_of(c, blue) * p.tint[2]), to_channel(channel_of(c, alpha) * p.tint[3]));
  out.specular = 0x00FFFFFFu | (out.diffuse & 0xFF000000u);
}

void gfxRefreshSpecularAlpha(gfxVertex& out, const gfxVertex&, const gfxMeshInstance&) {
  out.specular = 0x00FFFFFFu | (out.diffuse & 0xFF000000u);
}

void gfx_run_vertex_kernel(uint32_t flags, bool has_bones, bool constant_lighting, uint32_t count,
                           const gfxVertex* source, gfxVertex* out, const gfxMeshInstance* instance) {
  uint32_t index = flags & 0xFFu;
  if (has_bones) index |= GFX_VP_SKINNED;
  if (constant_lighting) index = (index & ~GFX_VP_LIGHTS) | GFX_VP_CONST_LIGHT;
  const gfxVertexKernel k = gfxVertexKernelTable[index];
  if (k != nullptr) k(source, out, instance, count);
  else std::memcpy(static_cast<void*>(out), source, static_cast<size_t>(count) * sizeof(gfxVertex));
}

void gfx_select_vertex_funcs() {
  const d3d_adapter* a = adapters().current;
  const uint32_t detail = a != nullptr ? a->detail_flags : 0;
  if (detail & detail_env_maps) {
    slots.env_unskinned = gfxEnvCoordsLocal;
    slots.env_skinned = gfxEnvCoordsWorld;
  } else {
    slots.env_unskinned = slots.env_skinned = gfxEnvCoordsCopy;
  }
  if (detail & detail_d3d_lighting) {
    slots.lights_tinted = slots.constant_tinted = gfxTintVertex;
    slots.lights = slots.constant = gfxRefreshSpecularAlpha;
  } else {
    slots.lights = gfxLightVertex;
    slots.lights_tinted = gfxLightVertexTinted;
    slots.constant = gfxConstLightVertex;
    slots.constant_tinted = gfxConstLightVertexTinted;
  }
}

}  // namespace zv
