/*
 * Turns section materials and quads into device render states, texture stage states and draw
 * calls. For a mesh section, gfxSetSectionRenderState works out blend mode, texture factor and
 * layer 3 operation, then gfx_run_stage_program binds textures and stages from a table indexed by
 * the material's layer mask. gfxDrawQuad sets up stage 0 itself and draws at once. Both paths
 * share a cache that drops repeated blend and cull values, so it must match the device; stage
 * states, textures and depth writes are sent each time. Values meant for the vertices, such as
 * tint, scroll and coordinate sets, are left in one shared record.
 */
#include "hwl/graphics/render_state.h"

#include "hwl/graphics/d3d_adapter.h"
#include "hwl/graphics/device_backend.h"
#include "hwl/graphics/device_states.h"
#include "hwl/graphics/render_list.h"

namespace zv {
namespace {

// Holds the last section's values: a field that a section does not write keeps what an earlier one
// put there.
gfxVertexParams vertex_params;
gfx_state_cache cache;

device_backend& dev() { return *get_device_backend(); }

// Stand-ins in the program table, resolved per section.
enum : uint32_t { arg_final = 100, op_layer3 = 101 };

struct stage_step {
  int layer;  // 0..3, or -1: no texture
  uint32_t color_op, color1, color2, alpha_op, alpha1, alpha2;
};

// Passes layer 0's texture through unchanged, so that further layers mix with the bare texture and
// the diffuse or factor colour is multiplied in once, by final_stage.
constexpr stage_step layer0_first{0, top_selectarg1, ta_texture, ta_diffuse, top_selectarg1, ta_texture, ta_diffuse};
constexpr stage_step final_stage{-1, top_modulate, ta_current, arg_final, top_modulate, ta_current, arg_final};

// The stages for one layer combination, in order; the longest, 0xF0, fills all five steps. In
// sets, -1 marks a layer the program does not use. For 0xB0 the sets {0, 2, -1, 1} give layer 0
// set 0, layer 3 set 1 and layer 1 set 2.
struct stage_program {
  int count;  // stages
  stage_step steps[5];
  int32_t sets[4];  // texture-coordinate set of layers 0..3
};

constexpr stage_program empty_program{0, {}, {-1, -1, -1, -1}};

// Entry (layer mask / 16).
constexpr stage_program programs[16] = {
    empty_program,
    // 0x10
    {1, {{0, top_modulate, ta_texture, arg_final, top_modulate, ta_texture, arg_final}}, {0, -1, -1, -1}},
    // 0x20: no mesh holds it; layer 1 alone
    {1, {{1, top_modulate, ta_texture, arg_final, top_modulate, ta_texture, arg_final}}, {-1, 0, -1, -1}},
    // 0x30
    {3,
     {layer0_first,
      {1, top_blendtexturealpha, ta_texture, ta_current, top_selectarg2, ta_texture, ta_current},
      final_stage},
     {0, 1, -1, -1}},
    // 0x40: no mesh holds it; layer 2 alone
    {1, {{2, top_modulate, ta_texture, arg_final, top_modulate, ta_texture, arg_final}}, {-1, -1, 0, -1}},
    // 0x50
    {3,
     {layer0_first, {2, top_addsigned, ta_texture, ta_current, top_addsigned, ta_texture, ta_current}, final_stage},
     {0, -1, 1, -1}},
    // 0x60: no mesh holds it; layer 1 alone
    {1, {{1, top_modulate, ta_texture, arg_final, top_modulate, ta_texture, arg_final}}, {-1, 0, -1, -1}},
    // 0x70
    {4,
     {layer0_first,
      {2, top_addsigned, ta_current, ta_texture, top_selectarg1, ta_current, ta_texture},
      {1, top_blendtexturealpha, ta_texture, ta_current, top_selectarg1, ta_current, ta_texture},
      final_stage},
     {0, 2, 1, -1}},
    // 0x80
    {1, {{3, top_modulate, ta_texture, ta_diffuse, op_layer3, ta_texture, arg_final}}, {-1, -1, -1, 0}},
    // 0x90
    {3,
     {layer0_first, {3, op_layer3, ta_texture, ta_current, top_selectarg2, ta_texture, ta_current}, final_stage},
     {0, -1, -1, 1}},
    // 0xA0
    {3,
     {{3, top_selectarg1, ta_texture, ta_diffuse, top_selectarg1, ta_texture, ta_diffuse},
      {1, top_blendtexturealpha, ta_texture, ta_current, top_selectarg2, ta_texture, ta_current},
      final_stage},
     {-1, 1, -1, 0}},
    // 0xB0
    {4,
     {layer0_first,
      {3, op_layer3, ta_texture, ta_current, top_selectarg2, ta_texture, ta_current},
      {1, top_blendtexturealpha, ta_texture, ta_current, top_selectarg2, ta_texture, ta_current},
      final_stage},
     {0, 2, -1, 1}},
    // 0xC0: no mesh holds it; layer 2 alone
    {1, {{2, top_modulate, ta_texture, arg_final, top_modulate, ta_texture, arg_final}}, {-1, -1, 0, -1}},
    // 0xD0
    {4,
     {layer0_first,
      {2, top_addsigned, ta_current, ta_texture, top_addsigned, ta_current, ta_texture},
      {3, top_modulate2x, ta_current, ta_texture, top_modulate2x, ta_current, ta_texture},
      final_stage},
     {0, -1, 1, 2}},
    // 0xE0: no mesh holds it; layer 1 alone
    {1, {{1, top_modulate, ta_texture, arg_final, top_modulate, ta_texture, arg_final}}, {-1, 0, -1, -1}},
    // 0xF0
    {5,
     {layer0_first,
      {2, top_addsigned, ta_current, ta_texture, top_selectarg1, ta_current, ta_texture},
      {3, top_modulate2x, ta_current, ta_texture, top_selectarg1, ta_current, ta_texture},
      {1, top_blendtexturealpha, ta_texture, ta_current, top_selectarg1, ta_current, ta_texture},
      final_stage},
     {0, 3, 1, 2}},
};

// Serves operations and arguments alike, so 100 and 101 must stay outside the values either can
// really take.
uint32_t resolve(uint32_t v, uint32_t final_arg, uint32_t layer3_op) {
  if (v == arg_final) return final_arg;
  if (v == op_layer3) return layer3_op;
  return v;
}

void set_address(uint32_t stage, bool clamp_u, bool clamp_v) {
  dev().set_stage_state(stage, gfx_tss::address_u, clamp_u ? address_clamp : address_wrap);
  dev().set_stage_state(stage, gfx_tss::address_v, clamp_v ? address_clamp : address_wrap);
}

// In Direct3D a disabled colour operation ends the stage cascade, so disabling the first unused
// stage also silences those after it.
void disable_stage(uint32_t stage) {
  dev().set_stage_state(stage, gfx_tss::color_op, top_disable);
  dev().set_stage_state(stage, gfx_tss::alpha_op, top_disable);
  dev().set_stage_state(stage, gfx_tss::transform_flags, 0);
}

bool cpu_vertices() {
  const d3d_adapter* a = adapters().current;
  return a != nullptr && (a->detail_flags & detail_cpu_vertices) != 0;
}

}  // namespace

gfxVertexParams& gfx_vertex_params() { return vertex_params; }
gfx_state_cache& gfx_cache() { return cache; }
// Needed whenever the device's states may have changed without these setters; otherwise a stale
// entry would make a setter skip a change the device needs.
void gfx_reset_state_cache() { cache = gfx_state_cache{}; }

void gfx_set_blend_mode_cached(uint32_t b) {
  // While blend_known is false the stored mode means nothing, and even an equal number must be
  // sent.
  if (cache.blend_known && b == cache.blend_mode) return;
  device_backend& d = dev();
  switch (b) {
    case 1:
      d.set_render_state(gfx_rs::alpha_blend, 0);
      d.set_render_state(gfx_rs::alpha_test, 1);
      // Mode 1 is a cut-out without blending: alpha 129 is drawn, 128 is dropped.
      d.set_render_state(gfx_rs::alpha_func, cmp_greater);
      d.set_render_state(gfx_rs::alpha_ref, 128);
      break;
    case 2: case 5: case 3: case 6: case 4: case 7: {
      // Modes 4 and 7 subtract, with the source at full weight and the destination scaled by
      // destination alpha (4) or source alpha (7). Modes 2 and 5 are ordinary alpha blending; 3
      // and 6 add the source, scaled by its alpha, to the full destination.
      const bool subtract = b == 4 || b == 7;
      d.set_render_state(gfx_rs::alpha_blend, 1);
      d.set_render_state(gfx_rs::blend_op, subtract ? blend_op_subtract : blend_op_add);
      d.set_render_state(gfx_rs::src_blend, subtract ? blend_one : blend_srcalpha);
      d.set_render_state(gfx_rs::dest_blend, b == 2 || b == 5 ? blend_invsrcalpha
                                             : b == 4         ? blend_destalpha
                                             : b == 7         ? blend_srcalpha
                                                              : blend_one);
      d.set_render_state(gfx_rs::alpha_test, 0);
      break;
    }
    // Mode 0 and anything above 7 draw opaque, with no alpha test.
    default:
      d.set_render_state(gfx_rs::alpha_blend, 0);
      d.set_render_state(gfx_rs::alpha_test, 0);
      break;
  }
  cache.blend_mode = b;
  cache.blend_known = true;
}

void gfx_set_cull_cached(uint32_t c) {
  if (c == cache.cull_bits) return;
  // Any nonzero bits cull the same way, but the cache compares the raw bits.
  dev().set_render_state(gfx_rs::cull, c != 0 ? cull_ccw : cull_none);
  cache.cull_bits = c;
}

void gfx_set_depth_bias_cached(uint32_t bias) {
  if (bias == cache.depth_bias) return;
  dev().set_render_state(gfx_rs::depth_bias, bias);
  cache.depth_bias = bias;
}

void gfx_set_lighting_cached(bool on) {
  if (cache.lighting == (on ? 1 : 0)) return;
  dev().set_render_state(gfx_rs::lighting, on ? 1 : 0);
  cache.lighting = on ? 1 : 0;
}

// A list texture shows the frame numbered by the texture frame modulo its length: frame 7 of a
// list of 3 binds entry 1. An empty list binds no texture.
void gfx_bind_stage_texture(uint32_t stage, gfxTexture* t) {
  if (t != nullptr && t->kind == GFX_TEXTURE_LIST)
    t = t->frame_count != 0 && t->frames != nullptr ? t->frames[gfx_texture_frame() % t->frame_count] : nullptr;
  dev().set_texture(stage, t != nullptr ? t->texture : nullptr);
}

// Returns the number of stages set, which is also the index of the first stage the caller has to
// disable.
uint32_t gfx_run_stage_program(const gfxMaterial& m, uint32_t node_flags, uint32_t final_arg, uint32_t layer3_op) {
  // The mask bits sit in the second hex digit of the flags: 0xB0 / 16 gives entry 11.
  const stage_program& p = programs[(node_flags / 16) & 15];
  device_backend& d = dev();
  if (p.count == 0) {
    d.set_texture(0, nullptr);
    d.set_texture(0, nullptr);
  }
  for (int i = 0; i < p.count; ++i) {
    const stage_step& s = p.steps[i];
    const auto stage = static_cast<uint32_t>(i);
    gfx_bind_stage_texture(stage, s.layer >= 0 ? m.texture[s.layer] : nullptr);
    d.set_stage_state(stage, gfx_tss::color_op, resolve(s.color_op, final_arg, layer3_op));
    d.set_stage_state(stage, gfx_tss::color_arg1, resolve(s.color1, final_arg, layer3_op));
    d.set_stage_state(stage, gfx_tss::color_arg2, resolve(s.color2, final_arg, layer3_op));
    d.set_stage_state(stage, gfx_tss::alpha_op, resolve(s.alpha_op, final_arg, layer3_op));
    d.set_stage_state(stage, gfx_tss::alpha_arg1, resolve(s.alpha1, final_arg, layer3_op));
    d.set_stage_state(stage, gfx_tss::alpha_arg2, resolve(s.alpha2, final_arg, layer3_op));
    // Layer 1 has its own clamp bits and takes them to whichever stage it lands on; the first
    // stage otherwise uses the layer 0 bits, even when it shows layer 2 or 3.
    if (s.layer == 1) {
      set_address(stage, (node_flags & mat_clamp_u1) != 0, (node_flags & mat_clamp_v1) != 0);
    } else if (i == 0) {
      set_address(0, (node_flags & mat_clamp_u0) != 0, (node_flags & mat_clamp_v0) != 0);
    }
  }
  for (int l = 0; l < 4; ++l) vertex_params.layer_set[l] = p.sets[l];
  return static_cast<uint32_t>(p.count);
}

void gfxSetSectionRenderState(const gfxMaterial* material, uint32_t node_flags, const gfxRenderParams* params,
                              uint32_t* processing_flags, bool has_bones, bool constant_lighting) {
  static const gfxMaterial no_material{};
  const gfxMaterial& m = material != nullptr ? *material : no_material;
  // With null params no flag is set, and each read of params below stands behind a flag test.
  const uint32_t rp = params != nullptr ? params->flags : 0;
  const bool cpu = cpu_vertices();
  const uint32_t mask = node_flags & mat_layer_mask;

  // Must come before the stage program, which picks list texture frames by this number.
  gfx_set_texture_frame((rp & GFX_RP_TEXTURE_FRAME) ? params->texture_frame : gfx_present_count());

  // Scroll is the instance's offset plus clock times speed: offset 0.25 and speed 0.05 give 0.75
  // after 10 seconds.
  if (cpu) {
    vertex_params.scroll[0] = (rp & GFX_RP_TEXTURE_OFFSET) ? params->texture_offset[0] : 0.0f;
    vertex_params.scroll[1] = (rp & GFX_RP_TEXTURE_OFFSET) ? params->texture_offset[1] : 0.0f;
    if (node_flags & mat_texture_scroll) {
      vertex_params.scroll[0] += gfx_renderer_clock() * m.scroll_speed[0];
      vertex_params.scroll[1] += gfx_renderer_clock() * m.scroll_speed[1];
    }
    if (node_flags & mat_layer2) {
      vertex_params.layer2_scale[0] = m.layer2_uv_scale[0];
      vertex_params.layer2_scale[1] = m.layer2_uv_scale[1];
    }
  }

  // A section made of layer 3 alone blends by that layer's own mode.
  uint32_t b = mask == mat_layer3 ? m.layer3_blend_mode : m.blend_mode;

  // Only an instance with a tint has a tint alpha; without one the section keeps its own mode.
  if (rp & GFX_RP_TINT) {
    if (processing_flags != nullptr) *processing_flags |= GFX_VP_TINT;
    const bool white = has_bones && constant_lighting && !cpu;
    for (int i = 0; i < 3; ++i) vertex_params.tint[i] = white ? 1.0f : params->tint[i];
    vertex_params.tint[3] = params->tint[3];
    // Modes 0 and 1 do not blend, so a tint alpha of 0.5 would not show; mode 2 makes it visible
    // and, below, turns depth writes off as well.
    if (b < 2 && vertex_params.tint[3] < 1.0f) b = 2;
  }

  gfx_set_cull_cached(node_flags & mat_cull_bits);
  gfx_set_blend_mode_cached(b);
  // Blended sections test depth without writing it, so they do not hide what is drawn behind them
  // later.
  dev().set_render_state(gfx_rs::z_write, b < 2 ? 1 : 0);

  uint32_t factor = 0, final_arg = ta_diffuse, layer3_op = top_blendtexturealpha;
  if (node_flags & mat_texture_factor) {
    factor = m.factor_color;
    final_arg = ta_tfactor;
  }
  // Programs that include layer 2 hold no op_layer3, so this choice matters only without it.
  if ((mask & mat_layer3) && !(mask & mat_layer2)) {
    const uint32_t alpha = (m.layer3_factor_alpha & 0xFFu) << 24;
    if (mask & (mat_layer0 | mat_layer1)) {
      if (m.layer3_blend_mode > 4) {
        layer3_op = top_blendfactoralpha;
        // Only the factor's alpha byte is replaced. An alpha of 0x40 mixes about a quarter of
        // layer 3 into the layers below it.
        factor = (factor & 0x00FFFFFFu) | alpha;
      }
    } else if (m.layer3_blend_mode > 4) {
      // Layer 3 alone takes its alpha wholly from the factor and ignores the texture's alpha.
      layer3_op = top_selectarg2;
      final_arg = ta_tfactor;
      factor = (factor & 0x00FFFFFFu) | alpha;
    } else {
      // Here alpha is texture times diffuse, even if the material asked for the texture factor.
      layer3_op = top_modulate;
      final_arg = ta_diffuse;
    }
  }
  dev().set_render_state(gfx_rs::texture_factor, factor);

  const uint32_t n = gfx_run_stage_program(m, node_flags, final_arg, layer3_op);
  // With no layers n is 0, and the section draws in its plain diffuse colour.
  disable_stage(n);
}

namespace {

// Field order and size must match the vertex format set in gfxDrawQuad: position with rhw, colour,
// one coordinate pair.
struct quad_vertex {
  float x, y, z, rhw;
  uint32_t color;
  float u, v;
};
static_assert(sizeof(quad_vertex) == 28);

}  // namespace

// Corners are already in screen space, so the view and projection transforms do not touch them.
void gfxDrawQuad(void* data) {
  const auto& q = *static_cast<const gfxQuad*>(data);
  device_backend& d = dev();
  d.set_stage_state(1, gfx_tss::color_op, top_disable);
  d.set_stage_state(1, gfx_tss::alpha_op, top_disable);
  gfx_set_blend_mode_cached(q.blend_mode);
  set_address(0, true, true);
  gfx_bind_stage_texture(0, q.texture);
  gfx_set_lighting_cached(false);
  // Corners may come in either winding, so nothing is culled.
  gfx_set_cull_cached(0);
  gfx_set_depth_bias_cached(0);
  // Drawing from user memory unsets the device's vertex stream in Direct3D, so the remembered one
  // no longer holds.
  cache.stream = nullptr;
  if (q.texture != nullptr) {
    const uint32_t b = q.blend_mode;
    d.set_stage_state(0, gfx_tss::color_op, top_modulate);
    d.set_stage_state(0, gfx_tss::color_arg1, ta_texture);
    d.set_stage_state(0, gfx_tss::color_arg2, ta_diffuse);
    // Mode 1 tests the texture's alpha alone; modes 2 to 7 multiply it by the corner's alpha.
    d.set_stage_state(0, gfx_tss::alpha_op, b == 0 || b > 7 ? top_disable : b == 1 ? top_selectarg1 : top_modulate);
    d.set_stage_state(0, gfx_tss::alpha_arg1, ta_texture);
    d.set_stage_state(0, gfx_tss::alpha_arg2, ta_diffuse);
    disable_stage(1);
  } else {
    disable_stage(0);
  }
  d.set_vertex_format(fvf_xyzrhw | fvf_diffuse | fvf_tex1);

  const gfxScene* s = gfx_current_scene();
  const float near_z = s != nullptr ? s->near_z : 0.0f, far_z = s != nullptr ? s->far_z : 1.0f;
  // The depth is held to near..far and squeezed into 0..0.001, so quads keep their order among
  // themselves yet lie at the very front of the depth range. With near 1 and far 101, depth 51
  // becomes 0.0005.
  float z = q.depth;
  // Written as a negated test so that a depth that is not a number also lands on the near plane.
  if (!(z >= near_z)) z = near_z;
  if (z > far_z) z = far_z;
  // A scene without depth range puts every quad at the near plane.
  const float depth = far_z != near_z ? 0.001f * (z - near_z) / (far_z - near_z) : 0.0f;
  quad_vertex v[4];
  for (int i = 0; i < 4; ++i) {
    const gfxQuadCorner& c = q.corner[i];
    v[i] = {c.x, c.y, depth, z * 1000.0f, c.color, c.u, c.v};
  }
  // The strip's triangles are corners 0, 1, 2 and 1, 2, 3, so corners must run in zigzag order,
  // not around the edge.
  d.draw_primitive_up(gfx_primitive::triangle_strip, 2, v, sizeof(quad_vertex));
}

// Reads the current scene, so it has to run again after each scene switch; before the first frame
// it falls back to the root scene.
void gfxSetViewTransforms() {
  const gfxScene* s = gfx_current_scene();
  if (s == nullptr) s = &gfx_root_scene();
  dev().set_transform(gfx_transform::view, s->view);
  dev().set_transform(gfx_transform::projection, s->projection);
}

}  // namespace zv
