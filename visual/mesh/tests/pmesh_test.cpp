/*
 * Runs pmesh against small mesh texts kept inline and against files written by the tests, then
 * compares the fields and queries of the result. Text goes either through pmesh::read into an
 * empty mesh or, for names, binary files and levels of detail, through the file name constructor,
 * which also reads the mesh's detail list. Most tests share tables of rows, so a new case is
 * usually one more row. The fixture replaces two entries of the renderer's table so that the scene
 * materials a mesh holds can be counted.
 */
#include "visual/mesh/pmesh.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "hwl/graphics/material_file.h"
#include "tools/chunk/nibf_writer.h"
#include "tools/txtmesh/txtmesh_writer.h"
#include "visual/mesh_text_reader.h"
#include "visual/view/geometry_manager.h"
#include "visual/testing/visual_reader_test.h"

namespace zv {
namespace {

// The hand-written quad: four vertices, four wedges, two faces.
const char* const quad_text =
    "version 1 noverts 4 vert 0 0 0 vert 1 0 0 vert 1 1 0 vert 0 1 0 nowedges 4 "
    "wedge 0 txtcoord 0 0 normal 0 0 -1 chunkend wedge 1 txtcoord 1 0 chunkend "
    "wedge 2 txtcoord 1 1 color 1 1 1 1 chunkend wedge 3 txtcoord 0 1 chunkend "
    "nofaces 2 face 0 1 2 0 face 0 2 3 0 chunkend";

// The fixture installs its own renderer table before a test body runs, so meshes must be made
// inside the tests, where material calls reach the counting functions.
class Pmesh : public testing_support::visual_reader_test {
protected:
  Pmesh() {
    // Mesh materials are the renderer's scene materials.
    table_ = *gfx_installed_api();
    // The table starts as a copy of the installed one, so the entries not replaced here keep
    // working. Acquire and release are replaced as a pair: with one of them alone the count of
    // live materials would not balance.
    table_.acquire_scene_material = acquire_scene_material;
    table_.release_scene_material = release_scene_material;
    gfx_install_api(&table_);
  }
  // Starts from an empty mesh with flags 0, so any flag bit seen afterwards was set by the mesh
  // code itself. The chunk file is local: the mesh is used after it is gone.
  std::unique_ptr<pmesh> read_text(const std::string& text) {
    chunk_file f;
    open_text(f, text, ".txtmesh");
    auto m = std::make_unique<pmesh>(0u);
    pmesh::read(f, *m);
    return m;
  }
  // Goes through the file name constructor, so a file under that name must have been written
  // first. The default flags value 2 lets a test see that the caller's bits survive loading.
  std::unique_ptr<pmesh> load(const std::string& name, uint32_t flags = 2) {
    return std::make_unique<pmesh>(pooled_string(name.c_str()), flags);
  }
  draw_record at(float x, float y, float z) {
    draw_record r;
    r.world.set_position(vector3d(x, y, z));
    return r;
  }

  // Installed by address, so it has to stay a member: a local in the constructor would leave the
  // renderer with a dangling pointer.
  gfx_api table_;
  geometry_manager view;
};

TEST_F(Pmesh, a_hand_written_quad_ends_with_triangle_indices_and_no_face_records) {
  auto m = read_text(quad_text);
  EXPECT_EQ(m->wedges.size(), 4u);
  EXPECT_TRUE(m->faces.empty());
  // Both faces are base faces, so the records are compacted into three indices a face. Face 1
  // starts at index 3, which is why its corner 2 below is triangle_indices[5], or 3.
  EXPECT_EQ(m->triangle_indices, (node_vector<int16_t>{0, 1, 2, 0, 2, 3}));
  EXPECT_EQ(m->face_infos.size(), 2u);
  EXPECT_EQ(m->get_base_face_count(), 2);
  EXPECT_EQ(m->get_face_count(), 2);
  EXPECT_EQ(m->get_face_vert(1, 2), 3);
  EXPECT_EQ(m->get_face_list_word(), 1u);
  EXPECT_TRUE(m->lod_starts.empty());
  // The vertices span 0 to 1 in x and y, which puts the centre at 0.5 on both. The radius reaches
  // a corner from there: sqrt(0.25 + 0.25), about 0.707.
  EXPECT_FLOAT_EQ(m->centre.x, 0.5f);
  EXPECT_FLOAT_EQ(m->centre.y, 0.5f);
  EXPECT_FLOAT_EQ(m->radius, std::sqrt(0.5f));
  EXPECT_FLOAT_EQ(m->wedges[1].uv[0][0], 1.0f);
  EXPECT_EQ(m->wedges[0].normal[2], -127);
  // read_text passed 0, so this is FLAG_4 added by the mesh code.
  EXPECT_EQ(m->flags, 4u);
  EXPECT_EQ(m->get_kind(), visual_rep::MESH);
  EXPECT_NE(m->get_flags(), 0u);
  EXPECT_EQ(m->get_render_passes(), 0u);  // no materials
  EXPECT_EQ(m->get_frame_count(), -1);
}

TEST_F(Pmesh, header_and_wedge_keys_as_the_file_gives_them) {
  struct row {
    const char* name;
    const char* text;
    void (*check)(const pmesh& m);
  } rows[] = {
      {"a pivot applies to the vertices after it",
       "noverts 3 vert 1 1 1 vert 2 2 2 pivot 1 2 3 vert 4 4 4 nowedges 3 wedge 0 chunkend wedge 1 chunkend wedge 2 "
       "chunkend chunkend",
       [](const pmesh& m) {
         // The second vertex was read before the pivot and stays at (2, 2, 2). The third becomes
         // (4, 4, 4) - (1, 2, 3) = (3, 2, 1).
         EXPECT_FLOAT_EQ(m.wedges[1].position.y, 2.0f);
         EXPECT_FLOAT_EQ(m.wedges[2].position.x, 3.0f);
         EXPECT_FLOAT_EQ(m.wedges[2].position.z, 1.0f);
       }},
      {"skins fill the vertices in their own order",
       "noverts 3 vert 0 0 0 vert 1 0 0 vert 2 0 0 skin 1 5 1.0 skin 2 6 0.5 7 0.5 skin 0 nowedges 3 wedge 0 "
       "chunkend wedge 1 bone 9 chunkend wedge 2 bone 9 chunkend chunkend",
       [](const pmesh& m) {
         // Skins carry no vertex index: the first one read belongs to vertex 0, the second to
         // vertex 1. Wedge 1 also says "bone 9", but the two pairs of its vertex win. Vertex 2 has
         // a skin of zero pairs, so its wedge keeps the bone.
         EXPECT_EQ(m.wedges[0].bone_count, 1);
         EXPECT_EQ(m.wedges[0].bones[0], 5);
         EXPECT_EQ(m.wedges[1].bones[1], 7);
         EXPECT_FLOAT_EQ(m.wedges[1].weights[1], 0.5f);
         EXPECT_EQ(m.wedges[2].bone_count, 0);
         EXPECT_EQ(m.wedges[2].bones[0], 9);  // "bone" stays without skin pairs
       }},
      {"a wedge without txtcoord has both pairs zero; colours and normals are truncated",
       "noverts 1 vert 0 0 0 nowedges 1 wedge 0 color 1 0.5 0.25 0.5 normal 0.5 2 -3 lodstart 40000 detail 0 -1 "
       "unknown chunkend chunkend",
       [](const pmesh& m) {
         const mesh_wedge& w = m.wedges[0];
         EXPECT_EQ(w.uv[0][0], 0.0f);
         EXPECT_EQ(w.uv[1][1], 0.0f);
         // Colours scale by 255 and drop the fraction: 0.5 gives 127.5, stored as 127, and 0.25
         // gives 63.75, stored as 63.
         EXPECT_EQ(w.color.r(), 255);
         EXPECT_EQ(w.color.g(), 127);
         EXPECT_EQ(w.color.b(), 63);
         EXPECT_EQ(w.color.a(), 127);
         // Normals scale by 127, are held to the int8_t range and lose the fraction: 0.5 gives
         // 63.5, stored as 63; 2 gives 254, held at 127; -3 gives -381, held at -128.
         EXPECT_EQ(w.normal[0], 63);
         EXPECT_EQ(w.normal[1], 127);
         EXPECT_EQ(w.normal[2], -128);
         // The mesh has no material, so the translucent pass comes from the wedge colour's alpha
         // of 127. The opaque quad above, also without materials, reports no pass at all.
         EXPECT_EQ(m.get_render_passes(), PASS_TRANSLUCENT);
         EXPECT_FALSE(m.fades_with_distance());
         // A parent of -1 in the text is kept as 0xFFFF in the high half of the word, so it must
         // be compared with no_parent and not with -1.
         EXPECT_EQ(m.wedge_details[0] >> 16, pmesh::no_parent);
       }},
      {"a face keeps its material even when fewer materials exist",
       "noverts 3 vert 0 0 0 vert 1 0 0 vert 0 1 0 nowedges 3 wedge 0 chunkend wedge 1 chunkend wedge 2 chunkend "
       "face 0 1 2 3 chunkend",
       [](const pmesh& m) { EXPECT_EQ(m.get_face_material(0), 3); }},
      {"a face of detail 2 keeps the face records",
       "noverts 3 vert 0 0 0 vert 1 0 0 vert 0 1 0 nowedges 3 wedge 0 chunkend wedge 1 chunkend wedge 2 chunkend "
       "face 0 1 2 0 face_p 2 1 0 0 detail 2 flags 16 chunkend chunkend",
       [](const pmesh& m) {
         // One face above the base level is enough to stop compaction for the whole mesh. The
         // accessors then answer from the face records, and the face list word stays 0.
         ASSERT_EQ(m.faces.size(), 2u);
         EXPECT_TRUE(m.triangle_indices.empty());
         EXPECT_EQ(m.get_base_face_count(), 1);
         EXPECT_EQ(m.get_face_vert(1, 0), 2);  // sorted by detail after the base face
         EXPECT_EQ(m.get_face_flags(1), 16);
         EXPECT_EQ(m.get_face_list_word(), 0u);
       }},
      {"a mesh along y alone has no horizontal radius",
       "noverts 2 vert 0 0 0 vert 0 10 0 nowedges 2 wedge 0 chunkend wedge 1 chunkend chunkend",
       [](const pmesh& m) {
         // The horizontal radius ignores y, so it is 0 here, while the full radius is half of the
         // 10 units between the two vertices.
         EXPECT_EQ(m.get_xz_radius(po()), 0.0f);
         EXPECT_FLOAT_EQ(m.get_radius(0), 5.0f);
       }},
      {"bones read their name and their pivot by columns",
       "nobones 1 b0 bonename \"HIP\" pivot 1 0 0 7 0 1 0 8 0 0 1 9 extra chunkend chunkend",
       [](const pmesh& m) {
         ASSERT_EQ(m.bones.size(), 1u);
         EXPECT_EQ(m.bones[0].name, "HIP");
         // The pivot's twelve numbers come as three groups of four, and the fourth of each group
         // is a translation: 7, 8, 9. The last element of the matrix is not in the text and has to
         // be filled in as 1.
         EXPECT_EQ(m.bones[0].pivot.get_position().y, 8.0f);
         EXPECT_EQ(m.bones[0].pivot.m[15], 1.0f);
       }},
      {"progressive levels: vsplits raise faces and wedges to their level",
       "noverts 3 vert 0 0 0 vert 1 0 0 vert 0 1 0 nowedges 3 wedge 0 chunkend wedge 1 chunkend wedge 2 detail 1 0 "
       "chunkend face 0 1 2 0 face 0 2 1 0 vsplit 0 0 0 1 4294967295 1 2 1 chunkend",
       [](const pmesh& m) {
         // The vsplit names face 1, then 4294967295 for no second face, then one wedge pair, 2 and
         // 1. Face 1 leaves the base level, so one base face remains. Wedge 1 gets level 1 in its
         // low half and parent 2 in its high half. The level counts are cumulative: two wedges
         // present at level 0, three at level 1.
         EXPECT_TRUE(m.progressive);
         EXPECT_EQ(m.get_detail_level_count(), 1);
         EXPECT_EQ(m.get_base_face_count(), 1);
         EXPECT_EQ(m.wedge_details[1], (2u << 16) | 1u);
         EXPECT_EQ(m.level_wedge_counts[0], 2);
         EXPECT_EQ(m.level_wedge_counts[1], 3);
       }},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    auto m = read_text(r.text);
    r.check(*m);
  }
}

// Where a message ends in two numbers, they are the offending value and the limit it broke: wedge
// 3 in a mesh of one vertex reports (3, 1). Each text has a single fault, so the expected message
// cannot be hidden by an earlier one.
TEST_F(Pmesh, bad_indices_and_counts_are_fatal_and_name_the_file) {
  struct row {
    const char* text;
    const char* message;
  } rows[] = {
      {"noverts 1 vert 0 0 0 nowedges 1 wedge 3 chunkend chunkend", "wedge of no vertex (3, 1)"},
      {"noverts 1 vert 0 0 0 vert 1 1 1 chunkend", "vert beyond the vertex count (1, 1)"},
      {"noverts 1 vert 0 0 0 nowedges 1 wedge 0 chunkend wedge 0 chunkend chunkend", "wedge beyond the wedge count (1, 1)"},
      {"noverts 1 vert 0 0 0 nowedges 1 wedge 0 chunkend face 0 0 5 0 chunkend", "face corner of no wedge (5, 1)"},
      {"noverts 1 vert 0 0 0 nowedges 1 wedge 0 chunkend nofaces 1 face 0 0 0 0 face 0 0 0 0 chunkend",
       "face beyond the face count (1, 1)"},
      {"noverts 1 vert 0 0 0 skin 1 0 1.0 skin 1 0 1.0 chunkend", "skin of no vertex (1, 1)"},
      {"noverts 1 vert 0 0 0 skin 5 0 1 0 1 0 1 0 1 0 1 chunkend", "skin pair count outside 0 to 4 (5, 4)"},
      {"noverts 1 vert 0 0 0 nowedges 1 wedge 0 detail 2 0 chunkend chunkend", "detail level beyond the vertex count (2, 1)"},
      {"noverts 1 vert 0 0 0 nowedges 1 wedge 0 detail 0 4 chunkend chunkend", "parent of no wedge (4, 1)"},
      {"noverts 1 vert 0 0 0 nowedges 1 wedge 0 chunkend vsplit 0 0 0 4294967295 4294967295 1 0 7 chunkend",
       "vsplit of no wedge (7, 1)"},
      {"noverts 1 vert 0 0 0 nowedges 1 wedge 0 chunkend vsplit 0 0 0 3 4294967295 0 chunkend", "vsplit of no face (3, 0)"},
      {"noverts 40000 chunkend", "vertex count out of range (40000, 32768)"},
      {"nowedges -1 chunkend", "wedge count out of range (-1, 32768)"},
      {"noverts 1 vert 0 0 0 nowedges 1 wedge 0 txtcoord 0 0 txtcoord 1 1 txtcoord 2 2 chunkend chunkend",
       "Maximum of allowed texture coords on a pmesh is 2"},
      {"noverts 1 vert 0 0 0 sparkle chunkend", "Unknown chunk type: sparkle in file "},
      {"face_p 0 0 0 0 colour 1 chunkend chunkend", ": unknown chunk 'colour'."},
      {"lod range 1 chunkend chunkend", "name is empty in lod tag"},
      {"lod range 1 name nothing chunkend chunkend", "NULL instance returned in lod tag"},
      {"lod size 1 chunkend chunkend", "unknown chunk parsing lod tag"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.text);
    const std::string report = fatal_of([&] { read_text(r.text); });
    EXPECT_NE(report.find(r.message), std::string::npos) << report;
    // The extension is looked for in capitals because the report carries the name as the file
    // manager gives it.
    EXPECT_NE(report.find(".TXTMESH"), std::string::npos) << report;
  }
}

TEST_F(Pmesh, a_mesh_without_wedges_warns_unless_warnings_are_off) {
  options.flags[startup_flag::NO_WARNINGS] = false;
  read_text("vert 0 0 0 chunkend");
  EXPECT_NE(reports().find(" invalid mesh (no wedges)"), std::string::npos) << reports();
  // Without this the warning of the first read would still be in the output, and the check for
  // silence below would fail.
  test_support::report_capture::debug_output.clear();
  options.flags[startup_flag::NO_WARNINGS] = true;
  read_text("vert 0 0 0 chunkend");
  EXPECT_EQ(reports(), "");
}

TEST_F(Pmesh, the_file_name_is_cut_at_its_first_dot_even_in_a_folder) {
  write("old/crate.txtmesh", "chunkend");
  write("old.txtmesh", quad_text);
  // The cut at the first dot leaves "old", so old.txtmesh is read. The file in the folder is a
  // decoy with no wedges: four wedges show that the right one was opened. The flags are the
  // default 2 plus FLAG_4.
  auto m = load("old.set\\crate.tpm");
  EXPECT_EQ(m->wedges.size(), 4u);
  EXPECT_EQ(m->name, "old.set\\crate.tpm");
  EXPECT_EQ(m->flags, 6u);
}

TEST_F(Pmesh, the_binary_form_reads_as_the_text_form) {
  nibf_writer bin;
  std::string why;
  ASSERT_TRUE(nibf_from_text(tools::txtmesh_text(tools::txtmesh_box(2.0f, {1, 1, 1, 1})), bin, why)) << why;
  write("box.txtmesh", std::string(bin.view()));
  auto m = load("box");
  // Six sides with four wedges and two triangles each: corners are not shared between sides, or
  // there would be fewer than 24.
  EXPECT_EQ(m->wedges.size(), 24u);
  EXPECT_EQ(m->face_count(), 12);
  EXPECT_FLOAT_EQ(m->centre.y, 1.0f);
}

TEST_F(Pmesh, levels_of_detail_come_from_the_list_and_follow_the_distance) {
  const tools::txtmesh_mesh detail = tools::txtmesh_box(1.0f, {1, 1, 1, 1});
  write("crateL.txtmesh", tools::txtmesh_lod_list({{"far", detail}, {"near", detail}, {"mid", detail}}));
  tools::txtmesh_mesh main = detail;
  main.lods = {{50, "far"}, {10, "near"}, {30, "mid"}};
  write("crate.txtmesh", tools::txtmesh_text(main));
  auto m = load("crate");
  ASSERT_EQ(m->lods.count, 3);
  // The tags were written as 50, 10, 30. The ranges must come out ascending, with each name still
  // attached to its own range, which the distance rows below check.
  EXPECT_EQ(m->lods.ranges[0], 10.0f);
  EXPECT_EQ(m->lods.ranges[1], 30.0f);
  EXPECT_EQ(m->lods.ranges[2], 50.0f);
  EXPECT_EQ(lower_case(m->lods.list_name), "cratel");  // the file manager gives names upper-cased
  pmesh* near = m->lods.bank.find(pooled_string("near"))->instance;
  pmesh* mid = m->lods.bank.find(pooled_string("mid"))->instance;
  pmesh* far = m->lods.bank.find(pooled_string("far"))->instance;
  // A range has to be exceeded, not just reached: at exactly 10 nothing is chosen. At 20 the last
  // range passed is 10, so "near" is picked; at 40 it is 30, so "mid"; beyond 50 it is "far".
  struct row {
    float distance;
    pmesh* chosen;
  } rows[] = {{5, nullptr}, {10, nullptr}, {20, near}, {40, mid}, {500, far}};
  for (const row& r : rows) {
    // The record stays at the origin and the camera moves back along z, so the row's distance is
    // the one between them.
    view.set_view(vector3d(0, 0, -r.distance), vector3d(0, 0, 0), vector3d(0, 1, 0));
    const draw_record rec = at(0, 0, 0);
    EXPECT_EQ(m->lods.select(&rec), r.chosen) << r.distance;
  }
  EXPECT_EQ(far->lods.select(nullptr), nullptr);
  // A detail mesh has no levels of its own.
  draw_record rec = at(0, 0, 0);
  EXPECT_EQ(far->lods.select(&rec), nullptr);
  // Nothing is selected for this mesh, so render has to cope with having no mesh to pass the
  // record to.
  far->render(0, rec);
  // Another mesh naming the same list reads its own copies.
  write("crate2.txtmesh", tools::txtmesh_text(main));
  write("crate2L.txtmesh", tools::txtmesh_lod_list({{"far", detail}, {"near", detail}, {"mid", detail}}));
  auto other = load("crate2");
  EXPECT_NE(other->lods.bank.find(pooled_string("far"))->instance, far);
}

TEST_F(Pmesh, lists_and_tags_beyond_what_is_used) {
  const tools::txtmesh_mesh detail = tools::txtmesh_box(1.0f, {1, 1, 1, 1});
  // A list that does not begin with "nomeshes" is left unread.
  write("aL.txtmesh", "mesh meshname \"x\" chunkend");
  write("a.txtmesh", tools::txtmesh_text(detail));
  EXPECT_EQ(load("a")->lods.bank.size(), 0u);
  // Without tags nothing is ever chosen.
  const draw_record rec = at(0, 0, 1000);
  EXPECT_EQ(load("a")->lods.select(&rec), nullptr);
  // A fifth tag is read and has no effect.
  write("bL.txtmesh", tools::txtmesh_lod_list({{"x", detail}}));
  tools::txtmesh_mesh b = detail;
  b.lods = {{1, "x"}, {2, "x"}, {3, "x"}, {4, "x"}, {0.5f, "x"}};
  write("b.txtmesh", tools::txtmesh_text(b));
  auto m = load("b");
  // The fifth tag has range 0.5, which would sort to the front if it were kept. A first range of 1
  // shows that it was dropped and did not replace another.
  EXPECT_EQ(m->lods.count, 4);
  EXPECT_EQ(m->lods.ranges[0], 1.0f);
  // List entries of the wrong shape.
  struct row {
    const char* list;
    const char* message;
  } rows[] = {{"nomeshes 1 thing", "Expected 'mesh' chunk in lod_info::setup_bank"},
              {"nomeshes 1 mesh name \"x\"", "Unexpected chunk in lod_info::setup_bank"}};
  // The main mesh is a bare "chunkend" without tags, yet loading it is fatal: the list beside a
  // mesh is read whether or not the mesh refers to it.
  for (const row& r : rows) {
    write("cL.txtmesh", r.list);
    write("c.txtmesh", "chunkend");
    const std::string report = fatal_of([&] { load("c"); });
    EXPECT_NE(report.find(r.message), std::string::npos) << report;
  }
}

TEST_F(Pmesh, materials_are_counted_scene_materials_given_back_with_the_mesh) {
  const std::string text =
      "noverts 1 vert 0 0 0 nowedges 1 wedge 0 chunkend material name \"m\" texture \"crate\" texinfo 3 1.0 "
      "uvanim 0.5 0 chunkend chunkend";
  {
    // The inner scope ends the mesh's life before the last count, so that count sees what the
    // destructor gave back.
    auto m = read_text(text);
    ASSERT_EQ(m->materials.size(), 1u);
    EXPECT_EQ(material_pointers().size(), 1u);
    EXPECT_TRUE(m->has_uv_animation());
    EXPECT_TRUE(m->animates());
    EXPECT_EQ(m->get_render_passes(), PASS_TRANSLUCENT);
    // Lighting is held in two places that must change together: bit 0x8 on the mesh's materials
    // and UNLIT on the mesh, which has the opposite sense. The wedges' own flag is not touched.
    m->set_lit(true);
    EXPECT_EQ(m->materials[0]->get_flags() & 0x8u, 0x8u);
    EXPECT_EQ(m->flags & pmesh::UNLIT, 0u);
    m->set_lit(false);
    EXPECT_EQ(m->materials[0]->get_flags() & 0x8u, 0u);
    EXPECT_EQ(m->flags & pmesh::UNLIT, pmesh::UNLIT);
    EXPECT_EQ(m->wedges[0].flag, 0);
  }
  EXPECT_EQ(material_pointers().size(), 0u);
}

TEST_F(Pmesh, the_portal_reader_gives_vertices_and_corners) {
  struct row {
    const char* text;
    size_t vertices;
    std::array<int16_t, 3> last_face;
  } rows[] = {
      {"vert -4 0 -2 vert -4 0 2 vert -4 3 2 vert -4 3 -2 face 0 1 2 0 face 0 2 3 0 chunkend", 4, {0, 2, 3}},
      // With wedges the corners come back as the wedges' vertices.
      {"noverts 2 vert 0 0 0 vert 1 0 0 nowedges 3 wedge 1 chunkend wedge 0 chunkend wedge 1 chunkend face 0 1 2 0 "
       "chunkend",
       2, {1, 0, 1}},
  };
  for (const row& r : rows) {
    chunk_file f;
    open_text(f, r.text, ".txtmesh");
    mesh_text_geometry g;
    pmesh::read_geometry(f, g);
    // In the second row the face names wedges 0, 1, 2, which belong to vertices 1, 0, 1, so those
    // are the corners returned. Without wedges the face's numbers are already vertex indices and
    // pass through unchanged.
    EXPECT_EQ(g.vertices.size(), r.vertices);
    ASSERT_FALSE(g.faces.empty());
    EXPECT_EQ(g.faces.back(), r.last_face);
    // The reader must also consume the mesh's closing "chunkend"; otherwise a caller with more
    // data in the same file would resume at the wrong place.
    EXPECT_TRUE(f.at_end());
  }
}

TEST_F(Pmesh, the_quad_template_of_beams) {
  // No file is involved: make_quad has to leave the same compacted state a read would, including
  // the count of wedges at level 0, since beams use the mesh directly.
  pmesh m(0);
  m.make_quad();
  ASSERT_EQ(m.wedges.size(), 4u);
  EXPECT_EQ(m.triangle_indices, (node_vector<int16_t>{0, 1, 2, 0, 2, 3}));
  EXPECT_EQ(m.wedges[1].uv[0][1], 1.0f);
  EXPECT_EQ(m.wedges[3].uv[0][0], 1.0f);
  EXPECT_EQ(m.wedges[2].normal[0], 127);
  EXPECT_EQ(m.level_wedge_counts[0], 4);
  EXPECT_EQ(m.get_base_face_count(), 2);
}

}  // namespace
}  // namespace zv
