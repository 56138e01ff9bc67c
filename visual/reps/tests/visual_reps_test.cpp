/*
 * Exercises the loading, finding, sharing, copying and releasing of reps, with small files and
 * with text read inline, and checks the results in the two banks. The fixture's constructor writes
 * the files that tests load by name; the tests then follow the counts in the bank entries and, for
 * billboards, the texture count kept by gfx. The banks are shared by the whole process, so a test
 * relies on the one before having emptied them.
 */
#include "visual/reps/visual_reps.h"

#include <gtest/gtest.h>

#include <string>

#include "core/files/chunk_file.h"
#include "tools/txtmesh/txtmesh_writer.h"
#include "visual/mesh/pmesh.h"
#include "visual/reps/billboard.h"
#include "visual/testing/visual_reader_test.h"
#include "visual/view/geometry_manager.h"

namespace zv {
namespace {

class VisualReps : public testing_support::visual_reader_test {
protected:
  VisualReps() {
    for (const char* folder : {"fx", "other", "props"}) {
      write(std::string(folder) + "/spark.tbb", glow_text);
    }
    write("props/crate.txtmesh", tools::txtmesh_text(tools::txtmesh_box(1, {1, 1, 1, 1})));
    write("props/Crate.txtmesh", tools::txtmesh_text(tools::txtmesh_box(2, {1, 1, 1, 1})));
  }
  // The banks outlive the fixture. Without this the next test would start with entries and counts
  // left over from this one, and its expected sizes and counts would be off.
  ~VisualReps() override {
    clear_mesh_bank();
    clear_billboard_bank();
  }
  static visual_rep* load(const char* name) { return load_new_visual_rep(pooled_string(name), 2); }
  // Reads the count straight from the bank entry and doesn't check that there is one, so the rep
  // must still be banked: not a private copy, and not a rep whose last reference is gone.
  static int count_of(const visual_rep* rep) {
    if (rep->get_kind() == visual_rep::MESH) return mesh_bank().find_instance(static_cast<const pmesh*>(rep))->count;
    return billboard_bank().find_instance(static_cast<const billboard*>(rep))->count;
  }

  // Serves both as the text of the .tbb files and as an inline block. The first chunkend closes
  // the material, the second the billboard itself.
  static constexpr const char* glow_text = "material texture glow texinfo 3 1.0 chunkend width 0.5 height 0.5 chunkend";
};

TEST_F(VisualReps, the_kind_is_a_substring_of_the_lower_cased_name_meshes_first) {
  struct row {
    const char* name;
    int kind;
  } rows[] = {{"crate.txtmesh", 0}, {"Crate.TXTMESH", 0}, {"old.tpm", 0}, {"level.ter", 0}, {"sky.terx.tbb", 0},
              {"fx\\glow.tbb", 1}, {"GLOW.TBB", 1}, {"a.tbb.bak", 1}};
  for (const row& r : rows) EXPECT_EQ(visual_rep_kind_of_file(pooled_string(r.name)), r.kind) << r.name;
  context.push(pooled_string("scene"));
  const std::string report = fatal_of([] { visual_rep_kind_of_file(pooled_string("sky.bmp")); });
  EXPECT_NE(report.find("[scene]->"), std::string::npos) << report;
  EXPECT_NE(report.find("Unknown 3D file extension: sky.bmp"), std::string::npos) << report;
}

TEST_F(VisualReps, banks_share_by_base_name_with_case_sensitive_keys) {
  visual_rep* a = load("fx\\spark.tbb");
  visual_rep* b = load("other\\spark.tbb");
  EXPECT_EQ(a, b);
  EXPECT_EQ(count_of(a), 2);
  EXPECT_EQ(billboard_bank().size(), 1u);
  visual_rep* upper = load("props\\Crate.txtmesh");
  visual_rep* lower = load("props\\crate.txtmesh");
  EXPECT_NE(upper, lower);
  EXPECT_EQ(mesh_bank().size(), 2u);
  EXPECT_NE(mesh_bank().find(pooled_string("Crate")), nullptr);
  // Crate was written as a box of edge 2, so its corner lies at (1, 1, 1) from the centre and the
  // radius is sqrt(1 + 1 + 1). The box of 1 would give half of that, so this also shows which file
  // was read.
  EXPECT_FLOAT_EQ(upper->get_radius(0), std::sqrt(3.0f));
  EXPECT_EQ(static_cast<pmesh*>(upper)->flags, 6u);  // the entities' flags 2, and 4
}

TEST_F(VisualReps, three_loads_are_one_rep_released_on_the_third_unload) {
  visual_rep* rep = nullptr;
  for (int i = 0; i < 3; ++i) rep = load("props\\crate.txtmesh");
  EXPECT_EQ(count_of(rep), 3);
  Unload_visual_rep(rep);
  Unload_visual_rep(rep);
  EXPECT_EQ(count_of(rep), 1);
  Unload_visual_rep(rep);
  EXPECT_EQ(mesh_bank().size(), 0u);
  Unload_visual_rep(nullptr);
}

TEST_F(VisualReps, a_loaded_rep_is_found_with_a_reference_and_an_unknown_one_is_fatal_or_loaded) {
  visual_rep* rep = load("fx\\spark.tbb");
  EXPECT_EQ(get_loaded_visual_rep(pooled_string("anywhere\\spark.tbb")), rep);
  EXPECT_EQ(count_of(rep), 2);
  // The name has a valid mesh extension, so the fatal report comes from the missing bank entry and
  // not from the classifier.
  const std::string report = fatal_of([] { get_loaded_visual_rep(pooled_string("props\\crate.txtmesh")); });
  EXPECT_NE(report.find("3D Animation hasn't been loaded: props\\crate.txtmesh"), std::string::npos) << report;
  // The entity's lookup loads on first use.
  visual_rep* crate = find_visual_rep(pooled_string("props\\crate.txtmesh"));
  ASSERT_NE(crate, nullptr);
  EXPECT_EQ(find_visual_rep(pooled_string("props\\crate.txtmesh")), crate);
  EXPECT_EQ(count_of(crate), 2);
  EXPECT_EQ(visual_rep_add_ref(crate), crate);
  EXPECT_EQ(count_of(crate), 3);
}

TEST_F(VisualReps, an_inline_rep_reads_its_keys_also_when_its_name_is_banked) {
  for (int kind : {visual_rep::BILLBOARD, visual_rep::MESH}) {
    const std::string block = kind == visual_rep::BILLBOARD ? glow_text : tools::txtmesh_text(tools::txtmesh_box(1, {1, 1, 1, 1}));
    chunk_file f;
    // Two equal blocks and a closing word: if either load read too little or too much, the word
    // read last would not be "after".
    open_text(f, block + " " + block + " after");
    visual_rep* first = nullptr;
    const std::string report = fatal_of([&] { first = load_visual_rep_from_chunk(f, pooled_string("inline"), kind, 1); });
    ASSERT_EQ(report, "<none>");
    visual_rep* second = load_visual_rep_from_chunk(f, pooled_string("inline"), kind, 1);
    EXPECT_EQ(first, second) << kind;
    EXPECT_EQ(count_of(first), 2) << kind;
    chunk_id next;
    f.read_id(next);
    EXPECT_EQ(next, "after") << kind;
  }
  chunk_file f;
  open_text(f, "after");
  EXPECT_EQ(load_visual_rep_from_chunk(f, pooled_string("odd"), 7, 1), nullptr);
  chunk_id next;
  f.read_id(next);
  EXPECT_EQ(next, "after");
}

TEST_F(VisualReps, only_billboards_are_copied_and_a_copy_holds_its_own_texture_reference) {
  EXPECT_EQ(clone_visual_rep(load("props\\crate.txtmesh")), nullptr);
  auto* shared = static_cast<billboard*>(load("fx\\spark.tbb"));
  EXPECT_EQ(gfx.texture_count("glow"), 1);
  auto* copy = static_cast<billboard*>(clone_visual_rep(shared));
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, shared);
  EXPECT_EQ(copy->width, 0.5f);
  EXPECT_EQ(gfx.texture_count("glow"), 2);
  // The copy took over the nonzero flags but has no bank entry, so the unload finds nothing to
  // count down, and the copy keeps its texture until the bank is cleared.
  Unload_visual_rep(copy);  // shared copies of a shared rep go through the bank
  EXPECT_EQ(gfx.texture_count("glow"), 2);
  clear_billboard_bank();
  EXPECT_EQ(gfx.texture_count("glow"), 0);
  EXPECT_EQ(billboard_bank().size(), 0u);
}

// spark has a count of 2 here. Clearing ignores the counts and deletes the rep once, which brings
// the texture count to 0.
TEST_F(VisualReps, the_level_unload_empties_both_banks_with_their_reps) {
  load("props\\crate.txtmesh");
  load("fx\\spark.tbb");
  load("fx\\spark.tbb");
  clear_mesh_bank();
  clear_billboard_bank();
  EXPECT_EQ(mesh_bank().size(), 0u);
  EXPECT_EQ(billboard_bank().size(), 0u);
  EXPECT_EQ(gfx.texture_count("glow"), 0);
}

}  // namespace
}  // namespace zv
