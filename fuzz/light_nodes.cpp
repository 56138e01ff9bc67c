// Light blocks, light nodes of entity files, neolight nodes and lens-flare sections (in a file of
// their own too), in either chunk form. Whatever is made is drawn once from a view that faces it
// and once from behind, copied, and freed. Only intended fatal reports may end a run.
//
// Input: the first byte chooses the reader of the rest: 0 a scene's light block, 1 a light node,
// 2 a neolight node, 3 a lens-flare section, 4 the same as a lens-flare file read by name.
#include <memory>
#include <string>

#include "core/base/context_stack.h"
#include "core/files/chunk_file.h"
#include "core/testing/scoped_install.h"
#include "entity/base/entity_id.h"
#include "fuzz/chunk_harness.h"
#include "hwl/graphics/testing/gfx_recorder.h"
#include "visual/light/lensflare.h"
#include "visual/light/light.h"
#include "visual/light/light_set.h"
#include "visual/light/neolight.h"
#include "visual/view/geometry_manager.h"

namespace {

using namespace zv;

void exercise(entity& e) {
  geometry_manager& view = *geometry_manager::instance;
  for (float z : {1.0f, -1.0f}) {
    view.eye = e.get_abs_position() - vector3d(0.5f, 0.25f, 3.0f * z);
    view.view_direction = vector3d(0.0f, 0.0f, z);
    e.frame_advance(1.0f / 60.0f);
    e.render(nullptr, 2, 1.0f);
  }
  std::unique_ptr<entity> copy(e.make_instance(entity_id("COPY"), 0u));
  copy->render(nullptr, 2, 1.0f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzzing::scratch_files scratch("light_nodes");
  static gfx_recorder* gfx = [] {
    auto* g = new gfx_recorder;
    g->install();
    return g;
  }();
  static geometry_manager* view = new geometry_manager();
  static context_stack* context = new context_stack();
  (void)view;
  (void)context;
  if (size == 0) return 0;
  const int mode = data[0] % 5;
  const char* name = scratch.write(data + 1, size - 1);
  testing_support::scoped_instance<entity_registry> registry;
  try {
    if (mode == 4) {
      static const std::string folder = fuzzing::scratch_data_folder("light_nodes");
      fuzzing::write_scratch_file(folder + "flare.ent", data + 1, size - 1);
      lensflare flare(pooled_string("flare"), entity_id("FLARE"), entity_flavor::LENSFLARE, 0u);
      exercise(flare);
    } else {
      chunk_file file;
      file.open(pooled_string(name), chunk_file::open_read);
      std::unique_ptr<entity> made;
      if (mode == 0) {
        light_properties p;
        read_light_node(file, p);
        p.attenuation(p.near_range + 0.5f * (p.cutoff_range - p.near_range));
        made = std::make_unique<light>(p, nullptr, entity_id("LAMP"));
      } else if (mode == 1) {
        made = std::make_unique<light>(file, entity_id("LAMP"), entity_flavor::LIGHT_SOURCE, 0u);
      } else if (mode == 2) {
        made = std::make_unique<neolight>(file, entity_id("NEO"), entity_flavor::NEOLIGHT, 0u);
      } else {
        made = std::make_unique<lensflare>(file, entity_id("FLARE"), entity_flavor::LENSFLARE, 0u);
      }
      // The reader left the file open for what follows it.
      fuzzing::read_values(file);
      exercise(*made);
    }
  } catch (const fatal_trap&) {
  }
  gfx->calls.clear();
  gfx->quads.clear();
  return 0;
}
