#pragma once
// device_states: the fixed-function drawing state the renderer sets on its device, named after what
// the drawing code asks for: render states (blending, alpha test, culling, depth writes, the texture
// factor, lighting, depth bias), the states of up to eight texture stages (colour and alpha
// operations with their two arguments, texture addressing, texture-coordinate transforms), the
// view, projection and world transforms and the vertex formats of drawn vertices.
//
// Rules of the room:
// - Stages combine in order: stage 0's "current" is the vertex diffuse colour; each enabled stage's
//   result becomes the next stage's current; the first stage whose colour operation is disable ends
//   the chain (with stage 0 disabled the result is the diffuse colour). Every stage result is held
//   to 0..1.
// - An alpha operation of disable on a stage whose colour operation is enabled passes the current
//   alpha on unchanged.
// - A stage whose operation reads its texture while no texture is bound reads opaque white.
// - Stage i reads texture-coordinate set i of the vertex; a set the vertex does not have reads 0, 0.
// - Colours are ARGB words; a vertex without a diffuse colour is white.
// - Main thread only.

#include <cstdint>

namespace zv {

enum class gfx_rs : uint32_t {
  alpha_blend,     // 0 off, 1 on
  blend_op,        // gfx_blend_op
  src_blend,       // gfx_blend
  dest_blend,      // gfx_blend
  alpha_test,      // 0 off, 1 on
  alpha_func,      // gfx_cmp
  alpha_ref,       // 0..255
  cull,            // gfx_cull
  z_write,         // 0 off, 1 on
  texture_factor,  // ARGB
  lighting,        // 0 off, 1 on
  depth_bias,      // 0..16, nearer with larger values
  // The device's own lighting (with lighting on).
  z_func,             // gfx_cmp of the depth test
  clipping,           // 0 off, 1 on
  ambient,            // ARGB of the ambient light
  color_vertex,       // 0: the material's colours; 1: the sources below may name vertex colours
  specular_enable,    // 0 off, 1 on
  normalize_normals,  // 0 off, 1 on
  ambient_source,     // gfx_mcs
  diffuse_source,
  specular_source,
  emissive_source,
  count
};

// Where a lit colour comes from.
enum gfx_mcs : uint32_t { mcs_material = 0, mcs_diffuse, mcs_specular };

enum class gfx_tss : uint32_t {
  color_op,         // gfx_top
  color_arg1,       // gfx_ta
  color_arg2,
  alpha_op,
  alpha_arg1,
  alpha_arg2,
  address_u,        // gfx_address
  address_v,
  transform_flags,  // 0: coordinates used as given
  count
};

inline constexpr uint32_t gfx_stage_count = 8;

// Stage operations.
enum gfx_top : uint32_t {
  top_disable = 1,
  top_selectarg1,
  top_selectarg2,
  top_modulate,
  top_modulate2x,
  top_addsigned,
  top_blendtexturealpha,
  top_blendfactoralpha,
};
// Stage arguments.
enum gfx_ta : uint32_t { ta_diffuse = 0, ta_current, ta_texture, ta_tfactor };
enum gfx_blend : uint32_t { blend_zero = 1, blend_one, blend_srcalpha, blend_invsrcalpha, blend_destalpha };
enum gfx_blend_op : uint32_t { blend_op_add = 1, blend_op_subtract };  // subtract: source - destination
enum gfx_cull : uint32_t { cull_none = 1, cull_cw, cull_ccw };         // faces of that screen winding culled
enum gfx_cmp : uint32_t { cmp_always = 1, cmp_greater, cmp_lessequal };
enum gfx_address : uint32_t { address_wrap = 1, address_clamp };

enum class gfx_transform : uint32_t { world, view, projection };

// Vertex formats: which fields a vertex has, in this order.
enum : uint32_t {
  fvf_xyz = 0x002,      // x, y, z
  fvf_xyzrhw = 0x004,   // screen x, y in pixels, depth 0..1, reciprocal w
  fvf_normal = 0x010,   // nx, ny, nz
  fvf_diffuse = 0x040,  // ARGB
  fvf_specular = 0x080, // ARGB
  fvf_tex1 = 0x100,     // texture-coordinate pairs: count << 8 (at most 4)
  fvf_tex4 = 0x400,
};
inline constexpr uint32_t fvf_tex_count(uint32_t fvf) { return (fvf >> 8) & 0xF; }
// Bytes of one vertex of a format.
inline constexpr uint32_t fvf_stride(uint32_t fvf) {
  return ((fvf & fvf_xyzrhw) ? 16u : (fvf & fvf_xyz) ? 12u : 0u) + ((fvf & fvf_normal) ? 12u : 0u) +
         ((fvf & fvf_diffuse) ? 4u : 0u) + ((fvf & fvf_specular) ? 4u : 0u) + 8u * fvf_tex_count(fvf);
}

enum class gfx_primitive : uint32_t { triangle_strip, triangle_list };

// The values of every render and stage state, as a device holds them.
struct gfx_draw_state {
  uint32_t rs[static_cast<uint32_t>(gfx_rs::count)];
  uint32_t stage[gfx_stage_count][static_cast<uint32_t>(gfx_tss::count)];

  gfx_draw_state() { set_defaults(); }
  uint32_t& operator[](gfx_rs s) { return rs[static_cast<uint32_t>(s)]; }
  uint32_t operator[](gfx_rs s) const { return rs[static_cast<uint32_t>(s)]; }
  uint32_t& at(uint32_t i, gfx_tss s) { return stage[i][static_cast<uint32_t>(s)]; }
  uint32_t at(uint32_t i, gfx_tss s) const { return stage[i][static_cast<uint32_t>(s)]; }

  // The renderer's default states (device_backend::set_default_states).
  void set_defaults() {
    for (uint32_t& v : rs) v = 0;
    (*this)[gfx_rs::alpha_blend] = 1;
    (*this)[gfx_rs::blend_op] = blend_op_add;
    (*this)[gfx_rs::src_blend] = blend_srcalpha;
    (*this)[gfx_rs::dest_blend] = blend_invsrcalpha;
    (*this)[gfx_rs::alpha_func] = cmp_always;
    (*this)[gfx_rs::cull] = cull_none;
    (*this)[gfx_rs::z_write] = 1;
    (*this)[gfx_rs::z_func] = cmp_lessequal;
    (*this)[gfx_rs::ambient] = 0xFFFFFFFF;
    (*this)[gfx_rs::diffuse_source] = mcs_diffuse;
    (*this)[gfx_rs::specular_source] = mcs_specular;
    for (uint32_t i = 0; i < gfx_stage_count; ++i) {
      at(i, gfx_tss::color_op) = top_disable;
      at(i, gfx_tss::color_arg1) = ta_texture;
      at(i, gfx_tss::color_arg2) = ta_current;
      at(i, gfx_tss::alpha_op) = top_disable;
      at(i, gfx_tss::alpha_arg1) = ta_texture;
      at(i, gfx_tss::alpha_arg2) = ta_current;
      at(i, gfx_tss::address_u) = at(i, gfx_tss::address_v) = address_wrap;
      at(i, gfx_tss::transform_flags) = 0;
    }
  }
};

}  // namespace zv
