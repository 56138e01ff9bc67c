#pragma once
// render_state: the device state around every draw of a mesh section or a screen quad: the blend
// modes, culling, depth writes, the texture factor and the texture-stage program that combines a
// material's layers; the per-section values the vertex kernels read; the drawing of one screen quad
// (render hook [1]) and a scene's view and projection (render hook [8]).
//
// Rules of the room:
// - Blend modes: 0 (and any value above 7) opaque; 1 opaque with an alpha test (alpha above 128);
//   2 and 5 alpha blending; 3 and 6 additive; 4 and 7 subtractive (source minus destination scaled
//   by destination or source alpha). Sections write depth only for modes 0 and 1; quads leave depth
//   writes alone.
// - The blend mode, cull bits, depth bias and lighting switch are cached here and sent to the device
//   only when they change; sections and quads share the caches. Setting the default render states
//   (start-up, device reset) empties the caches, so the next draw sends them again.
// - A material's layer mask (flags & 0xF0) picks one of sixteen stage programs. Layer 0 is stage 0
//   when present, the layers follow in the order 0, 2, 3, 1 and a last stage multiplies by the
//   "final" colour (the vertex colour, or the texture factor); the stage of each layer is its
//   texture-coordinate set. The masks no mesh file holds (layer 1 or 2 without layer 0 and layer 3,
//   or layers 2 and 3 without layer 0) draw their lowest layer alone.
// - Main thread only, while the render list is drawn.

#include <cstdint>

#include "hwl/graphics/gfx_api.h"

namespace zv {

// Material and node flag bits read here.
enum : uint32_t {
  mat_layer0 = 0x10,
  mat_layer1 = 0x20,
  mat_layer2 = 0x40,
  mat_layer3 = 0x80,
  mat_layer_mask = 0xF0,
  mat_cull_bits = 0xC00,
  mat_clamp_u0 = 0x10000,
  mat_clamp_v0 = 0x20000,
  mat_texture_scroll = 0x200000,
  mat_clamp_u1 = 0x1000000,
  mat_clamp_v1 = 0x2000000,
  mat_texture_factor = 0x10000000,
};

// Vertex-processing flag added for a tinted instance.
inline constexpr uint32_t GFX_VP_TINT = 0x10;

// The values the vertex kernels read for the section being drawn.
struct gfxVertexParams {
  float scroll[2] = {};        // du, dv
  float layer2_scale[2] = {};  // su, sv
  float tint[4] = {};          // r, g, b, a factors
  int32_t layer_set[4] = {-1, -1, -1, -1};  // texture-coordinate set of layers 0..3; -1 absent
};
gfxVertexParams& gfx_vertex_params();

// The device-state caches (what was last sent).
struct gfx_state_cache {
  uint32_t blend_mode = 9;
  bool blend_known = false;  // no mode sent yet: the first draw sends its own, even a mode 9
  uint32_t cull_bits = 0;
  uint32_t depth_bias = 0;
  int lighting = -1;        // unknown
  const void* stream = nullptr;  // the vertex stream last bound by the section drawing
};
gfx_state_cache& gfx_cache();
// Back to the start values (with the default render states).
void gfx_reset_state_cache();

// Sends blend mode b's row of render states when b differs from the cache.
void gfx_set_blend_mode_cached(uint32_t b);
// Cull mode counter-clockwise for non-zero bits, none for 0, when the bits differ from the cache.
void gfx_set_cull_cached(uint32_t cull_bits);
void gfx_set_depth_bias_cached(uint32_t bias);
void gfx_set_lighting_cached(bool on);

// Binds a layer texture to a stage: null unbinds; an image file list binds its frame of the
// texture frame counter; otherwise the texture itself.
void gfx_bind_stage_texture(uint32_t stage, gfxTexture* texture);

// Before every section: texture frame, the kernels' values, blend, cull, depth writes, texture
// factor and the stage program of the node's layer mask. params may be null; processing_flags gets
// GFX_VP_TINT for a tinted instance.
void gfxSetSectionRenderState(const gfxMaterial* material, uint32_t node_flags, const gfxRenderParams* params,
                              uint32_t* processing_flags, bool has_bones, bool constant_lighting);
// Runs the stage program of entry (layer mask / 16) & 15 for a material with these node flags;
// returns the number of stages it used. final_arg and layer3_op as the section state chose them.
uint32_t gfx_run_stage_program(const gfxMaterial& material, uint32_t node_flags, uint32_t final_arg,
                               uint32_t layer3_op);

// Render hook [1]: draws one gfxQuad queued by gfxListAddQuad or gfxListAddString.
void gfxDrawQuad(void* quad);
// Render hook [8]: the device's view and projection become the current scene's.
void gfxSetViewTransforms();

}  // namespace zv
