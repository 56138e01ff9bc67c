/*
 * Adds meshes and lights to the render list and inspects what is queued or drawn. frame() comes
 * first: it opens a new list and sets the projection and view that adding a mesh uses for culling,
 * sorting and matrices. Meshes built during a frame take another path: gfxCreateMesh opens one,
 * gfxMeshAddSection hands out its records, gfxCloseMesh ends it and gfxListAddScratchMesh queues
 * it by number. gfxListSend draws the queue and frees the scratch meshes for the next frame.
 */
#include "hwl/graphics/mesh_instance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "hwl/graphics/d3d_adapter.h"
#include "hwl/graphics/gfx_heap.h"
#include "hwl/graphics/render_hooks.h"
#include "hwl/graphics/render_list.h"
#include "hwl/graphics/tests/mesh_test_support.h"
#include "hwl/graphics/tests/renderer_fixture.h"

namespace zv {
namespace {

using testing_support::at;
using testing_support::queued;
using testing_support::test_mesh;

class MeshInstances : public RendererTest {
protected:
  MeshInstances() {
    start();
    frame();
  }
  // A frame looking down +z from the origin: 90 degrees, near 1, far 100.
  void frame(bool ortho = false) {
    // Starting a list empties the queue and brings back the default light context, so tests call
    // frame() again between cases.
    gfxListInit();
    if (ortho) gfxSetOrthoMatrix(320, 240, 1, 100, 0, 1);
    else gfxSetPerspectiveMatrix(90, 320, 240, 1, 100, 0, 1);
    gfxSetViewMatrix(matrix4x4());
  }
};

TEST_F(MeshInstances, culling_against_the_view_volume) {
  struct row {
    const char* name;
    float x, y, z;
    uint32_t flags;
    bool ortho;
    size_t nodes;
  };
  // The mesh has radius 1. At depth 0.4 its sphere reaches 1.4, past the near plane at 1, so the
  // box test is what throws it out; flag 0x1000 skips that test and the same place is queued. At
  // 200 the sphere begins at 199, beyond the far plane at 100, and flag 0x10000 lifts that limit.
  const row rows[] = {
      {"in front", 0, 0, 10, 0, false, 1},
      {"behind the camera", 0, 0, -5, 0, false, 0},
      {"sphere across the near plane, box entirely before it", 0, 0, 0.4f, 0, false, 0},
      {"beyond the far plane", 0, 0, 200, 0, false, 0},
      {"beyond the far plane, never far-culled", 0, 0, 200, 0x10000, false, 1},
      {"far to the left", -50, 0, 10, 0, false, 0},
      {"far to the right", 50, 0, 10, 0, false, 0},
      {"far above", 0, 30, 10, 0, false, 0},
      {"just inside the right edge", 10.5f, 0, 10, 0, false, 1},
      {"a scratch mesh is never box-culled", 0, 0, 0.4f, 0x1000, false, 1},
      {"orthographic scenes cull nothing", 0, 0, -50, 0, true, 1},
  };
  for (const row& r : rows) {
    frame(r.ortho);
    test_mesh m("box", 1, r.flags);
    gfxListAddMesh(&m.mesh, at(r.x, r.y, r.z), nullptr);
    // Checked while m is alive, because queued instances point at the mesh instead of holding a
    // copy.
    EXPECT_EQ(queued().size(), r.nodes) << r.name;
  }
  test_mesh hidden("hidden", 1, 0x20000);
  frame();
  gfxListAddMesh(&hidden.mesh, at(0, 0, 10), nullptr);
  gfxListAddMesh(nullptr, at(0, 0, 10), nullptr);
  EXPECT_TRUE(queued().empty());
}

TEST_F(MeshInstances, sections_sort_by_the_depth_of_the_far_side) {
  // The meshes are added in the reverse of the order expected. Flag 0x10000 puts a mesh in bucket
  // 0, so "first" leads although it is farthest away; the other two go near to far.
  test_mesh near_mesh("near", 1), far_mesh("far", 1), first("first", 1, 0x10000);
  gfxListAddMesh(&far_mesh.mesh, at(0, 0, 80), nullptr);
  gfxListAddMesh(&near_mesh.mesh, at(0, 0, 5), nullptr);
  gfxListAddMesh(&first.mesh, at(0, 0, 200), nullptr);
  const auto q = queued();
  ASSERT_EQ(q.size(), 3u);
  EXPECT_EQ(q[0].bucket, 0);
  EXPECT_EQ(q[0].node->instance->mesh, &first.mesh);
  EXPECT_EQ(q[1].node->instance->mesh, &near_mesh.mesh);
  EXPECT_FLOAT_EQ(q[1].key, 6.0f);  // centre depth 5 plus radius 1
  EXPECT_EQ(q[1].bucket, gfx_bucket_of(*gfx_current_scene(), 0x10, 6.0f));
  EXPECT_EQ(q[2].node->instance->mesh, &far_mesh.mesh);
}

TEST_F(MeshInstances, a_tint_below_full_alpha_makes_opaque_sections_translucent) {
  test_mesh opaque("o", 1);
  gfxRenderParams p;
  p.flags = GFX_RP_TINT;
  p.tint[0] = p.tint[1] = p.tint[2] = 1.0f;
  p.tint[3] = 0.5f;
  gfxListAddMesh(&opaque.mesh, at(0, 0, 10), &p);
  // Changing p after the first add leaves that mesh translucent: the tint is judged when the mesh
  // is added.
  p.tint[3] = 1.0f;
  gfxListAddMesh(&opaque.mesh, at(0, 0, 20), &p);
  const auto q = queued();
  ASSERT_EQ(q.size(), 2u);
  EXPECT_EQ(q[0].node->flags, 0u);      // full alpha stays opaque (drawn first)
  EXPECT_EQ(q[1].node->flags, 0x801u);  // translucent, culled both sides
  EXPECT_GE(q[1].bucket, 131);
  // A translucent material with its own sort key uses it.
  frame();
  test_mesh own("own", 1);
  own.material.flags = 0x3;
  own.material.sort_key = 42.0f;
  gfxListAddMesh(&own.mesh, at(0, 0, 10), nullptr);
  // Without the material's key this would be 11, depth 10 plus radius 1.
  EXPECT_FLOAT_EQ(queued()[0].key, 42.0f);
}

TEST_F(MeshInstances, a_section_mask_leaves_out_its_sections_and_empty_sections_are_skipped) {
  test_mesh m("four", 4);
  m.sections[3].vertex_count = 0;
  gfxRenderParams p;
  p.flags = GFX_RP_SECTION_MASK;
  // A set bit leaves a section out: 0x5 removes 0 and 2, and section 3 has no vertices, so section
  // 1 remains.
  p.section_mask = 0x5;
  gfxListAddMesh(&m.mesh, at(0, 0, 10), &p);
  const auto q = queued();
  ASSERT_EQ(q.size(), 1u);
  EXPECT_EQ(q[0].node->section, &m.sections[1]);
}

TEST_F(MeshInstances, the_instance_holds_its_matrices_and_the_eye_in_mesh_space) {
  test_mesh m("m", 1);
  gfxRenderParams p;
  p.flags = GFX_RP_SCALE;
  p.scale[0] = 2, p.scale[1] = 3, p.scale[2] = 4;
  matrix4x4 view = at(0, 0, 5);  // the camera sits at z = -5
  gfxSetViewMatrix(view);
  gfxListAddMesh(&m.mesh, at(1, 2, 10), &p);
  const auto q = queued();
  ASSERT_EQ(q.size(), 1u);
  const gfxMeshInstance& in = *q[0].node->instance;
  EXPECT_FLOAT_EQ(in.local_to_world.m[0], 2.0f);
  EXPECT_FLOAT_EQ(in.local_to_world.m[10], 4.0f);
  EXPECT_FLOAT_EQ(in.local_to_world.m[12], 1.0f);
  EXPECT_FLOAT_EQ(in.world_to_local.m[12], -1.0f);  // of the unscaled matrix
  EXPECT_FLOAT_EQ(in.world_to_local.m[14], -10.0f);
  EXPECT_FLOAT_EQ(in.local_to_view.m[14], 15.0f);
  // The camera at (0, 0, -5) less the mesh's place (1, 2, 10) gives (-1, -2, -15); the scale plays
  // no part.
  EXPECT_FLOAT_EQ(in.eye[0], -1.0f);
  EXPECT_FLOAT_EQ(in.eye[2], -15.0f);
  EXPECT_EQ(in.skinned, 0u);
  EXPECT_FLOAT_EQ(q[0].key, 15.0f + 4.0f);  // radius times the largest scale
  // With 0x10 the matrix is already local-to-view and nothing is culled.
  frame();
  p.flags = GFX_RP_VIEW_MATRIX;
  gfxListAddMesh(&m.mesh, at(0, 0, -30), &p);
  ASSERT_EQ(queued().size(), 1u);
  EXPECT_FLOAT_EQ(queued()[0].node->instance->local_to_view.m[14], -30.0f);
}

TEST_F(MeshInstances, the_lighting_choice_by_name_bones_and_lighting_level) {
  struct row {
    const char* name;
    uint32_t bones;
    uint32_t level;
    int prepared, constant;
  };
  // The meshes of these rows have a light list bit. Without bones, or below level 2, the lighting
  // is constant, except that zelvy_body and zelvan_head escape it at level 1. The student names
  // stay constant, "student" even at level 3.
  const row rows[] = {
      {"soldier", 2, 0, 0, 1},          {"soldier", 2, 1, 0, 1},       {"zelvy_body", 2, 1, 0, 0},
      {"zelvan_head", 2, 1, 0, 0},      {"student_zelvy", 2, 1, 0, 1}, {"student", 2, 3, 0, 1},
      {"crate", 0, 2, 0, 1},            {"soldier", 2, 2, 0, 0},       {"soldier", 2, 3, 0, 0},
  };
  for (const row& r : rows) {
    frame();
    // The level sits in bits 4 and 5, so level 2 is 0x20; the mask clears the old level and keeps
    // the other detail flags.
    adapters().current->detail_flags = (adapters().current->detail_flags & ~0x30u) | r.level << 4;
    test_mesh m(r.name, 1, 0x01000000, r.bones);
    gfxListAddMesh(&m.mesh, at(0, 0, 10), nullptr);
    const gfxMeshInstance& in = *queued()[0].node->instance;
    EXPECT_EQ(in.lighting_prepared, r.prepared) << r.name << " " << r.level;
    EXPECT_EQ(in.constant_lighting, r.constant) << r.name << " " << r.level;
  }
  frame();
  test_mesh unlit("zelvy", 1, 0, 2);
  gfxListAddMesh(&unlit.mesh, at(0, 0, 10), nullptr);
  // With no light list bits there are no lights to gather, so the lighting counts as prepared at
  // once.
  EXPECT_EQ(queued()[0].node->instance->lighting_prepared, 1);
  EXPECT_EQ(queued()[0].node->instance->constant_lighting, 0);
}

TEST_F(MeshInstances, lights_go_to_the_head_of_every_list_of_their_mask) {
  const float white[4] = {1, 1, 1, 1};
  // Bit 24 + i of the mask selects list i: 0x03000000 is lists 0 and 1, 0x02000000 list 1 alone.
  // The fourth component passed in is replaced, by 1 for a position and 0 for a direction.
  gfxListAddPointLight(0x03000000, {1, 2, 3, 0}, 2, 5, white);
  gfxListAddDirLight(0x02000000, {0, -1, 0, 9}, white);
  gfxLightContext* world = gfx_world_light_context();
  auto* head1 = static_cast<gfxLightNode*>(world->lists[1]);
  ASSERT_EQ(head1->type, 2u);
  EXPECT_EQ(static_cast<gfxDirLight*>(head1->record)->direction[3], 0.0f);
  // A light in several lists is one node with a link for each list, so next must be read with the
  // number of the list being walked.
  gfxLightNode* point = head1->next[1];
  ASSERT_EQ(point->type, 0u);
  EXPECT_EQ(world->lists[0], point);
  EXPECT_EQ(point->next[0], static_cast<void*>(world));  // the context ends each list
  const auto* rec = static_cast<gfxPointLight*>(point->record);
  EXPECT_EQ(rec->position[3], 1.0f);
  EXPECT_EQ(rec->near_dist, 2.0f);
  EXPECT_EQ(rec->far_dist, 5.0f);
  // An empty list points back at its context, so a walk ends at the context and not at null.
  EXPECT_EQ(world->lists[2], static_cast<void*>(world));

  gfxLightDesc d;
  d.kind = 1;
  d.mask = 0x04000000;
  d.near_dist = 3, d.far_dist = 4;
  gfxListAddLight(d, {7, 0, 0, 0}, {0, 0, 1, 0});
  ASSERT_NE(world->lists[2], static_cast<void*>(world));
  EXPECT_EQ(static_cast<gfxLightNode*>(world->lists[2])->type, 1u);
  d.kind = 5;
  gfxListAddLight(d, {7, 0, 0, 0}, {0, 0, 1, 0});
  // Kind 5 adds nothing; had it been added, it would be the head and its link would lead to the
  // kind 1 light.
  EXPECT_EQ(static_cast<gfxLightNode*>(world->lists[2])->next[2], static_cast<void*>(world));

  gfxLightContext* own = gfxCreateLightContext();
  EXPECT_EQ(gfx_current_light_context(), own);
  EXPECT_EQ(gfx_world_light_context(), world);
  gfxListAddPointLight(0x01000000, {0, 0, 0, 0}, 1, 2, white);
  EXPECT_NE(own->lists[0], static_cast<void*>(own));
  EXPECT_EQ(world->lists[0], point);
  gfxSetLightColorScale(0.5f, 1, 1, 1);
  EXPECT_EQ(own->color_scale[0], 0.5f);
  frame();
  EXPECT_EQ(gfx_current_light_context(), gfx_default_light_context());
}

TEST_F(MeshInstances, scratch_meshes_512_a_frame) {
  // The numbers run from 0 to 511; the 513th request gets -1 and leaves no current mesh.
  for (int i = 0; i < 512; ++i) ASSERT_EQ(gfxCreateMesh(4), i);
  EXPECT_EQ(gfxCreateMesh(4), -1);
  EXPECT_EQ(gfx_current_scratch_mesh(), nullptr);
  // Sending the frame frees the numbers and the heap, so numbering starts at 0 again and the 4 in
  // use belong to the new mesh.
  gfxListSend(true);
  EXPECT_EQ(gfxCreateMesh(4), 0);
  EXPECT_EQ(gfx_heap(0).used, 4u);
  gfxListResetScratch();
  EXPECT_EQ(gfx_scratch_count(), 0);
  EXPECT_EQ(gfx_heap(0).used, 0u);
}

TEST_F(MeshInstances, a_scratch_mesh_hands_out_its_records_within_its_room) {
  ASSERT_EQ(gfxCreateMesh(6), 0);
  gfxMesh* m = gfx_current_scratch_mesh();
  EXPECT_EQ(m->flags, 0x3002u);
  EXPECT_EQ(m->radius, 1.0f);
  ASSERT_EQ(m->section_count, 1u);
  gfxIndexPair* pairs;
  gfxPositionRecord* pos;
  gfxAttributeRecord* attr;
  gfxMeshAddSection(4, 2, 1, &pairs, &pos, &attr);
  ASSERT_NE(pairs, nullptr);
  // The three arrays are laid out for the six vertices asked for, not for the section's counts: 4
  // bytes a pair, then 24 a position, which puts the attributes at 6 times 28.
  EXPECT_EQ(reinterpret_cast<uint8_t*>(pos), reinterpret_cast<uint8_t*>(pairs) + 6 * 4);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(attr), reinterpret_cast<uint8_t*>(pairs) + 6 * 28);
  gfxMeshAddSection(2, 2, 1, &pairs, &pos, &attr);
  ASSERT_NE(pairs, nullptr);
  // The pairs come already shifted past what the first call took, two positions and one attribute,
  // so the new records start where the earlier ones end.
  EXPECT_EQ(pairs[0].position, 2);
  EXPECT_EQ(pairs[1].attribute, 1);
  // Both calls feed one section, 4 plus 2, which fills the room of 6.
  EXPECT_EQ(m->sections[0].vertex_count, 6u);
  gfxMeshAddSection(1, 0, 0, &pairs, &pos, &attr);  // past the room asked for
  EXPECT_EQ(pairs, nullptr);
  EXPECT_EQ(m->vertex_count, 6u);

  printed().clear();
  EXPECT_EQ(gfxCreateMesh(1 << 23), -1);  // past the work heap's limit
  EXPECT_NE(printed().find("Aligned Heap Overflow!  Type = 0\n"), std::string::npos);
  EXPECT_EQ(gfx_scratch_count(), 1);
  gfxMeshAddSection(1, 1, 1, &pairs, &pos, &attr);  // no current mesh after a failure
  EXPECT_EQ(pairs, nullptr);
}

int sections_drawn = 0;
void count_section(void*) { ++sections_drawn; }

// Scenes a level can describe, past the render list's starting size: every mesh is drawn, and the
// growth is told once a level.
TEST_F(MeshInstances, scenes_of_3000_and_5000_meshes_are_drawn_whole) {
  const gfxDrawFn section_draw = gfx_render_hooks().section_draw;
  gfx_render_hooks().section_draw = count_section;
  const std::string warning = "GFX WARNING: Render list past its budget of 2097152 bytes; it grows to hold the frame.\n";
  auto warnings = [&] {
    int n = 0;
    for (size_t at = printed().find(warning); at != std::string::npos; at = printed().find(warning, at + 1)) ++n;
    return n;
  };
  test_mesh crate("crate", 1);
  printed().clear();
  // The first row warns, the second is quiet because the level is the same, and the third warns
  // again after the level's end: two warnings.
  const struct {
    int count;
    bool new_level;  // the level's end before it: told again
  } rows[] = {{3000, false}, {5000, false}, {3000, true}};
  for (const auto& r : rows) {
    const int count = r.count;
    SCOPED_TRACE(count);
    if (r.new_level) gfxReleaseAllMeshes();
    frame();
    // A grid of 40 by 30 makes 1200 meshes a layer, with layers one unit apart from depth 30. They
    // all stay inside the view, or culling would lower the count.
    for (int i = 0; i < count; ++i)
      gfxListAddMesh(&crate.mesh, at(static_cast<float>(i % 40) - 20.0f, static_cast<float>(i / 40 % 30) - 15.0f,
                                     30.0f + static_cast<float>(i / 1200)), nullptr);
    EXPECT_GT(gfx_arena_used(), gfx_arena_size);
    sections_drawn = 0;
    gfxListSend(true);
    EXPECT_EQ(sections_drawn, count);
  }
  EXPECT_EQ(warnings(), 2) << "once in each level";
  gfx_render_hooks().section_draw = section_draw;
}

// 20 000 particles in batches of 512, each batch one scratch mesh of a quad a particle (six index
// pairs, four positions and four attributes), as billboards write them: past the work heap's and the
// scratch vertices' starting sizes, every quad reaches the device.
TEST_F(MeshInstances, a_frame_of_20000_particles_is_drawn_whole) {
  constexpr int particles = 20000, batch = 512;
  printed().clear();
  for (int first = 0; first < particles; first += batch) {
    const int n = std::min(batch, particles - first);
    const int mesh = gfxCreateMesh(6 * n);
    ASSERT_GE(mesh, 0) << "batch at " << first;
    gfxIndexPair* pairs;
    gfxPositionRecord* pos;
    gfxAttributeRecord* attr;
    gfxMeshAddSection(6 * n, 4 * n, 4 * n, &pairs, &pos, &attr);
    ASSERT_NE(pairs, nullptr);
    // Repeating the first and last corner joins the quads into one strip, the doubled points
    // making triangles with no area between them.
    static constexpr uint16_t offsets[6] = {0, 0, 1, 2, 3, 3};
    for (int q = 0; q < n; ++q) {
      const float x = 0.001f * static_cast<float>(first + q);
      for (int c = 0; c < 4; ++c) {
        pos[4 * q + c] = {x, static_cast<float>(c), 0.0f, 0.0f, 0.0f, 0.0f};
        attr[4 * q + c] = gfxAttributeRecord{0xFFFFFFFFu, {{0.0f, 0.0f}, {0.0f, 0.0f}, {0.0f, 0.0f}}};
      }
      // The largest index is 4 * 511 + 3 = 2047, well within 16 bits, as numbering restarts with
      // each batch.
      for (int i = 0; i < 6; ++i) pairs[6 * q + i] = {static_cast<uint16_t>(4 * q + offsets[i]), static_cast<uint16_t>(4 * q + offsets[i])};
    }
    ASSERT_EQ(gfxCloseMesh(), 1);
    gfxListAddScratchMesh(mesh, at(0, 0, 10), nullptr);
  }
  EXPECT_GT(gfx_heap(0).used, 32768u);
  device.draws.clear();
  gfxListSend(true);
  size_t vertices = 0;
  float last_x = -1.0f;
  for (const auto& d : device.draws) {
    vertices += d.count + 2;  // strips of one piece each: the whole section
    gfxVertex v;
    std::memcpy(&v, d.vertices.data() + d.vertices.size() - sizeof v, sizeof v);
    last_x = std::max(last_x, v.position[0]);
  }
  EXPECT_EQ(vertices, size_t{6} * particles);
  EXPECT_FLOAT_EQ(last_x, 0.001f * (particles - 1));
  EXPECT_NE(printed().find("GFX WARNING: Aligned heap 0 past its budget of 1835008 bytes; it grows to hold the frame.\n"),
            std::string::npos);
  EXPECT_NE(printed().find("GFX WARNING: Scratch mesh vertices past its budget of 2097152 bytes; it grows to hold the frame.\n"),
            std::string::npos);
  EXPECT_EQ(printed().find("Aligned Heap Overflow!"), std::string::npos);
}

TEST_F(MeshInstances, a_scratch_material_keeps_layer_0_only_with_its_texture) {
  struct row {
    const char* name;
    uint32_t flags;
    bool texture;
    uint32_t blend;
    uint32_t expected;
  };
  gfxTexture dummy;
  // A layer 0 flag without a texture is taken away, but a material with no layer flag gains 0x10
  // even without one.
  const row rows[] = {
      {"layer 0 without a texture", 0x10, false, 0, 0x0},
      {"layer 0 with a texture", 0x10, true, 0, 0x10},
      {"no layer flag, with a texture", 0x0, true, 1, 0x10},
      {"no layer flag, no texture", 0x0, false, 0, 0x10},
      {"a translucent blend", 0x10, true, 3, 0x11},
  };
  for (const row& r : rows) {
    ASSERT_GE(gfxCreateMesh(4), 0);
    gfxMaterial mat;
    mat.flags = r.flags;
    mat.texture[0] = r.texture ? &dummy : nullptr;
    mat.blend_mode = r.blend;
    gfxMeshSetMaterial(mat);
    EXPECT_EQ(gfx_current_scratch_mesh()->sections[0].material->flags, r.expected) << r.name;
  }
  gfxMeshSetSphere({1, 2, 3, 1}, 4);
  gfxMeshSetFlags(0x1000);
  gfxMesh* m = gfx_current_scratch_mesh();
  EXPECT_EQ(m->sphere_centre[1], 2.0f);
  EXPECT_EQ(m->radius, 4.0f);
  EXPECT_EQ(m->flags, 0x1000u);
  gfxListAddScratchMesh(4, at(0, 0, 10), nullptr);
  ASSERT_EQ(queued().size(), 0u);  // no section has vertices yet
  // A number that was not handed out this frame has to be tolerated.
  gfxListAddScratchMesh(99, at(0, 0, 10), nullptr);
}

}  // namespace
}  // namespace zv
