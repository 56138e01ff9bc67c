// Mesh vertex storage and section drawing on the recording device.
#include "hwl/graphics/mesh_vertices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "hwl/graphics/d3d_adapter.h"
#include "hwl/graphics/device_objects.h"
#include "hwl/graphics/mesh_instance.h"
#include "hwl/graphics/render_state.h"
#include "hwl/graphics/tests/mesh_test_support.h"
#include "hwl/graphics/tests/renderer_fixture.h"
#include "tools/pcmesh/pcmesh_writer.h"
#include "tools/tga/tga_writer.h"

namespace zv {
namespace {

using testing_support::at;
using tools::pcmesh_description;
using tools::pcmesh_mesh;

TEST(MeshVertices, pairs_1_and_2_go_to_the_sets_the_layer_mask_asks_for) {
  gfxPositionRecord position{1, 2, 3, 0, 1, 0};
  gfxAttributeRecord attribute{0x80112233, {{0.1f, 0.2f}, {1.1f, 1.2f}, {2.1f, 2.2f}}};
  const gfxIndexPair pair{0, 0};
  struct row {
    uint32_t mask;
    int set[4];  // which pair each set holds: 0, 1, 2, or -1 for (0, 0)
  };
  const row rows[] = {
      {0x00, {0, 1, 2, -1}}, {0x10, {0, 1, 2, -1}}, {0x30, {0, 1, 2, -1}}, {0xC0, {0, 1, 2, -1}},
      {0x70, {0, -1, 2, -1}},  // pair 2 overwrites pair 1 in set 2; set 1 is left empty
      {0x80, {2, 1, -1, -1}},  {0xA0, {2, 1, -1, -1}}, {0x90, {0, 2, -1, -1}},
      {0xB0, {0, 2, 1, -1}},   {0xF0, {0, -1, 2, 1}},
  };
  for (const row& r : rows) {
    gfxVertex v;
    gfx_expand_vertices(&v, 1, &pair, &position, sizeof position, &attribute, r.mask);
    EXPECT_EQ(v.position[2], 3.0f);
    EXPECT_EQ(v.normal[1], 1.0f);
    EXPECT_EQ(v.diffuse, 0x80112233u);
    EXPECT_EQ(v.specular, 0x80FFFFFFu);
    for (int s = 0; s < 4; ++s) {
      const float want = r.set[s] < 0 ? 0.0f : attribute.uv[r.set[s]][0];
      EXPECT_EQ(v.uv[s][0], want) << "mask " << r.mask << " set " << s;
    }
  }
}

class SectionDrawing : public RendererTest {
protected:
  SectionDrawing() {
    for (const char* n : {"t0", "t1", "t2", "t3"}) dir.write(std::string(n) + ".tga", tools::tga_solid(2, 2, 1, 2, 3, 255, 32));
  }
  void begin(bool cpu_vertices) {
    start();
    d3d_adapter* a = adapters().current;
    a->detail_flags = cpu_vertices ? (a->detail_flags | detail_cpu_vertices) : (a->detail_flags & ~detail_cpu_vertices);
    frame();
  }
  void frame() {
    gfxListInit();
    gfxSetPerspectiveMatrix(90, 320, 240, 1, 100, 0, 1);
    gfxSetViewMatrix(matrix4x4());
  }
  gfxMesh* load(const std::string& name, const pcmesh_description& d) {
    dir.write(name + ".pcmesh", tools::pcmesh_bytes(d));
    return gfxLoadMesh(name.c_str());
  }
  // Two quads in sections of their own: section 0 plain, section 1 with texture scrolling.
  static pcmesh_description two_sections() {
    pcmesh_description d;
    pcmesh_mesh m = tools::pcmesh_quad("pair", 1, 0xFF808080);
    for (int i = 0; i < 4; ++i) m.pairs.push_back(m.pairs[static_cast<size_t>(i)]);
    m.sections.push_back({4, 1, std::nullopt, std::nullopt});
    d.meshes.push_back(m);
    d.materials.push_back(tools::pcmesh_texture_material("t0"));
    d.materials.push_back(tools::pcmesh_texture_material("t0"));
    d.materials[1].flags |= 0x200000;
    return d;
  }
  std::vector<const fake_device::draw*> mesh_draws() const {
    std::vector<const fake_device::draw*> out;
    for (const auto& d : device.draws)
      if (d.fvf == gfx_mesh_vertex_format) out.push_back(&d);
    return out;
  }
  int count(const std::string& call) const {
    int n = 0;
    for (const auto& c : device.calls) n += c == call;
    return n;
  }
};

TEST_F(SectionDrawing, without_cpu_processing_every_section_of_a_boneless_mesh_is_in_the_buffer) {
  begin(false);
  gfxMesh* m = load("pair", two_sections());
  ASSERT_NE(m, nullptr);
  const gfxMeshVertices* store = m->vertex_store;
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(store->system_count, 0u);
  EXPECT_EQ(store->buffer_count, 8u);
  EXPECT_EQ(m->sections[0].in_buffer, 1u);
  EXPECT_EQ(m->sections[1].first_vertex, 4u);
  ASSERT_NE(store->buffer, nullptr);
  EXPECT_NE(store->buffer->name, 0u);
  gfxListAddMesh(m, at(0, 0, 10), nullptr);
  device.calls.clear();
  gfxListSend(true);
  EXPECT_EQ(count("stream(" + std::to_string(store->buffer->name) + ")"), 1);  // once for both sections
  EXPECT_EQ(count("draw(0,2)") + count("draw(4,2)"), 2);
  EXPECT_EQ(count("fvf(1234)"), 2);
  gfxReleaseMesh(m);
  EXPECT_EQ(device.released_vertex_buffers, 1);
  EXPECT_EQ(m->vertex_store, nullptr);
  // A file's mesh that carries the scratch meshes' flags still gives its store back.
  pcmesh_description flagged = two_sections();
  flagged.meshes[0].name = "flagged";
  flagged.meshes[0].flags = 0x3000;
  gfxMesh* f = load("flagged", flagged);
  ASSERT_NE(f, nullptr);
  gfxReleaseMesh(f);
  EXPECT_EQ(f->vertex_store, nullptr);
  EXPECT_EQ(device.released_vertex_buffers, 2);
}

TEST_F(SectionDrawing, with_cpu_processing_the_sections_with_work_live_in_memory) {
  begin(true);
  gfxMesh* m = load("pair", two_sections());
  ASSERT_NE(m, nullptr);
  const gfxMeshVertices* store = m->vertex_store;
  EXPECT_EQ(store->system_count, 4u);
  EXPECT_EQ(store->buffer_count, 4u);
  EXPECT_EQ(m->sections[0].in_buffer, 1u);
  EXPECT_EQ(m->sections[0].first_vertex, 0u);
  EXPECT_EQ(m->sections[1].in_buffer, 0u);
  EXPECT_EQ(m->sections[1].first_vertex, 0u);  // each store counts its own
  EXPECT_EQ(store->system[2].uv[0][1], 1.0f);
  EXPECT_EQ(store->system[2].specular, 0xFFFFFFFFu);
}

TEST_F(SectionDrawing, a_buffer_section_of_four_layers_keeps_the_buffer_layout) {
  begin(false);
  pcmesh_description d;
  pcmesh_mesh quad = tools::pcmesh_quad("layers", 1, ~0u);
  for (auto& a : quad.attributes) a.uv = {{{0.1f, 0}, {0.2f, 0}, {0.3f, 0}}};
  d.meshes.push_back(quad);
  tools::pcmesh_material mat;
  mat.flags = 0xF0;
  mat.layer_names = {"t0", "t1", "t2", "t3"};
  d.materials.push_back(mat);
  gfxMesh* m = load("layers", d);
  ASSERT_NE(m, nullptr);
  const gfxVertex& v = m->vertex_store->buffer->vertices[0];
  EXPECT_EQ(v.uv[3][0], 0.2f);  // pair 1
  EXPECT_EQ(v.uv[2][0], 0.3f);  // pair 2
  EXPECT_EQ(v.uv[0][0], 0.1f);
}

TEST_F(SectionDrawing, the_first_tinted_draw_moves_a_buffered_mesh_into_memory_once) {
  begin(false);
  gfxMesh* m = load("pair", two_sections());
  ASSERT_NE(m, nullptr);
  gfxRenderParams tint;
  tint.flags = GFX_RP_TINT;
  tint.tint[0] = tint.tint[1] = tint.tint[2] = tint.tint[3] = 1.0f;
  gfxListAddMesh(m, at(0, 0, 10), &tint);
  printed().clear();
  gfxListSend(true);
  EXPECT_EQ(printed(), "Forcing VertexShading For Mesh: pair\n");
  const gfxMeshVertices* store = m->vertex_store;
  EXPECT_EQ(store->buffer, nullptr);
  EXPECT_EQ(store->system_count, 8u);
  EXPECT_EQ(m->sections[0].in_buffer, 0u);
  EXPECT_EQ(m->sections[1].first_vertex, 4u);
  EXPECT_EQ(device.released_vertex_buffers, 1);
  // Every section now draws from memory, and the message does not come again.
  frame();
  gfxListAddMesh(m, at(0, 0, 10), &tint);
  gfxListAddMesh(m, at(0, 0, 10), nullptr);
  printed().clear();
  device.draws.clear();
  gfxListSend(true);
  EXPECT_EQ(printed(), "");
  EXPECT_EQ(mesh_draws().size(), 4u);
  for (const auto* d : mesh_draws()) EXPECT_FALSE(d->from_buffer);
}

TEST_F(SectionDrawing, a_memory_section_without_cpu_processing_or_tint_is_drawn_as_stored) {
  begin(false);
  pcmesh_description d = two_sections();
  d.meshes[0].bones = {tools::pcmesh_matrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
  for (auto& p : d.meshes[0].positions) p.weights = {1, 0, 0, 0};
  gfxMesh* m = load("pair", d);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->vertex_store->buffer, nullptr);  // meshes with bones live in memory
  gfxListAddMesh(m, at(0, 0, 10), nullptr);
  gfxListSend(true);
  const auto draws = mesh_draws();
  ASSERT_EQ(draws.size(), 2u);
  // Section 1 scrolls its texture, but nothing processes it: the stored coordinates are drawn.
  for (const auto* dr : draws) EXPECT_EQ(dr->vertex(3).uv[0][0], 1.0f);
}

// A strip of two rows weighted between two bones; bone 1 raised by `lift` in the instance's pose.
struct pose {
  matrix4x4 bones[2];
  gfxRenderParams params;
  explicit pose(float lift) {
    bones[1].m[13] = lift;
    params.bones = bones;
    params.bone_count = 2;
  }
};

TEST_F(SectionDrawing, skinning_blends_the_bones_of_each_instance_into_its_own_pose) {
  begin(true);
  pcmesh_description d;
  pcmesh_mesh strip = tools::pcmesh_two_bone_strip("bend", 2, 2, 2, 0xFF00FF00);
  strip.flags = 0;
  // Section 0 opaque, section 1 translucent: the opaque sections of every instance are drawn
  // before the translucent ones, so two instances' sections interleave.
  strip.pairs.insert(strip.pairs.end(), strip.pairs.begin(), strip.pairs.end());
  strip.sections[0].vertex_count = 6;
  strip.sections.push_back({6, 1, std::nullopt, std::nullopt});
  d.meshes.push_back(strip);
  d.materials.push_back(tools::pcmesh_texture_material("t0"));
  d.materials.push_back(tools::pcmesh_texture_material("t0", 2));
  gfxMesh* m = load("bend", d);
  ASSERT_NE(m, nullptr);
  pose a(1.0f), b(-3.0f);
  gfxListAddMesh(m, at(-2, 0, 10), &a.params);
  gfxListAddMesh(m, at(2, 0, 10), &b.params);
  gfxListSend(true);
  const auto draws = mesh_draws();
  ASSERT_EQ(draws.size(), 4u);
  // Positions are world positions from the bones (the device's world transform is the identity):
  // the foot rows stay, the top rows move by the lift, the middle rows by half of it.
  // Draw order: the opaque sections (b's first: equal keys in one bucket draw the last added
  // first), then the translucent ones; each with its own instance's pose.
  std::vector<float> tops, mids;
  for (const auto* dr : draws) tops.push_back(dr->vertex(4).position[1]), mids.push_back(dr->vertex(2).position[1]);
  EXPECT_EQ(tops, (std::vector<float>{-1.0f, 3.0f, -1.0f, 3.0f}));  // 2 - 3 and 2 + 1
  EXPECT_EQ(mids, (std::vector<float>{-0.5f, 1.5f, -0.5f, 1.5f}));
  EXPECT_EQ(draws[0]->vertex(0).position[1], 0.0f);  // the foot stays
  EXPECT_EQ(device.transforms[0].m[12], 0.0f);
  EXPECT_EQ(draws[0]->vertex(0).diffuse, 0xFF00FF00u);
}

TEST_F(SectionDrawing, a_section_longer_than_the_output_buffer_is_drawn_in_pieces_of_one_strip) {
  begin(true);
  pcmesh_description d;
  pcmesh_mesh m;
  m.name = "long";
  for (int i = 0; i < 10000; ++i) {
    tools::pcmesh_position p;
    p.position = {static_cast<float>(i & 1), static_cast<float>(i / 2), 0.0f};
    m.positions.push_back(p);
    m.pairs.push_back({static_cast<uint16_t>(i), 0});
  }
  m.attributes.resize(1);
  m.sections.push_back({10000, 0, std::nullopt, std::nullopt});
  m.fit_bounds();
  d.meshes.push_back(m);
  d.materials.push_back(tools::pcmesh_texture_material("t0"));
  d.materials[0].flags |= 0x200000;  // scrolling: processed on the CPU, so kept in memory
  gfxMesh* mesh = load("long", d);
  ASSERT_NE(mesh, nullptr);
  gfxSetPerspectiveMatrix(90, 320, 240, 1, 10000, 0, 1);
  gfxListAddMesh(mesh, at(0, 0, 2000), nullptr);
  gfxListSend(true);
  const auto draws = mesh_draws();
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[0]->count, 8190u);
  EXPECT_EQ(draws[1]->count, 1808u);  // 10000 - 2 triangles in all
  // The second piece starts two vertices before the first one ends, on an even vertex.
  EXPECT_EQ(draws[1]->vertex(0).position[1], draws[0]->vertex(8190).position[1]);
  EXPECT_EQ(draws[1]->vertex(0).position[0], 0.0f);
}

TEST_F(SectionDrawing, scratch_meshes_are_expanded_at_close_and_drawn_from_the_pool) {
  begin(false);
  ASSERT_EQ(gfxCreateMesh(4), 0);
  gfxIndexPair* pairs;
  gfxPositionRecord* pos;
  gfxAttributeRecord* attr;
  gfxMeshAddSection(4, 4, 1, &pairs, &pos, &attr);
  ASSERT_NE(pairs, nullptr);
  for (uint16_t i = 0; i < 4; ++i) {
    pos[i] = {static_cast<float>(i & 1), static_cast<float>(i >> 1), 0, 0, 0, -1};
    pairs[i] = {i, 0};
  }
  attr[0] = {0xFFFF0000, {{0, 0}, {0, 0}, {0, 0}}};
  EXPECT_EQ(gfxCloseMesh(), 1);
  gfxListAddScratchMesh(0, at(0, 0, 10), nullptr);
  // A second mesh whose pairs name records it does not have draws nothing.
  ASSERT_EQ(gfxCreateMesh(4), 1);
  gfxMeshAddSection(4, 1, 1, &pairs, &pos, &attr);
  pairs[3].position = 3;
  EXPECT_EQ(gfxCloseMesh(), 0);
  gfxListAddScratchMesh(1, at(0, 0, 10), nullptr);
  gfxListSend(true);
  const auto draws = mesh_draws();
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_FALSE(draws[0]->from_buffer);
  EXPECT_EQ(draws[0]->vertex(3).position[0], 1.0f);
  EXPECT_EQ(draws[0]->vertex(3).position[1], 1.0f);
  EXPECT_EQ(draws[0]->vertex(2).diffuse, 0xFFFF0000u);
}

}  // namespace
}  // namespace zv
