// The material set reader (".mts"), the way a scene asks for a set: the input is the set file of a
// level folder, read into a fresh world with the renderer's registry of scene materials in place
// (the real material chunk reader over a recording renderer). Only intended fatal reports may end
// a run; when the world is gone the registry holds no material of the set, read whole or not.
#include <cstdint>
#include <string>

#include "core/base/context_stack.h"
#include "core/config/startup_options.h"
#include "core/testing/scoped_install.h"
#include "entity/base/entity.h"
#include "fuzz/fuzz_files.h"
#include "hwl/graphics/material_file.h"
#include "hwl/graphics/testing/gfx_recorder.h"
#include "script/script_library.h"
#include "world/dynamics/world_dynamics_system.h"

namespace {

using namespace zv;
using namespace zv::testing_support;

// A recording renderer whose scene material entries are the registry's own.
struct material_renderer {
  material_renderer() {
    gfx.install();
    table = *gfx_installed_api();
    table.acquire_scene_material = acquire_scene_material;
    table.release_scene_material = release_scene_material;
    gfx_install_api(&table);
  }
  gfx_recorder gfx;
  gfx_api table;
};

struct set_load {
  scoped_instance<startup_options> options{startup_options::defaults_only{}};
  scoped_instance<context_stack> context;
  scoped_instance<script_class_table> classes;
  scoped_instance<entity_registry> registry;
  material_renderer renderer;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string& root = fuzzing::scratch_data_folder("scene_material_sets");
  static file_manager* files = [] {
    fuzzing::write_scratch_files(root, {{"Mlevel/readme.txt", "the level folder"}});
    return fuzzing::make_scratch_file_manager(root, "");
  }();
  files->reset_level();
  if (!fuzzing::write_scratch_file(root + "Mlevel/set.mts", data, size)) abort();

  set_load load;
  {
    world_dynamics_system world;
    try {
      world.load_material_set(pooled_string("Mlevel\\set"));
    } catch (const fatal_trap&) {
    }
  }
  if (!material_names().empty() || !material_pointers().empty()) abort();
  return 0;
}
