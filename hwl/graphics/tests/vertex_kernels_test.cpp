// The vertex kernels against vertices worked out by hand.
#include "hwl/graphics/vertex_kernels.h"

#include <gtest/gtest.h>

#include <cstring>

#include "hwl/graphics/d3d_adapter.h"
#include "hwl/graphics/mesh_instance.h"

namespace zv {
namespace {

class VertexKernels : public ::testing::Test {
protected:
  VertexKernels() {
    saved_ = adapters();
    adapters().current = &adapter_;
    set_detail(0);
    // A vertex at (1, 2, 3) facing +y, colour A 255 R 128 G 64 B 32, its three pairs and no set 3.
    std::memset(&source, 0, sizeof source);
    source.position[0] = 1, source.position[1] = 2, source.position[2] = 3;
    source.normal[1] = 1;
    source.diffuse = 0xFF804020;
    source.specular = 0x00000000;
    const float uv[3][2] = {{0.25f, 0.5f}, {0.75f, 0.125f}, {0.5f, 0.25f}};
    std::memcpy(source.uv, uv, sizeof uv);
    // The section's values: scroll, layer-2 scale, tint, and the sets of a four-layer material.
    gfxVertexParams& p = gfx_vertex_params();
    p = gfxVertexParams();
    p.scroll[0] = 0.5f, p.scroll[1] = -0.25f;
    p.layer2_scale[0] = 2, p.layer2_scale[1] = 4;
    p.tint[0] = 0.5f, p.tint[1] = 0.25f, p.tint[2] = 1.0f, p.tint[3] = 0.5f;
    const int32_t sets[4] = {0, 3, 1, 2};
    std::memcpy(p.layer_set, sets, sizeof sets);
    // Two lights: one straight along the normal, one from behind (no share).
    in.light_count = 2;
    in.lights[0] = {{0, 1, 0, 0}, {0.25f, 0.5f, 1.0f, 1.0f}, 0};
    in.lights[1] = {{0, -1, 0, 0}, {1, 1, 1, 1}, 0};
    in.constant_color[0] = 100, in.constant_color[1] = 200, in.constant_color[2] = 300;
  }
  ~VertexKernels() override { adapters() = saved_; }
  void set_detail(uint32_t flags) {
    adapter_.detail_flags = flags;
    gfx_select_vertex_funcs();
  }
  gfxVertex run(uint32_t index) {
    gfxVertex out;
    ASSERT_KERNEL(index);
    gfxVertexKernelTable[index](&source, &out, &in, 1);
    return out;
  }
  static void ASSERT_KERNEL(uint32_t index) { ASSERT_NE(gfxVertexKernelTable[index], nullptr) << index; }

  adapter_globals saved_;
  d3d_adapter adapter_;
  gfxVertex source;
  gfxMeshInstance in{};
};

TEST_F(VertexKernels, the_table_holds_192_kernels_and_never_lights_and_constant_together) {
  int held = 0;
  for (uint32_t i = 0; i < 256; ++i) {
    held += gfxVertexKernelTable[i] != nullptr;
    EXPECT_EQ(gfxVertexKernelTable[i] == nullptr, (i & 0x60) == 0x60) << i;
  }
  EXPECT_EQ(held, 192);
}

TEST_F(VertexKernels, index_0_copies_the_vertices_exactly) {
  const gfxVertex out = run(0x00);
  EXPECT_EQ(std::memcmp(&out, &source, sizeof out), 0);
  const gfxVertex skinned = run(0x80);
  EXPECT_EQ(std::memcmp(&skinned, &source, sizeof skinned), 0);
}

TEST_F(VertexKernels, the_hand_worked_vertices) {
  struct row {
    uint32_t index;
    uint32_t diffuse;
    float uv[4][2];
  };
  // Scroll: set 0 = (0.75, 0.25). Layer 1 (set 3) = pair 1. Layer 2 (set 1) = pair 2 x (2, 4).
  // Layer 3 (set 2), environment maps off: pair 2. Tint: 128 x 0.5 = 64, 64 x 0.25 = 16,
  // 32 x 1 = 32, 255 x 0.5 = 127.5 -> 128 (ties to even). Light terms x 256: 64, 128, 256.
  const float moved[4][2] = {{0.75f, 0.25f}, {1.0f, 1.0f}, {0.5f, 0.25f}, {0.75f, 0.125f}};
  const float scrolled[4][2] = {{0.75f, 0.25f}, {0.75f, 0.125f}, {0.5f, 0.25f}, {0, 0}};
  const row rows[] = {
      {0x01, 0xFF804020, {{0.75f, 0.25f}, {0.75f, 0.125f}, {0.5f, 0.25f}, {0, 0}}},
      {0x0F, 0xFF804020, {}},
      {0x1F, 0x80401020, {}},  // tint
      {0x2F, 0xFFC0C0FF, {}},  // 128 + 64, 64 + 128, 32 + 256 held at 255; alpha as copied
      {0x3F, 0x808090FF, {}},  // 64 + 64, 16 + 128, 32 + 256 held; alpha tinted
      {0x5F, 0x80A4D8FF, {}},  // 64 + 100, 16 + 200, 32 + 300 held; constant light with tint
      {0x8F, 0xFF804020, {}},
      {0xDF, 0x80A4D8FF, {}},
      {0x10, 0x80401020, {}},
  };
  for (const row& r : rows) {
    const gfxVertex out = run(r.index);
    EXPECT_EQ(out.diffuse, r.diffuse) << std::hex << r.index;
    const float(*want)[2] = r.index == 0x01 ? r.uv : (r.index & 0x0F) == 0x0F ? moved : scrolled;
    if (r.index == 0x10) want = source.uv;
    for (int s = 0; s < 4; ++s) {
      EXPECT_EQ(out.uv[s][0], want[s][0]) << std::hex << r.index << " set " << s;
      EXPECT_EQ(out.uv[s][1], want[s][1]) << std::hex << r.index << " set " << s;
    }
    EXPECT_EQ(out.specular, source.specular) << std::hex << r.index;
    EXPECT_EQ(std::memcmp(out.position, source.position, 24), 0);
  }
}

TEST_F(VertexKernels, tint_edges) {
  gfxVertexParams& p = gfx_vertex_params();
  p.tint[0] = p.tint[1] = p.tint[2] = p.tint[3] = 1.0f;
  EXPECT_EQ(run(0x10).diffuse, source.diffuse);  // full tint keeps the colour
  p.tint[0] = 3.0f;  // above 1: held at 255 instead of spilling into the next channel
  p.tint[1] = -1.0f;
  EXPECT_EQ(run(0x10).diffuse, 0xFFFF0020u);
  // With no light facing the vertex the tinted lit colour is the tinted colour.
  in.light_count = 1;
  in.lights[0] = in.lights[1];
  p.tint[0] = 0.5f, p.tint[1] = 0.25f, p.tint[3] = 0.5f;
  EXPECT_EQ(run(0x30).diffuse, 0x80401020u);
}

TEST_F(VertexKernels, environment_coordinates_of_local_and_world_vertices) {
  set_detail(detail_env_maps);
  // Unskinned: the eye 4 along +z in mesh space, the mesh turned so that mesh -z is world +y.
  in.eye[0] = 1, in.eye[1] = 2, in.eye[2] = 7;
  in.local_to_world = matrix4x4();
  in.local_to_world.m[5] = 0, in.local_to_world.m[6] = 1, in.local_to_world.m[9] = -1, in.local_to_world.m[10] = 0;
  gfxVertex out = run(0x08);
  // d = (0, 0, 4), k = 1 / 5, v = (0, 0, 0.8), r = -v, w = (0, 0.8, 0), k2 = 1.
  EXPECT_FLOAT_EQ(out.uv[2][0], 0.5f);
  EXPECT_FLOAT_EQ(out.uv[2][1], 0.1f);
  // Skinned: world space, the scene camera (none here: the origin). d = (-1, -2, -3), k = 1 / 4.25,
  // r = 2 (v.n) n - v = (1, -2, 3) / 4.25.
  out = run(0x88);
  EXPECT_FLOAT_EQ(out.uv[2][0], 0.5f + 0.5f / 4.25f);
  EXPECT_FLOAT_EQ(out.uv[2][1], 1.0f - (0.5f - 1.0f / 4.25f));
  // Off, layer 3's set receives pair 2 unchanged.
  set_detail(0);
  EXPECT_EQ(run(0x08).uv[2][0], 0.5f);
}

TEST_F(VertexKernels, with_device_lighting_the_kernels_only_tint_and_refresh_the_specular_alpha) {
  set_detail(detail_d3d_lighting);
  gfxVertex out = run(0x20);
  EXPECT_EQ(out.diffuse, source.diffuse);
  EXPECT_EQ(out.specular, 0xFFFFFFFFu);
  out = run(0x30);
  EXPECT_EQ(out.diffuse, 0x80401020u);
  EXPECT_EQ(out.specular, 0x80FFFFFFu);
}

TEST_F(VertexKernels, the_dispatch_adds_bones_and_swaps_lights_for_the_constant_colour) {
  gfxVertex out;
  gfx_run_vertex_kernel(0x20, false, true, 1, &source, &out, &in);  // index 0x40
  EXPECT_EQ(out.diffuse, 0xFFE4FFFFu);  // 128 + 100, 64 + 200 -> 255, 32 + 300 -> 255
  gfx_run_vertex_kernel(0x20, true, false, 1, &source, &out, &in);  // index 0xA0
  EXPECT_EQ(out.diffuse, 0xFFC0C0FFu);
}

}  // namespace
}  // namespace zv
