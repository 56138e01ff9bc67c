// Particle parameter files in either chunk form: the file is read into a generator, which is shown,
// advanced through a few frames of emission, forces and floor bounces, drawn, hidden until its
// ring is freed, and instanced.
#include <memory>

#include "core/testing/scoped_install.h"
#include "entity/base/entity_id.h"
#include "fuzz/chunk_harness.h"
#include "hwl/graphics/testing/gfx_recorder.h"
#include "visual/effects/particles.h"
#include "visual/reps/billboard.h"
#include "visual/reps/visual_reps.h"
#include "visual/view/geometry_manager.h"
#include "world/testing/box_world.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static zv::fuzzing::scratch_files scratch("particle_file");
  static const std::string folder = zv::fuzzing::scratch_data_folder("particle_file");
  static zv::gfx_recorder* gfx = [] {
    auto* g = new zv::gfx_recorder;
    g->install();
    return g;
  }();
  static zv::testing_support::scoped_instance<zv::entity_registry> registry;
  static zv::testing_support::box_world* level = [] {
    auto* w = new zv::testing_support::box_world;
    w->add_box(zv::vector3d(-50, -50, -50), zv::vector3d(50, -1, 50));
    zv::level_world::instance = w;
    return w;
  }();
  static zv::geometry_manager* view = new zv::geometry_manager();
  (void)level;
  (void)view;
  scratch.write(data, 0);  // the scratch manager forgets the previous run's file
  zv::fuzzing::write_scratch_file(folder + "input.ent", data, size);
  try {
    zv::particle_generator g(zv::pooled_string("input"), zv::entity_id("GEN"), zv::entity_flavor::PARTICLE, 0u);
    g.set_rel_position(zv::vector3d(0, 2, 5));
    g.set_visible(true);
    for (int i = 0; i < 6; ++i) {
      g.frame_advance(i == 2 ? 0.0f : 0.05f * static_cast<float>(i + 1));
      zv::reset_billboard_batches();
      g.render(nullptr, 2, 1.0f);
      gfx->scratch_meshes.clear();
      gfx->mesh_adds.clear();
      g.set_rel_position(zv::vector3d(0.5f * static_cast<float>(i), 2, 5));
    }
    std::unique_ptr<zv::entity> copy(g.make_instance(zv::entity_id("COPY"), 0u));
    copy->frame_advance(0.1f);
    g.set_visible(false);
    for (int i = 0; i < 4 && g.is_rendered(); ++i) g.frame_advance(10.0f);
    zv::particle_generators().prune();
  } catch (const zv::fatal_trap&) {
  }
  zv::clear_billboard_bank();
  zv::clear_mesh_bank();
  gfx->calls.clear();
  return 0;
}
