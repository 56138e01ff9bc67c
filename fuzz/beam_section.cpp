// The "beam:" section of a scene instance with its effects and collision words, and beam-effect
// sections on their own: the beam is read, instanced (its effect templates cloned), advanced past a
// wall and a hero and drawn; a list reads the same bytes as each effect type.
#include <memory>

#include "core/testing/scoped_install.h"
#include "entity/base/entity_id.h"
#include "fuzz/chunk_harness.h"
#include "hwl/graphics/testing/gfx_recorder.h"
#include "visual/effects/beam.h"
#include "visual/reps/visual_reps.h"
#include "world/dynamics/world_dynamics_system.h"
#include "world/testing/box_world.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static zv::fuzzing::scratch_files scratch("beam_section");
  static zv::gfx_recorder* gfx = [] {
    auto* g = new zv::gfx_recorder;
    g->install();
    return g;
  }();
  static zv::testing_support::scoped_instance<zv::entity_registry> registry;
  static zv::testing_support::box_world* level = new zv::testing_support::box_world;
  static zv::world_dynamics_system* world = [] {
    auto* w = new zv::world_dynamics_system;
    level->add_box(zv::vector3d(-5, -5, 12), zv::vector3d(5, 5, 14));
    w->level_space = &level->terrain();
    return w;
  }();
  static zv::entity* hero = [] {
    auto* h = new zv::entity(zv::entity_id("HERO"), 0u);
    h->set_rel_position(zv::vector3d(2, 0, 6));
    world->heroes[0] = h;
    return h;
  }();
  (void)hero;
  const char* name = scratch.write(data, size);
  try {
    zv::chunk_file file;
    file.open(zv::pooled_string(name), zv::chunk_file::open_read);
    zv::beam prototype(zv::entity_id("PROTO"), 0u);
    prototype.parse_instance(zv::pooled_string("beam:"), file);
    std::unique_ptr<zv::entity> made(prototype.make_instance(zv::entity_id("COPY"), 0u));
    auto& b = static_cast<zv::beam&>(*made);
    for (int i = 0; i < 8; ++i) {
      b.frame_advance(0.1f * static_cast<float>(i % 3));
      b.render(nullptr, 2, 1.0f);
      if (i == 4) b.set_point_to_point(zv::vector3d(0, 0, 0), zv::vector3d(1, 0, 20));
      gfx->scratch_meshes.clear();
    }
    b.kill_all_effects(true);
    b.frame_advance(0.1f);
  } catch (const zv::fatal_trap&) {
  }
  for (const char* type : {"width:", "length:", "start:", "alpha:", "color:"}) {
    try {
      zv::chunk_file file;
      file.open(zv::pooled_string(name), zv::chunk_file::open_read);
      zv::beam owner(zv::entity_id("OWNER"), 0u);
      zv::beam_effect_list list(&owner);
      list.read_effect(file, type);
      for (int i = 0; i < 6; ++i) list.frame_advance(0.3f);
    } catch (const zv::fatal_trap&) {
    }
  }
  zv::clear_mesh_bank();
  gfx->calls.clear();
  return 0;
}
