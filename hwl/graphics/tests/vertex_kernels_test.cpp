// The vertex kernels against vertices worked out by hand.
#include "hwl/graphics/vertex_kernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "hwl/graphics/d3d_adapter.h"
#include "hwl/graphics/mesh_instance.h"
#include "core/base/random.h"

namespace zv {
namespace {

// The fixture is built anew for each test, so the constructor puts back the vertex, parameters and
// lights that an earlier test changed. The adapter globals point at the fixture's own adapter, and
// the destructor restores the saved copy before that adapter goes.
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
    // Indexed by layer. None of layers 1 to 3 writes to the set of its own number, so a kernel
    // that confuses a layer with its set gives a wrong pair somewhere.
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
  // A fatal gtest assertion needs a function that returns void, which run does not, so the null
  // check has its own function.
  static void ASSERT_KERNEL(uint32_t index) { ASSERT_NE(gfxVertexKernelTable[index], nullptr) << index; }

  adapter_globals saved_;
  d3d_adapter adapter_;
  gfxVertex source;
  gfxMeshInstance in{};
};

// Bits 0x20 (lights) and 0x40 (constant colour) exclude each other. Of the 256 indexes 64 have
// both set and hold null, which leaves 192.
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
  // Bit 0x80 marks a skinned vertex and matters to the environment step alone, so without bit 0x08
  // the result is still a plain copy.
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
    // Rows other than 0x01 leave uv empty, and that zero fill is not read. A low digit of F runs
    // the four coordinate steps; 0x10 runs none of them and expects the source's pairs.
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
  // Red is 128 x 3 = 384, held at 255; green is 64 x -1 = -64, held at 0; blue and alpha are
  // multiplied by 1.
  EXPECT_EQ(run(0x10).diffuse, 0xFFFF0020u);
  // With no light facing the vertex the tinted lit colour is the tinted colour.
  in.light_count = 1;
  // The light left over points against the normal, so its product is -1 and it adds nothing.
  // tint[2] is still 1, which keeps blue at 32.
  in.lights[0] = in.lights[1];
  p.tint[0] = 0.5f, p.tint[1] = 0.25f, p.tint[3] = 0.5f;
  EXPECT_EQ(run(0x30).diffuse, 0x80401020u);
}

TEST_F(VertexKernels, environment_coordinates_of_local_and_world_vertices) {
  set_detail(detail_env_maps);
  // Unskinned: the eye 4 along +z in mesh space, the mesh turned so that mesh -z is world +y.
  in.eye[0] = 1, in.eye[1] = 2, in.eye[2] = 7;
  in.local_to_world = matrix4x4();
  // Vectors multiply from the left, so m[8] to m[10] say where mesh z goes. With m[9] = -1 the
  // reflected (0, 0, -0.8) becomes (0, 0.8, 0).
  in.local_to_world.m[5] = 0, in.local_to_world.m[6] = 1, in.local_to_world.m[9] = -1, in.local_to_world.m[10] = 0;
  gfxVertex out = run(0x08);
  // d = (0, 0, 4), k = 1 / 5, v = (0, 0, 0.8), r = -v, w = (0, 0.8, 0), k2 = 1.
  EXPECT_FLOAT_EQ(out.uv[2][0], 0.5f);
  EXPECT_FLOAT_EQ(out.uv[2][1], 0.1f);
  // Skinned: world space, the scene camera (none here: the origin). d = (-1, -2, -3), k = 1 / 4.25,
  // r = 2 (v.n) n - v = (1, -2, 3) / 4.25.
  out = run(0x88);
  // The divisor is 3 + 0.25 x (2 + 3) = 4.25. The reflected vector is in world space already, so
  // it skips the matrix and the second scaling: about 0.618 and 0.735.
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
  // The source's specular is 0, so the set bits show that the kernel wrote it: white, with the
  // finished diffuse alpha on top. That alpha is 255 here and 128 (0x80) after the tint.
  EXPECT_EQ(out.specular, 0xFFFFFFFFu);
  out = run(0x30);
  EXPECT_EQ(out.diffuse, 0x80401020u);
  EXPECT_EQ(out.specular, 0x80FFFFFFu);
}

TEST_F(VertexKernels, the_dispatch_adds_bones_and_swaps_lights_for_the_constant_colour) {
  gfxVertex out;
  // The first flag adds bit 0x80 and the second swaps bit 0x20 for 0x40, so the same base index
  // serves both calls.
  gfx_run_vertex_kernel(0x20, false, true, 1, &source, &out, &in);  // index 0x40
  EXPECT_EQ(out.diffuse, 0xFFE4FFFFu);  // 128 + 100, 64 + 200 -> 255, 32 + 300 -> 255
  gfx_run_vertex_kernel(0x20, true, false, 1, &source, &out, &in);  // index 0xA0
  EXPECT_EQ(out.diffuse, 0xFFC0C0FFu);
}

// A kernel's steps written out plainly from their rules, with the maths library's rounding to
// nearest and its maximum, one vertex at a time.
struct plain_kernel {
  bool env_maps, device_lit;
  const gfxMeshInstance& in;
  const gfxVertexParams& p;

  static uint32_t ch(uint32_t c, int shift) { return (c >> shift) & 0xFFu; }
  // The form !(v > 0) gives 0 for a NaN too, as a NaN fails the comparison. The cast cuts off a
  // fraction, so rounded() has to round before it calls this.
  static uint32_t held(float v) { return !(v > 0.0f) ? 0u : v >= 255.0f ? 255u : static_cast<uint32_t>(v); }
  static uint32_t rounded(float v) { return held(std::nearbyint(v)); }
  static float scale(float x, float y, float z) {
    const float d = std::fmax(std::fabs(x), std::fmax(std::fabs(y), std::fabs(z))) + 0.25f * (std::fabs(y) + std::fabs(z));
    return d > 0.0f ? 1.0f / d : 0.0f;
  }
  void env(const gfxVertex& s, bool skinned, float uv[2]) const {
    if (!env_maps) {
      uv[0] = s.uv[2][0], uv[1] = s.uv[2][1];
      return;
    }
    const float e[3] = {skinned ? 0.0f : in.eye[0], skinned ? 0.0f : in.eye[1], skinned ? 0.0f : in.eye[2]};
    float d[3], v[3];
    for (int c = 0; c < 3; ++c) d[c] = e[c] - s.position[c];
    const float k = scale(d[0], d[1], d[2]);
    for (int c = 0; c < 3; ++c) v[c] = d[c] * k;
    const float two_vn = 2.0f * (v[0] * s.normal[0] + v[1] * s.normal[1] + v[2] * s.normal[2]);
    float r[3];
    for (int c = 0; c < 3; ++c) r[c] = two_vn * s.normal[c] - v[c];
    if (skinned) {
      uv[0] = 0.5f + 0.5f * r[0], uv[1] = 1.0f - (0.5f + 0.5f * r[1]);
      return;
    }
    // The translation in m[12] to m[14] stays out, as a direction has no position. The matrix may
    // change the vector's length, hence the second scale.
    const float* m = in.local_to_world.m;
    const float wx = r[0] * m[0] + r[1] * m[4] + r[2] * m[8];
    const float wy = r[0] * m[1] + r[1] * m[5] + r[2] * m[9];
    const float wz = r[0] * m[2] + r[1] * m[6] + r[2] * m[10];
    const float k2 = scale(wx, wy, wz);
    uv[0] = 0.5f + 0.5f * wx * k2, uv[1] = 1.0f - (0.5f + 0.5f * wy * k2);
  }
  // The index bits choose the steps: 0x01 scroll, 0x02 to 0x08 layers 1 to 3, 0x10 tint, 0x20
  // lights, 0x40 constant colour, 0x80 skinned. Layers read the source s and write the copy o, so
  // they take unscrolled pairs. When two steps share a set the later one wins: layer 3 on set 0
  // replaces the scrolled pair.
  gfxVertex run(uint32_t f, const gfxVertex& s) const {
    gfxVertex o = s;
    if (f & 0x01) o.uv[0][0] += p.scroll[0], o.uv[0][1] += p.scroll[1];
    const int s1 = p.layer_set[1], s2 = p.layer_set[2], s3 = p.layer_set[3];
    // A set number outside 0 to 3, such as -1, switches the layer off instead of writing past the
    // four sets.
    if ((f & 0x02) && s1 >= 0 && s1 < 4) o.uv[s1][0] = s.uv[1][0], o.uv[s1][1] = s.uv[1][1];
    if ((f & 0x04) && s2 >= 0 && s2 < 4) o.uv[s2][0] = s.uv[2][0] * p.layer2_scale[0], o.uv[s2][1] = s.uv[2][1] * p.layer2_scale[1];
    if ((f & 0x08) && s3 >= 0 && s3 < 4) env(s, (f & 0x80) != 0, o.uv[s3]);
    const uint32_t c = s.diffuse;
    const bool tint = (f & 0x10) != 0, lights = (f & 0x20) != 0, constant = (f & 0x40) != 0;
    // The tinted channel is rounded before light is added, and the order shows: 12 x 0.125 = 1.5
    // gives 2, plus 1 is 3, while 2.5 rounded at the end would give 2.
    auto tinted = [&](int shift, int i) { return static_cast<float>(rounded(static_cast<float>(ch(c, shift)) * p.tint[i])); };
    if ((lights || constant) && device_lit) {
      if (tint) o.diffuse = rounded(static_cast<float>(ch(c, 24)) * p.tint[3]) << 24 | static_cast<uint32_t>(tinted(16, 0)) << 16 |
                            static_cast<uint32_t>(tinted(8, 1)) << 8 | static_cast<uint32_t>(tinted(0, 2));
      o.specular = 0x00FFFFFFu | (o.diffuse & 0xFF000000u);
    } else if (lights || constant) {
      float add[3];
      if (lights) {
        float sum[3] = {0, 0, 0};
        for (uint32_t i = 0; i < in.light_count && i < 8; ++i) {
          const gfxInstanceLight& l = in.lights[i];
          const float d = l.direction[0] * s.normal[0] + l.direction[1] * s.normal[1] + l.direction[2] * s.normal[2];
          if (d > 0.0f)
            for (int k = 0; k < 3; ++k) sum[k] += d * l.color[k];
        }
        // The sum is rounded once, after the last light, and may pass 255: a light of colour 1
        // straight along the normal adds 256, which fills a channel even from 0.
        for (int k = 0; k < 3; ++k) add[k] = std::nearbyint(sum[k] * 256.0f);
      } else {
        for (int k = 0; k < 3; ++k) add[k] = static_cast<float>(in.constant_color[k]);
      }
      const int shifts[3] = {16, 8, 0};
      uint32_t rgb = 0;
      for (int k = 0; k < 3; ++k) {
        const float base = tint ? tinted(shifts[k], k) : static_cast<float>(ch(c, shifts[k]));
        rgb |= held(base + add[k]) << shifts[k];
      }
      const uint32_t a = tint ? rounded(static_cast<float>(ch(c, 24)) * p.tint[3]) : ch(o.diffuse, 24);
      o.diffuse = a << 24 | rgb;
    } else if (tint) {
      o.diffuse = rounded(static_cast<float>(ch(c, 24)) * p.tint[3]) << 24 | static_cast<uint32_t>(tinted(16, 0)) << 16 |
                  static_cast<uint32_t>(tinted(8, 1)) << 8 | static_cast<uint32_t>(tinted(0, 2));
    }
    return o;
  }
};

TEST_F(VertexKernels, every_kernel_gives_the_plain_steps_results_on_generated_vertices) {
  // Values that land on rounding ties and on the ends of the channels come up often: tints are
  // multiples of 1/8, colours and constant colours cover the whole range and beyond.
  zv_srand(77);
  auto pick = [](float lo, float hi) { return lo + (hi - lo) * zv_rand_unit(); };
  constexpr int count = 64;
  gfxVertex src[count], got[count];
  for (gfxVertex& v : src) {
    std::memset(&v, 0, sizeof v);
    for (int c = 0; c < 3; ++c) v.position[c] = pick(-4, 4), v.normal[c] = pick(-1, 1);
    v.diffuse = static_cast<uint32_t>(zv_rand()) << 17 ^ static_cast<uint32_t>(zv_rand()) << 2 ^ static_cast<uint32_t>(zv_rand());
    v.specular = 0x00FFFFFFu | (v.diffuse & 0xFF000000u);
    for (auto& uv : v.uv) uv[0] = pick(-2, 2), uv[1] = pick(-2, 2);
    v.uv[3][0] = v.uv[3][1] = 0;
  }
  src[0].normal[0] = src[0].normal[1] = src[0].normal[2] = 0;  // no length to divide by
  for (int round = 0; round < 6; ++round) {
    gfxVertexParams& p = gfx_vertex_params();
    p.scroll[0] = pick(-1, 1), p.scroll[1] = pick(-1, 1);
    p.layer2_scale[0] = pick(-3, 3), p.layer2_scale[1] = pick(-3, 3);
    // Eighths are exact in a float, so true ties occur: channel 4 at 1/8 is 0.5 and rounds to 0,
    // channel 12 is 1.5 and rounds to 2.
    for (float& t : p.tint) t = static_cast<float>(zv_rand() % 9) / 8.0f;
    // Three layouts: layers on separate sets, layer 2 switched off, and layer 3 alone on set 0,
    // over the scrolled pair. Six rounds use each layout twice.
    const int32_t sets[3][4] = {{0, 3, 1, 2}, {0, 1, -1, 2}, {-1, -1, -1, 0}};
    std::memcpy(p.layer_set, sets[round % 3], sizeof p.layer_set);
    in.light_count = static_cast<uint32_t>(zv_rand() % 9);
    for (gfxInstanceLight& l : in.lights) {
      for (int c = 0; c < 3; ++c) l.direction[c] = pick(-1, 1), l.color[c] = pick(0, 1.5f);
    }
    for (int32_t& k : in.constant_color) k = zv_rand() % 700 - 200;
    for (float& e : in.eye) e = pick(-10, 10);
    for (float& m : in.local_to_world.m) m = pick(-1, 1);
    const uint32_t details[] = {0u, detail_env_maps, detail_d3d_lighting, detail_env_maps | detail_d3d_lighting};
    for (uint32_t detail : details) {
      set_detail(detail);
      const plain_kernel plain{(detail & detail_env_maps) != 0, (detail & detail_d3d_lighting) != 0, in, p};
      for (uint32_t index = 0; index < 256; ++index) {
        if ((index & 0x60) == 0x60) continue;
        // The 64 vertices go through one call, where the fixture's run passes one, so an error in
        // stepping from vertex to vertex shows here.
        gfxVertexKernelTable[index](src, got, &in, count);
        for (int i = 0; i < count; ++i) {
          const gfxVertex want = plain.run(index, src[i]);
          // Comparing bytes is stricter than ==, as 0 and -0 differ. The kernels must therefore do
          // their float operations in an order that rounds like the plain one.
          ASSERT_EQ(std::memcmp(&got[i], &want, sizeof want), 0)
              << "index " << std::hex << index << " detail " << detail << std::dec << " vertex " << i << " round " << round;
        }
      }
    }
  }
}

}  // namespace
}  // namespace zv
