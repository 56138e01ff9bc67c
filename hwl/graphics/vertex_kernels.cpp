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

// The per-vertex steps are built into every kernel's loop, never called.
#define ZV_VERTEX_STEP [[gnu::always_inline]] inline

// x rounded to the nearest integer, ties to even (std::nearbyint in the default rounding mode),
// without the call into the maths library: below 2^23 adding and taking away 2^23 leaves the
// rounded magnitude; from 2^23 on every float is whole already.
ZV_VERTEX_STEP float round_even(float x) {
  constexpr float two23 = 8388608.0f;
  const float a = std::fabs(x);
  const float r = a < two23 ? (a + two23) - two23 : a;
  return std::copysign(r, x);
}

// std::fmax without the call: the other value when one is not a number.
ZV_VERTEX_STEP float max_of(float a, float b) { return (a > b || b != b) ? a : b; }

// A channel value rounded to nearest (ties to even) and held to 0..255; not a number gives 0.
// Holding first and rounding after gives the same channel, with no branch.
ZV_VERTEX_STEP uint32_t to_channel(float v) {
  constexpr float two23 = 8388608.0f;
  float c = v > 0.0f ? v : 0.0f;
  c = c < 255.0f ? c : 255.0f;
  return static_cast<uint32_t>(static_cast<int32_t>((c + two23) - two23));
}
// A channel plus an integral term, held to 0..255.
ZV_VERTEX_STEP uint32_t add_channel(float v) {
  float c = v > 0.0f ? v : 0.0f;
  c = c < 255.0f ? c : 255.0f;
  return static_cast<uint32_t>(static_cast<int32_t>(c));
}

ZV_VERTEX_STEP float channel_of(uint32_t color, int shift) { return static_cast<float>((color >> shift) & 0xFFu); }

// Colour byte shifts of the vertex's ARGB word.
constexpr int red = 16, green = 8, blue = 0, alpha = 24;

ZV_VERTEX_STEP uint32_t pack(uint32_t r, uint32_t g, uint32_t b, uint32_t a) { return a << 24 | r << 16 | g << 8 | b; }

// The sum over the instance's lights of max(0, L.n) times the light's colour, times 256, rounded.
// A light that does not face the vertex adds zero, which leaves each sum as it was.
ZV_VERTEX_STEP void light_terms(const gfxVertex& v, const gfxMeshInstance& in, float term[3]) {
  float r = 0, g = 0, b = 0;
  const float nx = v.normal[0], ny = v.normal[1], nz = v.normal[2];
  const uint32_t n = in.light_count < 8 ? in.light_count : 8;
  for (uint32_t i = 0; i < n; ++i) {
    const gfxInstanceLight& l = in.lights[i];
    const float d = l.direction[0] * nx + l.direction[1] * ny + l.direction[2] * nz;
    const bool facing = d > 0.0f;
    r += facing ? d * l.color[0] : 0.0f;
    g += facing ? d * l.color[1] : 0.0f;
    b += facing ? d * l.color[2] : 0.0f;
  }
  term[0] = round_even(r * 256.0f), term[1] = round_even(g * 256.0f), term[2] = round_even(b * 256.0f);
}

ZV_VERTEX_STEP float tinted(uint32_t color, int shift, float factor) {
  return static_cast<float>(to_channel(channel_of(color, shift) * factor));
}

// The approximate length the environment mapping divides by: the largest magnitude plus a quarter
// of the y and z magnitudes, whichever is the largest.
ZV_VERTEX_STEP float env_scale(float x, float y, float z) {
  const float ax = std::fabs(x), ay = std::fabs(y), az = std::fabs(z);
  const float d = max_of(ax, max_of(ay, az)) + 0.25f * (ay + az);
  return d > 0.0f ? 1.0f / d : 0.0f;
}

ZV_VERTEX_STEP void env_local(const gfxVertex& v, const gfxMeshInstance& in, float uv[2]) {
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

// The scene camera's position (the origin without a scene), read once per kernel run.
ZV_VERTEX_STEP void camera_position(float out[3]) {
  const gfxScene* scene = gfx_current_scene();
  const float* cam = scene != nullptr ? &scene->camera_to_world.m[12] : nullptr;
  for (int c = 0; c < 3; ++c) out[c] = cam != nullptr ? cam[c] : 0.0f;
}

ZV_VERTEX_STEP void env_world(const gfxVertex& v, const float cam[3], float uv[2]) {
  const float dx = cam[0] - v.position[0], dy = cam[1] - v.position[1], dz = cam[2] - v.position[2];
  const float k = env_scale(dx, dy, dz);
  const float vx = dx * k, vy = dy * k, vz = dz * k;
  const float* n = v.normal;
  const float two_vn = 2.0f * (vx * n[0] + vy * n[1] + vz * n[2]);
  const float rx = two_vn * n[0] - vx, ry = two_vn * n[1] - vy;
  uv[0] = 0.5f + 0.5f * rx;
  uv[1] = 1.0f - (0.5f + 0.5f * ry);
}

ZV_VERTEX_STEP void env_copy(const gfxVertex& v, float uv[2]) {
  uv[0] = v.uv[2][0];
  uv[1] = v.uv[2][1];
}

ZV_VERTEX_STEP void light_vertex(gfxVertex& out, const gfxVertex& v, const gfxMeshInstance& in) {
  float t[3];
  light_terms(v, in, t);
  const uint32_t c = v.diffuse;
  out.diffuse = pack(add_channel(channel_of(c, red) + t[0]), add_channel(channel_of(c, green) + t[1]),
                     add_channel(channel_of(c, blue) + t[2]), (out.diffuse >> 24) & 0xFFu);
}

ZV_VERTEX_STEP void light_vertex_tinted(gfxVertex& out, const gfxVertex& v, const gfxMeshInstance& in,
                                const gfxVertexParams& p) {
  float t[3];
  light_terms(v, in, t);
  const uint32_t c = v.diffuse;
  out.diffuse = pack(add_channel(tinted(c, red, p.tint[0]) + t[0]), add_channel(tinted(c, green, p.tint[1]) + t[1]),
                     add_channel(tinted(c, blue, p.tint[2]) + t[2]), to_channel(channel_of(c, alpha) * p.tint[3]));
}

ZV_VERTEX_STEP void const_light_vertex(gfxVertex& out, const gfxVertex& v, const gfxMeshInstance& in) {
  const uint32_t c = v.diffuse;
  const int32_t* k = in.constant_color;
  out.diffuse = pack(add_channel(channel_of(c, red) + static_cast<float>(k[0])),
                     add_channel(channel_of(c, green) + static_cast<float>(k[1])),
                     add_channel(channel_of(c, blue) + static_cast<float>(k[2])), (out.diffuse >> 24) & 0xFFu);
}

ZV_VERTEX_STEP void const_light_vertex_tinted(gfxVertex& out, const gfxVertex& v, const gfxMeshInstance& in,
                                      const gfxVertexParams& p) {
  const uint32_t c = v.diffuse;
  const int32_t* k = in.constant_color;
  out.diffuse = pack(add_channel(tinted(c, red, p.tint[0]) + static_cast<float>(k[0])),
                     add_channel(tinted(c, green, p.tint[1]) + static_cast<float>(k[1])),
                     add_channel(tinted(c, blue, p.tint[2]) + static_cast<float>(k[2])),
                     to_channel(channel_of(c, alpha) * p.tint[3]));
}

ZV_VERTEX_STEP void tint_vertex(gfxVertex& out, const gfxVertex& v, const gfxVertexParams& p) {
  const uint32_t c = v.diffuse;
  out.diffuse = pack(to_channel(channel_of(c, red) * p.tint[0]), to_channel(channel_of(c, green) * p.tint[1]),
                     to_channel(channel_of(c, blue) * p.tint[2]), to_channel(channel_of(c, alpha) * p.tint[3]));
  out.specular = 0x00FFFFFFu | (out.diffuse & 0xFF000000u);
}

ZV_VERTEX_STEP void refresh_specular_alpha(gfxVertex& out) { out.specular = 0x00FFFFFFu | (out.diffuse & 0xFF000000u); }

// One kernel per flag combination, and per choice of the detail settings where its steps depend on
// them (env_maps: environment coordinates computed rather than copied; device_lit: the device adds
// the lights), so the per-vertex loop makes no call and tests no flag.
template <uint32_t F, bool env_maps, bool device_lit>
void kernel(const gfxVertex* src, gfxVertex* out, const gfxMeshInstance* in, uint32_t count) {
  std::memcpy(static_cast<void*>(out), src, static_cast<size_t>(count) * sizeof(gfxVertex));
  if constexpr ((F & 0x7F) == 0) {
    return;
  } else {
    const gfxVertexParams& p = gfx_vertex_params();
    const float du = p.scroll[0], dv = p.scroll[1];
    const float su = p.layer2_scale[0], sv = p.layer2_scale[1];
    const float tr = p.tint[0], tg = p.tint[1], tb = p.tint[2], ta = p.tint[3];
    // A layer without a set of its own (a stage program that leaves it out) gets nothing.
    const int s1 = p.layer_set[1], s2 = p.layer_set[2], s3 = p.layer_set[3];
    const bool w1 = s1 >= 0 && s1 < 4, w2 = s2 >= 0 && s2 < 4, w3 = s3 >= 0 && s3 < 4;
    constexpr bool skinned = (F & GFX_VP_SKINNED) != 0;
    constexpr bool tint = (F & GFX_VP_TINT) != 0;
    float cam[3] = {0, 0, 0};
    if constexpr ((F & GFX_VP_ENV_UV) != 0 && env_maps && skinned) camera_position(cam);
    for (uint32_t i = 0; i < count; ++i) {
      gfxVertex& o = out[i];
      const gfxVertex& s = src[i];
      if constexpr ((F & GFX_VP_UV_SCROLL) != 0) o.uv[0][0] += du, o.uv[0][1] += dv;
      if constexpr ((F & GFX_VP_LAYER1_UV) != 0)
        if (w1) o.uv[s1][0] = s.uv[1][0], o.uv[s1][1] = s.uv[1][1];
      if constexpr ((F & GFX_VP_LAYER2_UV) != 0)
        if (w2) o.uv[s2][0] = s.uv[2][0] * su, o.uv[s2][1] = s.uv[2][1] * sv;
      if constexpr ((F & GFX_VP_ENV_UV) != 0) {
        if (w3) {
          if constexpr (!env_maps) env_copy(s, o.uv[s3]);
          else if constexpr (skinned) env_world(s, cam, o.uv[s3]);
          else env_local(s, *in, o.uv[s3]);
        }
      }
      if constexpr ((F & GFX_VP_LIGHTS) != 0) {
        if constexpr (device_lit) tint ? tint_vertex(o, s, p) : refresh_specular_alpha(o);
        else tint ? light_vertex_tinted(o, s, *in, p) : light_vertex(o, s, *in);
      } else if constexpr ((F & GFX_VP_CONST_LIGHT) != 0) {
        if constexpr (device_lit) tint ? tint_vertex(o, s, p) : refresh_specular_alpha(o);
        else tint ? const_light_vertex_tinted(o, s, *in, p) : const_light_vertex(o, s, *in);
      } else if constexpr (tint) {
        const uint32_t c = s.diffuse;
        o.diffuse = pack(to_channel(channel_of(c, red) * tr), to_channel(channel_of(c, green) * tg),
                         to_channel(channel_of(c, blue) * tb), to_channel(channel_of(c, alpha) * ta));
      }
    }
  }
}

// Entry I of the table for one choice of the detail settings; kernels whose steps do not depend on
// a setting are the same function in every table.
template <bool env_maps, bool device_lit, size_t... I>
constexpr std::array<gfxVertexKernel, 256> make_table(std::index_sequence<I...>) {
  return {((I & 0x60) == 0x60
               ? nullptr
               : &kernel<static_cast<uint32_t>(I), env_maps && (I & GFX_VP_ENV_UV) != 0,
                         device_lit && (I & (GFX_VP_LIGHTS | GFX_VP_CONST_LIGHT)) != 0>)...};
}

constexpr auto every_index = std::make_index_sequence<256>{};
const std::array<gfxVertexKernel, 256> tables[4] = {
    make_table<false, false>(every_index), make_table<true, false>(every_index),
    make_table<false, true>(every_index), make_table<true, true>(every_index)};
const std::array<gfxVertexKernel, 256>* selected = &tables[0];

}  // namespace

gfxVertexKernel gfx_vertex_kernel_table::operator[](size_t index) const { return (*selected)[index & 0xFFu]; }
const gfx_vertex_kernel_table gfxVertexKernelTable;

void gfxEnvCoordsLocal(const gfxVertex& v, const gfxMeshInstance& in, float uv[2]) { env_local(v, in, uv); }

void gfxEnvCoordsWorld(const gfxVertex& v, const gfxMeshInstance&, float uv[2]) {
  float cam[3];
  camera_position(cam);
  env_world(v, cam, uv);
}

void gfxEnvCoordsCopy(const gfxVertex& v, const gfxMeshInstance&, float uv[2]) { env_copy(v, uv); }

void gfxLightVertex(gfxVertex& out, const gfxVertex& v, const gfxMeshInstance& in) { light_vertex(out, v, in); }

void gfxLightVertexTinted(gfxVertex& out, const gfxVertex& v, const gfxMeshInstance& in) {
  light_vertex_tinted(out, v, in, gfx_vertex_params());
}

void gfxConstLightVertex(gfxVertex& out, const gfxVertex& v, const gfxMeshInstance& in) {
  const_light_vertex(out, v, in);
}

void gfxConstLightVertexTinted(gfxVertex& out, const gfxVertex& v, const gfxMeshInstance& in) {
  const_light_vertex_tinted(out, v, in, gfx_vertex_params());
}

void gfxTintVertex(gfxVertex& out, const gfxVertex& v, const gfxMeshInstance&) {
  tint_vertex(out, v, gfx_vertex_params());
}

void gfxRefreshSpecularAlpha(gfxVertex& out, const gfxVertex&, const gfxMeshInstance&) { refresh_specular_alpha(out); }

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
  const int env = (detail & detail_env_maps) != 0 ? 1 : 0;
  const int device_lit = (detail & detail_d3d_lighting) != 0 ? 2 : 0;
  selected = &tables[env + device_lit];
}

}  // namespace zv
