// Section render state, stage programs and quad drawing on the recording device.
#include "hwl/graphics/render_state.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hwl/graphics/device_objects.h"
#include "hwl/graphics/gfx_core.h"
#include "hwl/graphics/render_list.h"
#include "hwl/graphics/tests/renderer_fixture.h"

namespace zv {
namespace {

// Runs section and quad drawing against a device that records what it receives, then compares the
// recorded state with tables of expected values. The fixture links four layers to recognisable
// device textures. Section tests adjust the shared material and pass it through section(), while
// quad tests build their own quad. Results are read back from the device's states, bindings, call
// log and draws, or from gfx_vertex_params() for values meant for the vertex kernels. State
// carries over between calls within a test, so the order of the sections matters and logs are
// cleared before something is counted.
class RenderState : public RendererTest {
protected:
  RenderState() {
    start();
    // Each layer gets its own device texture so that a binding can be traced back to its layer:
    // name 103 on a stage comes back from layer_on() as 2.
    for (int i = 0; i < 4; ++i) {
      device_textures[i].name = 101 + i;  // layer i's texture is device texture 101 + i
      layer_textures[i].texture = &device_textures[i];
      material.texture[i] = &layer_textures[i];
    }
  }
  // The layer whose texture a stage reads (-1 none).
  int layer_on(uint32_t stage) const {
    const gfxDeviceTexture* t = device.textures[stage];
    return t == nullptr ? -1 : static_cast<int>(t->name) - 101;
  }
  uint32_t tss(uint32_t stage, gfx_tss s) const { return device.state.at(stage, s); }
  uint32_t rs(gfx_rs s) const { return device.state[s]; }
  // The same flags go into the material and into the node flags argument, so the two agree. The
  // last two arguments stay false; a test that needs them true calls gfxSetSectionRenderState
  // itself.
  void section(uint32_t flags, const gfxRenderParams* params = nullptr, uint32_t* vp = nullptr) {
    material.flags = flags;
    gfxSetSectionRenderState(&material, flags, params, vp, false, false);
  }
  // Compares the whole logged text, arguments included, so "rs(cull,1)" and "rs(cull,3)" are
  // counted apart.
  int count(const std::string& call) const {
    int n = 0;
    for (const auto& c : device.calls) n += c == call;
    return n;
  }

  // The material points into layer_textures and those point into device_textures, so all three
  // must stay in place together.
  gfxDeviceTexture device_textures[4];
  gfxTexture layer_textures[4];
  gfxMaterial material;
};

// Expected program of one stage: colour operation and arguments, then the same for alpha. A layer
// of -1 means the stage reads no texture.
struct stage_row {
  uint32_t op, arg1, arg2, aop, aarg1, aarg2;
  int layer;
};
constexpr uint32_t D = ta_diffuse, C = ta_current, T = ta_texture;

TEST_F(RenderState, each_layer_mask_runs_its_stage_program) {
  // Passes layer 0 on unlit; D is named as the second argument but top_selectarg1 ignores it. The
  // vertex colour comes in later, through fin.
  const stage_row s0{top_selectarg1, T, D, top_selectarg1, T, D, 0};
  // Multiplies the combined layers by the vertex colour once, after all of them. Programs with a
  // single layer do this in their only stage and need no such extra stage.
  const stage_row fin{top_modulate, C, D, top_modulate, C, D, -1};
  // Lays layer 1 over the result so far, weighted by its texture alpha. top_selectarg2 keeps the
  // earlier alpha, so layer 1's alpha acts as a weight and does not reach the output.
  const stage_row bta1{top_blendtexturealpha, T, C, top_selectarg2, T, C, 1};
  struct row {
    uint32_t mask;
    std::vector<stage_row> stages;
    // For each layer, the stage that reads it, or -1 when it is not drawn. In mask 0x70 layer 2 is
    // on stage 1 and layer 1 on stage 2, which gives {0, 2, 1, -1}.
    int32_t sets[4];
  };
  // Bit 0x10 << i selects layer i. Stages do not simply follow layer numbers: when layer 1 is
  // combined with others it comes last, so 0xF0 runs layers 0, 2, 3, 1 and then fin.
  const std::vector<row> rows = {
      {0x00, {}, {-1, -1, -1, -1}},
      {0x10, {{top_modulate, T, D, top_modulate, T, D, 0}}, {0, -1, -1, -1}},
      {0x30, {s0, bta1, fin}, {0, 1, -1, -1}},
      {0x50, {s0, {top_addsigned, T, C, top_addsigned, T, C, 2}, fin}, {0, -1, 1, -1}},
      {0x70,
       {s0, {top_addsigned, C, T, top_selectarg1, C, T, 2}, {top_blendtexturealpha, T, C, top_selectarg1, C, T, 1}, fin},
       {0, 2, 1, -1}},
      {0x80, {{top_modulate, T, D, top_modulate, T, D, 3}}, {-1, -1, -1, 0}},
      {0x90, {s0, {top_blendtexturealpha, T, C, top_selectarg2, T, C, 3}, fin}, {0, -1, -1, 1}},
      {0xA0, {{top_selectarg1, T, D, top_selectarg1, T, D, 3}, bta1, fin}, {-1, 1, -1, 0}},
      {0xB0, {s0, {top_blendtexturealpha, T, C, top_selectarg2, T, C, 3}, bta1, fin}, {0, 2, -1, 1}},
      {0xD0,
       {s0, {top_addsigned, C, T, top_addsigned, C, T, 2}, {top_modulate2x, C, T, top_modulate2x, C, T, 3}, fin},
       {0, -1, 1, 2}},
      {0xF0,
       {s0, {top_addsigned, C, T, top_selectarg1, C, T, 2}, {top_modulate2x, C, T, top_selectarg1, C, T, 3},
        {top_blendtexturealpha, T, C, top_selectarg1, C, T, 1}, fin},
       {0, 3, 1, 2}},
      // The masks no mesh file holds draw their lowest layer as a single stage.
      {0x20, {{top_modulate, T, D, top_modulate, T, D, 1}}, {-1, 0, -1, -1}},
      {0x40, {{top_modulate, T, D, top_modulate, T, D, 2}}, {-1, -1, 0, -1}},
      {0x60, {{top_modulate, T, D, top_modulate, T, D, 1}}, {-1, 0, -1, -1}},
      {0xC0, {{top_modulate, T, D, top_modulate, T, D, 2}}, {-1, -1, 0, -1}},
      {0xE0, {{top_modulate, T, D, top_modulate, T, D, 1}}, {-1, 0, -1, -1}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.mask);
    // A texture left by an earlier row would spoil the check for -1: 0x70 puts layer 1 on stage 2,
    // where 0x90 has its final stage without a texture.
    for (uint32_t i = 0; i < gfx_stage_count; ++i) device.set_texture(i, nullptr);
    section(r.mask);
    for (uint32_t i = 0; i < r.stages.size(); ++i) {
      SCOPED_TRACE(i);
      const stage_row& e = r.stages[i];
      EXPECT_EQ(tss(i, gfx_tss::color_op), e.op);
      EXPECT_EQ(tss(i, gfx_tss::color_arg1), e.arg1);
      EXPECT_EQ(tss(i, gfx_tss::color_arg2), e.arg2);
      EXPECT_EQ(tss(i, gfx_tss::alpha_op), e.aop);
      EXPECT_EQ(tss(i, gfx_tss::alpha_arg1), e.aarg1);
      EXPECT_EQ(tss(i, gfx_tss::alpha_arg2), e.aarg2);
      EXPECT_EQ(layer_on(i), e.layer);
    }
    const auto n = static_cast<uint32_t>(r.stages.size());
    // The stage after the program must be disabled, since the pipeline stops there and later
    // stages may still hold a longer program. For mask 0x00 this is stage 0 itself.
    EXPECT_EQ(tss(n, gfx_tss::color_op), top_disable);
    EXPECT_EQ(tss(n, gfx_tss::alpha_op), top_disable);
    for (int l = 0; l < 4; ++l) EXPECT_EQ(gfx_vertex_params().layer_set[l], r.sets[l]) << "layer " << l;
  }
}

TEST_F(RenderState, blend_modes_set_their_row_and_sections_write_depth_only_when_opaque) {
  struct row {
    uint32_t mode;
    uint32_t blend, op, src, dest, test, z_write;
  };
  // Modes 0 and 1 write depth, and mode 1 adds an alpha test. Modes 2 to 7 blend and leave depth
  // alone. Modes 8 and 1000 do not blend, yet they do not write depth either, so they are not the
  // same as mode 0.
  const row rows[] = {
      {0, 0, 0, 0, 0, 0, 1},
      {1, 0, 0, 0, 0, 1, 1},
      {2, 1, blend_op_add, blend_srcalpha, blend_invsrcalpha, 0, 0},
      {3, 1, blend_op_add, blend_srcalpha, blend_one, 0, 0},
      {4, 1, blend_op_subtract, blend_one, blend_destalpha, 0, 0},
      {5, 1, blend_op_add, blend_srcalpha, blend_invsrcalpha, 0, 0},
      {6, 1, blend_op_add, blend_srcalpha, blend_one, 0, 0},
      {7, 1, blend_op_subtract, blend_one, blend_srcalpha, 0, 0},
      {8, 0, 0, 0, 0, 0, 0},
      {1000, 0, 0, 0, 0, 0, 0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.mode);
    material.blend_mode = r.mode;
    section(0x10);
    EXPECT_EQ(rs(gfx_rs::alpha_blend), r.blend);
    // Without blending the operation and factors have no effect, so the zeros in those rows are
    // fillers and are not compared.
    if (r.blend) {
      EXPECT_EQ(rs(gfx_rs::blend_op), r.op);
      EXPECT_EQ(rs(gfx_rs::src_blend), r.src);
      EXPECT_EQ(rs(gfx_rs::dest_blend), r.dest);
    }
    EXPECT_EQ(rs(gfx_rs::alpha_test), r.test);
    EXPECT_EQ(rs(gfx_rs::z_write), r.z_write);
    // With these two values a pixel of alpha 129 passes and one of alpha 128 is dropped.
    if (r.test) {
      EXPECT_EQ(rs(gfx_rs::alpha_func), cmp_greater);
      EXPECT_EQ(rs(gfx_rs::alpha_ref), 128u);
    }
  }
}

TEST_F(RenderState, the_first_draw_after_the_defaults_sends_its_mode_even_a_mode_above_7) {
  // The default states blend; a mode above 7 draws opaque, also as the first mode sent.
  gfx_set_default_render_states();
  material.blend_mode = 9;
  section(0x10);
  // Would still be 1 from the defaults if mode 9 were taken for a mode already sent.
  EXPECT_EQ(rs(gfx_rs::alpha_blend), 0u);
  EXPECT_EQ(rs(gfx_rs::alpha_test), 0u);
}

TEST_F(RenderState, a_half_transparent_tint_blends_an_opaque_layer_without_depth_writes) {
  gfxRenderParams p;
  p.flags = GFX_RP_TINT;
  p.tint[0] = 0.25f, p.tint[1] = 0.5f, p.tint[2] = 0.75f, p.tint[3] = 0.5f;
  // Starts with a bit set to show that the call adds 0x10 to the caller's value and keeps what was
  // there.
  uint32_t vp = 0x1;
  material.blend_mode = 0;
  section(0x10 | 0x800, &p, &vp);  // the node flags carry the cull bit of a translucent instance
  EXPECT_EQ(vp, 0x11u);
  // The tint's alpha of 0.5 turns the material's mode 0 into mode 2 for this section, which also
  // switches depth writes off.
  EXPECT_EQ(gfx_cache().blend_mode, 2u);
  EXPECT_EQ(rs(gfx_rs::alpha_blend), 1u);
  EXPECT_EQ(rs(gfx_rs::z_write), 0u);
  EXPECT_EQ(rs(gfx_rs::cull), cull_ccw);
  EXPECT_FLOAT_EQ(gfx_vertex_params().tint[1], 0.5f);
  EXPECT_FLOAT_EQ(gfx_vertex_params().tint[3], 0.5f);
  // A bone mesh in constant light without CPU vertices keeps its own colour.
  adapters().current->detail_flags &= ~detail_cpu_vertices;
  // The red tint of 0.25 gives way to 1.0, but the alpha of 0.5 still applies, so the mesh keeps
  // fading.
  gfxSetSectionRenderState(&material, 0x10, &p, &vp, true, true);
  EXPECT_FLOAT_EQ(gfx_vertex_params().tint[0], 1.0f);
  EXPECT_FLOAT_EQ(gfx_vertex_params().tint[3], 0.5f);
  // Without a tint an opaque section stays opaque.
  section(0x10);
  EXPECT_EQ(rs(gfx_rs::alpha_blend), 0u);
  EXPECT_EQ(rs(gfx_rs::z_write), 1u);
  EXPECT_EQ(rs(gfx_rs::cull), cull_none);
}

TEST_F(RenderState, layer3_takes_its_alpha_from_the_texture_factor_above_mode_4) {
  material.layer3_factor_alpha = 0x40;
  material.factor_color = 0x11223344;
  struct row {
    uint32_t flags, layer3_mode;
    uint32_t factor;
    uint32_t stage, color_op, alpha_op, alpha_arg2;  // the stage of layer 3
    uint32_t final_stage_arg;                         // FINAL in the last stage (when there is one)
  };
  // The factor's top byte comes from layer3_factor_alpha when the layer 3 mode is above 4: 0x40
  // alone gives 0x40000000, and over factor_color 0x11223344 it gives 0x40223344. With layer 0
  // below, that byte weights the blend, 0x40 / 255 or about a quarter; with layer 3 alone it
  // becomes the output alpha.
  const row rows[] = {
      {0x80, 5, 0x40000000, 0, top_modulate, top_selectarg2, ta_tfactor, 0},
      {0x80, 4, 0, 0, top_modulate, top_modulate, ta_diffuse, 0},
      {0x90, 5, 0x40000000, 1, top_blendfactoralpha, top_selectarg2, ta_current, ta_diffuse},
      {0x90, 2, 0, 1, top_blendtexturealpha, top_selectarg2, ta_current, ta_diffuse},
      {0x90 | mat_texture_factor, 6, 0x40223344, 1, top_blendfactoralpha, top_selectarg2, ta_current, ta_tfactor},
      {0x10 | mat_texture_factor, 0, 0x11223344, 0, top_modulate, top_modulate, ta_tfactor, 0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.flags);
    material.layer3_blend_mode = r.layer3_mode;
    section(r.flags);
    EXPECT_EQ(rs(gfx_rs::texture_factor), r.factor);
    EXPECT_EQ(tss(r.stage, gfx_tss::color_op), r.color_op);
    EXPECT_EQ(tss(r.stage, gfx_tss::alpha_op), r.alpha_op);
    EXPECT_EQ(tss(r.stage, gfx_tss::alpha_arg2), r.alpha_arg2);
    if (r.final_stage_arg != 0) {
      EXPECT_EQ(tss(2, gfx_tss::color_arg2), r.final_stage_arg);
    }
  }
}

TEST_F(RenderState, clamp_bits_set_the_address_modes_of_layers_0_and_1) {
  section(0x30 | mat_clamp_u0 | mat_clamp_v1);
  EXPECT_EQ(tss(0, gfx_tss::address_u), address_clamp);
  EXPECT_EQ(tss(0, gfx_tss::address_v), address_wrap);
  EXPECT_EQ(tss(1, gfx_tss::address_u), address_wrap);
  EXPECT_EQ(tss(1, gfx_tss::address_v), address_clamp);
  section(0xF0 | mat_clamp_u1);  // layer 1 on stage 3
  // Stage 0 was clamped by the section before, so wrapping must be sent again. The clamp bit
  // follows layer 1 to whichever stage reads it.
  EXPECT_EQ(tss(0, gfx_tss::address_u), address_wrap);
  EXPECT_EQ(tss(3, gfx_tss::address_u), address_clamp);
}

TEST_F(RenderState, texture_frame_scroll_and_scale_follow_the_instance_and_the_clock) {
  adapters().current->detail_flags |= detail_cpu_vertices;
  material.scroll_speed[0] = 2.0f, material.scroll_speed[1] = -1.0f;
  material.layer2_uv_scale[0] = 3.0f, material.layer2_uv_scale[1] = 4.0f;
  gfxRenderParams p;
  p.flags = GFX_RP_TEXTURE_FRAME | GFX_RP_TEXTURE_OFFSET;
  p.texture_frame = 7;
  p.texture_offset[0] = 0.5f, p.texture_offset[1] = 0.25f;
  section(0x50 | mat_texture_scroll, &p);
  EXPECT_EQ(gfxGetTextureFrame(), 7u);
  // Must equal the clock value the section used, so the clock may not advance in between. Scroll
  // is offset plus speed times clock: at t = 0.5 the two values would be 1.5 and -0.25.
  const float t = gfx_renderer_clock();
  EXPECT_FLOAT_EQ(gfx_vertex_params().scroll[0], 0.5f + 2.0f * t);
  EXPECT_FLOAT_EQ(gfx_vertex_params().scroll[1], 0.25f - t);
  EXPECT_FLOAT_EQ(gfx_vertex_params().layer2_scale[1], 4.0f);
  section(0x10);
  // Without GFX_RP_TEXTURE_FRAME the frame falls back to the present count, and the 7 from the
  // earlier instance does not linger.
  EXPECT_EQ(gfxGetTextureFrame(), gfx_present_count());
  EXPECT_FLOAT_EQ(gfx_vertex_params().scroll[0], 0.0f);
  // Without CPU vertices the kernels' values stay as they were.
  adapters().current->detail_flags &= ~detail_cpu_vertices;
  // The 0 expected below is what the previous section left; the offset of 0.5 in p would show if
  // the values were updated.
  section(0x50 | mat_texture_scroll, &p);
  EXPECT_FLOAT_EQ(gfx_vertex_params().scroll[0], 0.0f);
}

TEST_F(RenderState, an_image_file_list_binds_the_frame_of_the_texture_frame_counter) {
  // The list starts at layer 1, so frame i shows up as layer i + 1: counter 5 picks frame 2, which
  // reads as layer 3.
  gfxTexture* frames[3] = {&layer_textures[1], &layer_textures[2], &layer_textures[3]};
  gfxTexture list;
  list.kind = GFX_TEXTURE_LIST;
  list.frame_count = 3;
  list.frames = frames;
  material.texture[0] = &list;
  gfxRenderParams p;
  p.flags = GFX_RP_TEXTURE_FRAME;
  p.texture_frame = 5;  // 5 mod 3
  section(0x10, &p);
  EXPECT_EQ(layer_on(0), 3);
  list.frame_count = 0;  // a list without frames binds nothing
  // Layer 3 is still bound from the call before, so the empty list has to unbind it, and a frame
  // count of 0 must not reach the modulo.
  section(0x10, &p);
  EXPECT_EQ(layer_on(0), -1);
}

TEST_F(RenderState, states_are_sent_only_when_they_change_and_again_after_the_defaults) {
  material.blend_mode = 2;
  device.calls.clear();
  section(0x10 | 0x400);
  // Repeats the section unchanged, so anything logged twice below was sent without regard to the
  // remembered state.
  section(0x10 | 0x400);
  EXPECT_EQ(count("rs(alpha_blend,1)"), 1);
  EXPECT_EQ(count("rs(cull,3)"), 1);
  EXPECT_EQ(count("rs(z_write,0)"), 2);  // depth writes go with every section
  gfxQuad q;
  gfxInitQuad(&q);  // blend mode 2, as the section: only the cull mode changes
  device.calls.clear();
  gfxDrawQuad(&q);
  EXPECT_EQ(count("rs(alpha_blend,1)"), 0);
  EXPECT_EQ(count("rs(cull,1)"), 1);
  EXPECT_EQ(count("rs(lighting,0)"), 0);  // the device's lighting state turned it off already
  device.calls.clear();
  gfxDrawQuad(&q);
  EXPECT_EQ(count("rs(cull,1)"), 0);
  EXPECT_EQ(count("rs(lighting,0)"), 0);
  // Makes the device report that it is ready for a reset. A reset discards render states, so what
  // was remembered as sent no longer holds.
  device.cooperative_level = d3d_err_devicenotreset;
  device.calls.clear();
  gfxResetDevice();
  EXPECT_EQ(count("rs(lighting,0)"), 1);  // sent again with the default states
  device.calls.clear();
  gfxDrawQuad(&q);
  // The same quad skipped this state before the reset; it is sent now because the remembered blend
  // mode was dropped.
  EXPECT_EQ(count("rs(alpha_blend,1)"), 1);
  EXPECT_EQ(count("rs(lighting,0)"), 0);
}

// Mirrors the vertex layout named by the FVF: 16 bytes of position, 4 of colour and 8 of texture
// coordinates make the stride of 28. Field order and size must match for the cast below.
struct quad_vertex {
  float x, y, z, rhw;
  uint32_t color;
  float u, v;
};

TEST_F(RenderState, a_quad_is_a_strip_of_screen_vertices_at_its_scene_depth) {
  gfxListInit();
  // Near 10 and far 110 are the range that the quad depths below are measured against, so this has
  // to come before the draws.
  gfxSetOrthoMatrix(320, 240, 10, 110, 0, 1);
  gfxQuad q;
  gfxInitQuad(&q);
  gfxSetQuadRect(&q, 10, 20, 30, 40);
  gfxSetQuadVColor(&q, 3, 0x80102030);
  struct row {
    float depth, screen_z, rhw;
  };
  // Depth is first clamped to 10..110. Screen z is its position in that range times 0.001, and rhw
  // is the clamped depth times 1000. Depth 60 gives (60 - 10) / 100 * 0.001 = 0.0005 and 60000;
  // 500 counts as 110 and -5 as 10.
  const row rows[] = {{60, 0.0005f, 60000}, {500, 0.001f, 110000}, {-5, 0.0f, 10000}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.depth);
    gfxSetQuadZ(&q, r.depth);
    device.draws.clear();
    gfxDrawQuad(&q);
    ASSERT_EQ(device.draws.size(), 1u);
    const auto& d = device.draws[0];
    EXPECT_EQ(d.fvf, fvf_xyzrhw | fvf_diffuse | fvf_tex1);
    EXPECT_EQ(d.stride, 28u);
    EXPECT_EQ(d.type, gfx_primitive::triangle_strip);
    EXPECT_EQ(d.count, 2u);
    const auto* v = reinterpret_cast<const quad_vertex*>(d.vertices.data());
    // The strip runs top left, top right, bottom left, bottom right, so vertex 1 has the right
    // edge, vertex 2 the bottom edge, and vertex 3 is the corner coloured above.
    EXPECT_EQ(v[1].x, 30.0f);
    EXPECT_EQ(v[2].y, 40.0f);
    EXPECT_EQ(v[3].color, 0x80102030u);
    EXPECT_EQ(v[3].u, 1.0f);
    EXPECT_FLOAT_EQ(v[0].z, r.screen_z);
    EXPECT_FLOAT_EQ(v[0].rhw, r.rhw);
  }
  gfxListSend(false);
}

TEST_F(RenderState, quads_combine_texture_and_colour_by_blend_mode) {
  gfxQuad q;
  gfxInitQuad(&q);
  struct row {
    uint32_t mode, alpha_op;
  };
  // Colour is texture times vertex colour in all rows, and just the alpha operation varies. Modes
  // 0 and 8 use no alpha, mode 1 tests the texture's alpha by itself, and the blending modes 2 and
  // 7 multiply it by the vertex alpha.
  const row rows[] = {{0, top_disable}, {1, top_selectarg1}, {2, top_modulate}, {7, top_modulate}, {8, top_disable}};
  gfxSetQuadTex(&q, &layer_textures[0]);
  for (const row& r : rows) {
    SCOPED_TRACE(r.mode);
    gfxSetQuadBlend(&q, r.mode, 0);
    gfxDrawQuad(&q);
    EXPECT_EQ(layer_on(0), 0);
    EXPECT_EQ(tss(0, gfx_tss::color_op), top_modulate);
    EXPECT_EQ(tss(0, gfx_tss::color_arg1), ta_texture);
    EXPECT_EQ(tss(0, gfx_tss::color_arg2), ta_diffuse);
    EXPECT_EQ(tss(0, gfx_tss::alpha_op), r.alpha_op);
    EXPECT_EQ(tss(0, gfx_tss::address_u), address_clamp);
    EXPECT_EQ(tss(1, gfx_tss::color_op), top_disable);
  }
  // The quad still has blend mode 8 from the last row. Layer 0 is bound from that draw, so drawing
  // without a texture must clear the binding.
  gfxSetQuadTex(&q, nullptr);
  gfxDrawQuad(&q);
  EXPECT_EQ(layer_on(0), -1);
  EXPECT_EQ(tss(0, gfx_tss::color_op), top_disable);  // the vertex colour alone
  EXPECT_EQ(tss(0, gfx_tss::alpha_op), top_disable);
}

TEST_F(RenderState, scenes_hand_their_view_and_projection_to_the_device) {
  gfxListInit();
  gfxSetPerspectiveMatrix(90, 320, 240, 1, 100, 0, 1);
  matrix4x4 view;
  // One recognisable translation value, enough to tell this view from an identity matrix.
  view.m[12] = 5.0f;
  gfxSetViewMatrix(view);
  gfxListSend(false);
  EXPECT_EQ(device.transforms[static_cast<int>(gfx_transform::view)].m[12], 5.0f);
  // Compared with the scene's own matrix, so this checks the hand-over and not how the projection
  // is calculated.
  EXPECT_EQ(device.transforms[static_cast<int>(gfx_transform::projection)].m[0],
            gfx_root_scene().projection.m[0]);
}

}  // namespace
}  // namespace zv
