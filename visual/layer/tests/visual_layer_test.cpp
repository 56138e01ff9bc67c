/*
 * Checks that entities get, share, copy and draw their visual reps through the hooks that the
 * visual layer installs. The fixture installs the layer and writes one billboard file and one mesh
 * file; the tests then load them by name and read the use counts in the banks. Drawing is followed
 * from an entity's position through a draw record to the recording renderer. Hooks are global
 * state, so they are saved before the installation and put back afterwards.
 */
#include "visual/layer/visual_layer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/files/chunk_file.h"
#include "entity/base/entity.h"
#include "entity/base/entity_id.h"
#include "tools/txtmesh/txtmesh_writer.h"
#include "visual/mesh/pmesh.h"
#include "visual/reps/billboard.h"
#include "visual/reps/visual_reps.h"
#include "visual/testing/visual_reader_test.h"
#include "visual/view/geometry_manager.h"
#include "world/game/game.h"
#include "world/world_hooks.h"

namespace zv {
namespace {

// The entity system's use of the banks, through the hooks the layer installs: entities made from
// files, set_visual_rep, prototypes and their instances, and the draw.
class VisualRepsOfEntities : public testing_support::visual_reader_test {
protected:
  // The hooks must be saved before install_visual_layer replaces them.
  VisualRepsOfEntities() {
    saved_hooks = get_visual_hooks();
    install_visual_layer();
    write("fx/spark.tbb", glow_text);
    write("props/crate.txtmesh", tools::txtmesh_text(tools::txtmesh_box(1, {1, 1, 1, 1})));
  }
  // The entities of a test are locals of its body and are gone by now, so the banks can be
  // emptied.
  ~VisualRepsOfEntities() override {
    clear_mesh_bank();
    clear_billboard_bank();
    set_visual_hooks(saved_hooks);
  }
  static visual_rep* load(const char* name) { return load_new_visual_rep(pooled_string(name), 2); }
  // The rep must be in its bank, since the entry found is dereferenced at once; a private rep has
  // no place here.
  static int count_of(const visual_rep* rep) {
    if (rep->get_kind() == visual_rep::MESH) return mesh_bank().find_instance(static_cast<const pmesh*>(rep))->count;
    return billboard_bank().find_instance(static_cast<const billboard*>(rep))->count;
  }
  static constexpr const char* glow_text = "material texture glow texinfo 3 1.0 chunkend width 0.5 height 0.5 chunkend";
  visual_hooks saved_hooks;
  geometry_manager view;
};

TEST_F(VisualRepsOfEntities, set_visual_rep_loads_on_first_use_and_counts_each_use) {
  entity e(entity_id(), 0u);
  e.set_visual_rep(pooled_string("props\\crate.txtmesh"));
  ASSERT_NE(e.get_visual_rep(), nullptr);
  entity f(entity_id(), 0u);
  f.set_visual_rep(pooled_string("props\\crate.txtmesh"));
  EXPECT_EQ(f.get_visual_rep(), e.get_visual_rep());
  // Both entities use one bank entry, counted once for each.
  EXPECT_EQ(count_of(e.get_visual_rep()), 2);
  e.free_vrep_build_data();
  EXPECT_TRUE(static_cast<pmesh*>(e.get_visual_rep())->vertices.empty());
}

TEST_F(VisualRepsOfEntities, instances_share_a_shared_rep_and_copy_a_private_one) {
  entity prototype(entity_id(), 0u);
  prototype.vrep = load("fx\\spark.tbb");
  std::unique_ptr<entity> shared(prototype.make_instance(entity_id(), 0u));
  EXPECT_EQ(shared->vrep, prototype.vrep);
  // One use from the load and one from the instance.
  EXPECT_EQ(count_of(prototype.vrep), 2);
  // A prototype whose billboard is its own gives each instance a copy.
  chunk_file f;
  open_text(f, glow_text);
  entity own(entity_id(), 0u);
  own.vrep = load_visual_rep_from_chunk(f, pooled_string("own"), visual_rep::BILLBOARD, 0);
  std::unique_ptr<entity> copied(own.make_instance(entity_id(), 0u));
  ASSERT_NE(copied->vrep, nullptr);
  EXPECT_NE(copied->vrep, own.vrep);
  EXPECT_EQ(copied->vrep->get_kind(), visual_rep::BILLBOARD);
  // One for the shared billboard, whose second use adds none, one for the private billboard and
  // one for its copy.
  EXPECT_EQ(gfx.texture_count("glow"), 3);
}

TEST_F(VisualRepsOfEntities, an_entity_without_a_mesh_draws_its_billboard_from_a_draw_record) {
  entity e(entity_id(), 0u);
  e.vrep = load("fx\\spark.tbb");
  e.flag_word1 |= F1_HAS_MESH | F1_VISIBLE;
  e.set_rel_position(vector3d(1, 2, 3));
  draw_record pool[4];
  world_hooks saved = get_world_hooks();
  world_hooks w = saved;
  // Static, because a lambda that becomes a plain function pointer cannot capture a local.
  static draw_record* next = nullptr;
  next = pool;
  // The pointer does not advance, so the draw is recorded in pool[0].
  w.take_draw_record = [] { return next; };
  set_world_hooks(w);
  reset_billboard_batches();
  e.render(nullptr, 3, 1.0f);
  // Restored before the ASSERT below, which leaves the test when it fails.
  set_world_hooks(saved);
  ASSERT_EQ(gfx.scratch_meshes.size(), 1u);
  EXPECT_EQ(gfx.scratch_meshes[0].positions.size(), 4u);
  EXPECT_FLOAT_EQ(pool[0].world.get_position().z, 3.0f);
  EXPECT_TRUE(gfx.called("gfxListAddScratchMesh(0,128)"));
}

}  // namespace
}  // namespace zv

namespace zv {
namespace {

// Motion trails are drawn with the game's alpha material; before a game exists there is none, and
// the trail takes the renderer's plain material.
TEST(VisualLayerWorldHooks, the_trail_material_is_the_games_alpha_material) {
  const world_hooks saved = get_world_hooks();
  install_visual_layer();
  ASSERT_NE(get_world_hooks().get_trail_material, nullptr);
  ASSERT_NE(get_world_hooks().take_draw_record, nullptr);
  // The null material expected next depends on no game existing yet.
  EXPECT_EQ(game::instance, nullptr);
  EXPECT_EQ(get_world_hooks().get_trail_material(), nullptr);
  set_world_hooks(saved);
}

}  // namespace
}  // namespace zv
