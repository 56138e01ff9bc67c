/*
 * Builds small mesh files in memory, writes them to the test folder and loads them by name, then
 * checks the records, reference counts and messages that result. A load takes the file's bytes
 * through checks and per-record work into a bank of meshes keyed by name, and takes texture
 * references for the materials. A file's first mesh carries a reference for each sibling, and
 * textures are given back when a mesh's count falls to zero. Tests call start() before their first
 * load.
 */
#include "hwl/graphics/mesh_file.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <string>

#include "hwl/graphics/gfx_bank.h"
#include "hwl/graphics/gfx_core.h"
#include "hwl/graphics/pcmesh_format.h"
#include "hwl/graphics/tests/renderer_fixture.h"
#include "hwl/graphics/textures.h"
#include "tools/pcmesh/pcmesh_writer.h"
#include "tools/tga/tga_writer.h"

namespace zv {
namespace {

using tools::pcmesh_description;
using tools::pcmesh_material;
using tools::pcmesh_mesh;

class MeshFile : public RendererTest {
protected:
  MeshFile() {
    // These are the textures a material can load; a name outside the list, such as "nothing",
    // serves as one that can't be found.
    for (const char* n : {"checker", "t0", "t1", "t2", "t3"}) dir.write(std::string(n) + ".tga", tools::tga_solid(2, 2, 9, 9, 9, 255, 32));
  }
  void write(const std::string& file, const pcmesh_description& d) { dir.write(file + ".pcmesh", tools::pcmesh_bytes(d)); }
  static pcmesh_description one(pcmesh_mesh m, pcmesh_material mat = tools::pcmesh_texture_material("checker")) {
    pcmesh_description d;
    d.meshes.push_back(std::move(m));
    d.materials.push_back(std::move(mat));
    return d;
  }
  // Looking a mesh up in the bank leaves its count alone, unlike gfxGetMesh, which adds one. A
  // mesh not in the bank and one counted down to zero both give 0.
  static int count_of(const char* name) {
    const gfx_bank::entry* e = gfx_mesh_bank()->lookup(gfxNameKey::make(name));
    return e != nullptr ? e->count : 0;
  }
  static int texture_count(const char* name) {
    const gfx_bank::entry* e = gfx_texture_bank()->lookup(gfxNameKey::make(name));
    return e != nullptr ? e->count : 0;
  }
};

TEST_F(MeshFile, the_smallest_file_is_a_boneless_quad_of_740_bytes_read_into_native_records) {
  start();
  const pcmesh_description d = one(tools::pcmesh_quad("quad", 2.0f, 0xFF336699));
  const std::string bytes = tools::pcmesh_bytes(d);
  ASSERT_EQ(bytes.size(), 740u);
  dir.write("quad.pcmesh", bytes);
  gfxMesh* m = gfxLoadMesh("quad");
  ASSERT_NE(m, nullptr);
  EXPECT_STREQ(m->name, "quad");
  EXPECT_EQ(m->vertex_count, 4u);
  EXPECT_EQ(m->position_count, 4u);
  EXPECT_EQ(m->attribute_count, 4u);
  ASSERT_EQ(m->section_count, 1u);
  EXPECT_EQ(m->sections[0].vertex_count, 4u);
  // Compared whole, so no other bit may be set. The first mesh of a file owns the image; in the
  // test of three meshes the second one lacks that bit.
  EXPECT_EQ(m->flags, pcmesh_format::flag_fixed_up | pcmesh_format::flag_owns_image);
  const auto* p = static_cast<const gfxPositionRecord*>(m->positions);
  EXPECT_FLOAT_EQ(p[1].x, 1.0f);
  EXPECT_FLOAT_EQ(p[1].y, 1.0f);
  EXPECT_FLOAT_EQ(p[1].nz, -1.0f);
  EXPECT_EQ(m->attributes[3].color, 0xFF336699u);
  EXPECT_FLOAT_EQ(m->attributes[3].uv[0][0], 1.0f);
  EXPECT_EQ(m->index_pairs[2].position, 2);
  const gfxMaterial& mat = *m->sections[0].material;
  EXPECT_EQ(mat.flags, 0x10u);
  ASSERT_NE(mat.texture[0], nullptr);
  EXPECT_STREQ(mat.texture[0]->name.text().s, "checker");
  // The quad is 2 wide, so a corner lies at (1, 1) and the radius is the square root of 2.
  EXPECT_NEAR(m->radius, 1.41421f, 1e-4);
  EXPECT_EQ(gfx_mesh_file_count(), 1);
}

TEST_F(MeshFile, a_name_loads_once_and_three_meshes_of_a_file_count_three_one_one) {
  start();
  pcmesh_description d = one(tools::pcmesh_quad("First", 1, ~0u));
  d.meshes.push_back(tools::pcmesh_quad("second", 1, ~0u));
  d.meshes.push_back(tools::pcmesh_quad("third", 1, ~0u));
  write("trio", d);
  gfxMesh* first = gfxLoadMesh("trio");
  ASSERT_NE(first, nullptr);
  EXPECT_STREQ(first->name, "first");
  // One reference for the caller and one for each of the two siblings in the file.
  EXPECT_EQ(count_of("first"), 3);
  EXPECT_EQ(count_of("second"), 1);
  EXPECT_EQ(count_of("third"), 1);
  // No file has this name: the load finds the mesh in the bank, whatever the case of the letters,
  // and adds a reference.
  EXPECT_EQ(gfxLoadMesh("FIRST"), first);
  EXPECT_EQ(count_of("first"), 4);
  EXPECT_EQ(gfxGetMesh("second"), &first->owner_file->meshes[1]);
  EXPECT_EQ(count_of("second"), 2);
  EXPECT_TRUE(gfxAddRefMesh(first));
  EXPECT_EQ(count_of("first"), 5);
  EXPECT_EQ(gfxGetMesh("nothing"), nullptr);
  EXPECT_EQ(first->owner_file->meshes[1].flags & pcmesh_format::flag_owns_image, 0u);
}

TEST_F(MeshFile, a_file_whose_meshes_are_all_loaded_gives_the_loaded_first_mesh_counted_and_is_dropped) {
  start();
  pcmesh_description d = one(tools::pcmesh_quad("a", 1, ~0u));
  d.meshes.push_back(tools::pcmesh_quad("b", 1, ~0u));
  write("pair", d);
  write("copy", d);
  gfxMesh* a = gfxLoadMesh("pair");
  EXPECT_EQ(count_of("a"), 2);
  // The file name is new, so the file is read before its meshes turn out to be known; the bank
  // then keeps the meshes of the first file and this image is freed.
  EXPECT_EQ(gfxLoadMesh("copy"), a);
  EXPECT_EQ(count_of("a"), 3);  // the second caller's reference
  EXPECT_EQ(count_of("b"), 1);
  EXPECT_EQ(gfx_mesh_file_count(), 1);
}

TEST_F(MeshFile, a_file_that_shares_only_its_first_mesh_adds_its_new_meshes_to_the_loaded_one) {
  start();
  write("one", one(tools::pcmesh_quad("a", 1, ~0u)));
  pcmesh_description d = one(tools::pcmesh_quad("a", 1, ~0u));
  d.meshes.push_back(tools::pcmesh_quad("c", 1, ~0u));
  write("two", d);
  gfxMesh* a = gfxLoadMesh("one");
  EXPECT_EQ(gfxLoadMesh("two"), a);
  EXPECT_EQ(count_of("a"), 3);  // the caller's, and the new sibling's
  EXPECT_EQ(count_of("c"), 1);
  // The second file stays because "c" lives in its image, even though its own "a" was passed over.
  EXPECT_EQ(gfx_mesh_file_count(), 2);
  gfxReleaseAllMeshes();
  EXPECT_EQ(gfx_mesh_file_count(), 0);  // both images go, though the second owns no bank entry
}

TEST_F(MeshFile, a_release_to_zero_gives_back_the_textures_and_release_all_frees_every_file) {
  start();
  pcmesh_description d = one(tools::pcmesh_quad("q", 1, ~0u));
  d.meshes[0].sections.push_back({4, 0, std::nullopt, std::nullopt});  // a second section naming the same material
  d.meshes[0].pairs.insert(d.meshes[0].pairs.end(), d.meshes[0].pairs.begin(), d.meshes[0].pairs.end());
  write("q", d);
  gfxMesh* m = gfxLoadMesh("q");
  ASSERT_NE(m, nullptr);
  // The sections share one material record, yet a texture reference is taken for each of them, and
  // the release must give back the same number.
  EXPECT_EQ(m->sections[0].material, m->sections[1].material);
  EXPECT_EQ(texture_count("checker"), 2);  // once per section naming it
  gfxLoadMesh("q");
  gfxReleaseMesh(m);
  EXPECT_EQ(texture_count("checker"), 2);
  gfxReleaseMesh(m);
  EXPECT_EQ(count_of("q"), 0);
  EXPECT_EQ(texture_count("checker"), 0);
  EXPECT_EQ(gfx_mesh_file_count(), 1);  // the file stays until everything goes
  gfxReleaseMesh(m);                    // no longer in the bank: nothing happens
  gfxReleaseAllMeshes();
  EXPECT_EQ(gfx_mesh_file_count(), 0);
}

TEST_F(MeshFile, release_all_after_the_textures_are_gone_touches_no_released_texture) {
  start();
  write("q", one(tools::pcmesh_quad("q", 1, ~0u)));
  gfxLoadMesh("q");
  gfxLoadMesh("q");
  gfxReleaseAllTextures();  // a level unload: textures first, then meshes
  // The emptied texture has to outlive its release while a mesh still points at it; releasing the
  // meshes then drops the last references and it goes.
  EXPECT_EQ(gfx_emptied_texture_count(), 1);  // "checker", for the meshes' references
  gfxReleaseAllMeshes();
  EXPECT_EQ(gfx_emptied_texture_count(), 0);
  EXPECT_EQ(gfx_mesh_file_count(), 0);
  EXPECT_EQ(gfxGetMesh("q"), nullptr);
}

TEST_F(MeshFile, the_load_work_on_a_record) {
  start();
  pcmesh_mesh boneless = tools::pcmesh_quad("GCS_WallBreakQWUL014", 1, 0x80102030);
  boneless.flags = 0x03000000;
  pcmesh_mesh skinned = tools::pcmesh_two_bone_strip("Bent", 1, 2, 1, ~0u);
  skinned.flags = 0x01000000 | pcmesh_format::flag_fixed_up;  // the fixed-up bit on disk is ignored
  // The last row is a shift by 2, 3 and 4 with no rotation, so inverting the matrix just flips
  // their signs.
  skinned.bones[1] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 2, 3, 4, 1};
  pcmesh_description d = one(boneless);
  d.meshes.push_back(skinned);
  d.meshes.push_back(tools::pcmesh_quad("m2a_pass_aceil000", 1, ~0u));
  write("work", d);
  gfxMesh* wall = gfxLoadMesh("work");
  ASSERT_NE(wall, nullptr);
  EXPECT_STREQ(wall->name, "gcs_wallbreakqwul014");
  EXPECT_EQ(wall->flags & pcmesh_format::light_list_mask, 0u);  // meshes without bones are never lit
  // The load turns red, green and blue to full and keeps the alpha: 0x80102030 becomes 0x80FFFFFF.
  for (uint32_t i = 0; i < wall->attribute_count; ++i) EXPECT_EQ(wall->attributes[i].color, 0x80FFFFFFu);
  gfxMesh* bent = gfxGetMesh("bent");
  ASSERT_NE(bent, nullptr);
  EXPECT_EQ(bent->flags & pcmesh_format::light_list_mask, 0x01000000u);
  ASSERT_EQ(bent->bone_count, 2u);
  EXPECT_FLOAT_EQ(bent->bones[1].m[12], -2.0f);  // inverted
  EXPECT_FLOAT_EQ(bent->bones[1].m[14], -4.0f);
  // The positions pointer is untyped, and its record type follows from the bones: skinned records
  // here, gfxPositionRecord for a quad. The wrong cast would step through the array at the wrong
  // size.
  EXPECT_EQ(static_cast<const gfxSkinnedPositionRecord*>(bent->positions)[3].bone[1], 1);
  gfxMesh* ceiling = gfxGetMesh("m2a_pass_aceil000");
  ASSERT_NE(ceiling, nullptr);
  // This quad is built by the same call as the first test's, which had no such bit, so the bit
  // comes from the mesh's name.
  EXPECT_NE(ceiling->flags & pcmesh_format::flag_never_drawn, 0u);
}

struct material_case {
  const char* name;
  uint32_t stages;
  uint32_t flags;
  std::array<std::string, 4> names;
  uint32_t blend;
  uint32_t expected_flags;
  // Bits 1 to 3 follow the layers 1 to 3 that are kept, and bit 0 is set in the scrolling row
  // alone: flags 0x70 give 0x6, 0x2000F0 gives 0xF.
  uint32_t expected_processing;
};

TEST_F(MeshFile, material_preparation_table) {
  // Layer l is bit 0x10 << l. When the layers outnumber the stages, one that repeats layer 0's
  // texture goes first: in the second row layer 3 does, and 0xF0 becomes 0x70, which fits three
  // stages. With nothing repeated layer 0 goes, so 0x70 on two stages becomes 0x60, and of four
  // layers on two stages layer 2 goes as well.
  const material_case cases[] = {
      {"four different layers on two stages keep 1 and 3", 2, 0xF0, {"t0", "t1", "t2", "t3"}, 0, 0xA0, 0xA},
      {"layer 3 naming layer 0's texture goes first", 3, 0xF0, {"t0", "t1", "t2", "t0"}, 0, 0x70, 0x6},
      {"then layer 2 naming layer 0's", 2, 0x70, {"t0", "t1", "t0", ""}, 0, 0x30, 0x2},
      {"a texture that cannot be loaded loses its layer", 8, 0x30, {"t0", "nothing", "", ""}, 0, 0x10, 0x0},
      {"blend mode 2 is translucent and loses 0x100000", 8, 0x100010, {"t0", "", "", ""}, 2, 0x11, 0x0},
      {"blend mode 1 is opaque", 8, 0x11, {"t0", "", "", ""}, 1, 0x10, 0x0},
      {"scrolling and every layer", 8, 0x2000F0, {"t0", "t1", "t2", "t3"}, 0, 0x2000F0, 0xF},
      {"one stage counts as two", 1, 0x70, {"t0", "t1", "t2", ""}, 0, 0x60, 0x6},
  };
  start();
  int file = 0;
  for (const material_case& c : cases) {
    adapters().current->caps.max_texture_stages = c.stages;
    pcmesh_material mat;
    mat.flags = c.flags;
    mat.layer_names = c.names;
    mat.blend_mode = c.blend;
    // Each case needs a name of its own, or the bank would hand back the mesh of the case before.
    const std::string name = "m" + std::to_string(file++);
    write(name, one(tools::pcmesh_quad(name, 1, ~0u), mat));
    printed().clear();
    gfxMesh* m = gfxLoadMesh(name.c_str());
    ASSERT_NE(m, nullptr) << c.name;
    EXPECT_EQ(m->sections[0].material->flags, c.expected_flags) << c.name;
    EXPECT_EQ(m->sections[0].processing_flags, c.expected_processing) << c.name;
    EXPECT_EQ((m->flags & pcmesh_format::flag_layer3) != 0, (c.expected_flags & 0x80) != 0) << c.name;
    for (int l = 0; l < 4; ++l)
      EXPECT_EQ(m->sections[0].material->texture[l] != nullptr, (c.expected_flags & (0x10u << l)) != 0) << c.name;
    // The message reports the adapter's own 1, although the layers are fitted as if to 2.
    EXPECT_EQ(printed().find("Hardware Reports MaxStages < 2: 1!!!\n") != std::string::npos, c.stages < 2) << c.name;
  }
}

TEST_F(MeshFile, a_missing_file_and_a_file_without_meshes_give_null) {
  start();
  gfxSetMeshPath("meshes\\");
  EXPECT_EQ(gfxLoadMesh("Nothing"), nullptr);
  // The message joins the path to the name as the caller wrote it, capital letter included and
  // without the file extension.
  EXPECT_NE(printed().find("GFX ERROR: gfxLoadMesh() Unable to open meshes\\Nothing !\n"), std::string::npos);
  dir.write("meshes/empty.pcmesh", tools::pcmesh_bytes(pcmesh_description{}));
  EXPECT_EQ(gfxLoadMesh("empty"), nullptr);
  EXPECT_EQ(gfx_mesh_file_count(), 0);
}

TEST_F(MeshFile, another_version_is_refused_with_both_numbers) {
  start();
  pcmesh_description d = one(tools::pcmesh_quad("v", 1, ~0u));
  d.version = 0x201;
  write("v", d);
  EXPECT_EQ(gfxLoadMesh("v"), nullptr);
  EXPECT_NE(printed().find("GFX ERROR: Unsupported mesh version: v (mesh is 0x201, we only support 0x202) !\n"),
            std::string::npos);
}

struct corrupt_case {
  const char* name;
  std::function<void(pcmesh_description&)> change;
};

TEST_F(MeshFile, every_count_offset_and_index_is_checked_against_the_file) {
  const auto bent = [] { return tools::pcmesh_two_bone_strip("s", 1, 1, 1, ~0u); };
  // The attribute offset 0xFFFFFFF0 lies so near the top of 32 bits that adding 16 already wraps
  // to 0, so a check that sums offset and size in 32 bits would let it through.
  const corrupt_case cases[] = {
      {"wrong magic", [](pcmesh_description& d) { d.magic = {'P', 'C', 'X', 'N'}; }},
      {"more records than the file holds", [](pcmesh_description& d) { d.record_count = 2; }},
      {"a record size of 0", [](pcmesh_description& d) { d.meshes[0].record_size = 0; }},
      {"index pairs past the end", [](pcmesh_description& d) { d.meshes[0].pairs_offset = 730; }},
      {"a vertex count past the end", [](pcmesh_description& d) { d.meshes[0].vertex_count = 5; }},
      {"attribute records past the end", [](pcmesh_description& d) { d.meshes[0].attributes_offset = 0xFFFFFFF0; }},
      {"an attribute index outside its records", [](pcmesh_description& d) { d.meshes[0].pairs[1][1] = 4; }},
      {"a position index past the end", [](pcmesh_description& d) { d.meshes[0].pairs[3][0] = 40; }},
      {"sections past the end", [](pcmesh_description& d) { d.meshes[0].section_count = 100; }},
      {"sections using more vertices than the mesh has", [](pcmesh_description& d) { d.meshes[0].sections[0].vertex_count = 5; }},
      {"a material past the end", [](pcmesh_description& d) { d.meshes[0].sections[0].material_offset = 600; }},
      {"bones past the end", [](pcmesh_description& d) { d.meshes[0].bone_count = 3; }},
      {"more than 256 bones", [bent](pcmesh_description& d) { d.meshes[0] = bent(); d.meshes[0].bones.resize(257, d.meshes[0].bones[0]); }},
      {"a skin index outside the skin records", [bent](pcmesh_description& d) { d.meshes[0] = bent(); d.meshes[0].skin_count = 3; }},
      {"a weighted bone outside the bones", [bent](pcmesh_description& d) { d.meshes[0] = bent(); d.meshes[0].positions[2].bones[1] = 2; }},
      {"a section of a mesh with bones past its vertices",
       [bent](pcmesh_description& d) { d.meshes[0] = bent(); d.meshes[0].sections[0].first_vertex = 1; }},
      {"more than 8192 skin records", [bent](pcmesh_description& d) {
         d.meshes[0] = bent();
         d.meshes[0].positions.resize(8193, d.meshes[0].positions[0]);
       }},
  };
  start();
  for (const corrupt_case& c : cases) {
    pcmesh_description d = one(tools::pcmesh_quad("bad", 1, ~0u));
    c.change(d);
    write("bad", d);
    printed().clear();
    EXPECT_EQ(gfxLoadMesh("bad"), nullptr) << c.name;
    // The whole output is compared, so a bad file gives this one line and nothing else, which is
    // why the output is cleared before each load.
    EXPECT_EQ(printed(), "GFX ERROR:  Corrupted mesh file: bad !\n") << c.name;
    EXPECT_EQ(gfxGetMesh("bad"), nullptr) << c.name;
    // The cases with bones rename the mesh to "s", so both names are looked up to show that
    // nothing of a refused file entered the bank.
    EXPECT_EQ(gfxGetMesh("s"), nullptr) << c.name;
  }
  EXPECT_EQ(gfx_mesh_file_count(), 0);
  // A weight of 0 leaves its bone index unread.
  pcmesh_description d = one(bent());
  // The mesh has two bones, so 99 would be refused if this slot had a weight.
  d.meshes[0].positions[0].bones[3] = 99;
  write("fine", d);
  EXPECT_NE(gfxLoadMesh("fine"), nullptr);
}

TEST_F(MeshFile, a_mesh_without_vertices_keeps_no_arrays) {
  start();
  pcmesh_mesh m;
  m.name = "nothing_here";
  write("hollow", one(m));
  // A mesh without vertices is valid and loads, unlike a file without meshes, which gives null.
  gfxMesh* mesh = gfxLoadMesh("hollow");
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(mesh->positions, nullptr);
  EXPECT_EQ(mesh->attributes, nullptr);
  EXPECT_EQ(mesh->index_pairs, nullptr);
  EXPECT_EQ(mesh->vertex_store, nullptr);
  gfxReleaseMesh(mesh);
}

}  // namespace
}  // namespace zv
