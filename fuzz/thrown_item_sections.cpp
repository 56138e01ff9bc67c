// The thrown item's readers on the same input: the "thrown_item_effects:" section with every
// sub-section (damage, explode, arm, throw, bounce, rocket, mirv, orientation, ai_info) and the
// "motion_trail:" section. A read item is then copied, thrown, its grenades flown, stuck, exploded
// by each cause and reset.
#include <memory>

#include "core/base/random.h"
#include "entity/base/entity_id.h"
#include "entity/physics/physical_interface.h"
#include "fuzz/chunk_harness.h"
#include "fuzz/item_harness.h"
#include "items/thrown/grenade.h"
#include "items/thrown/thrown_item.h"

namespace {

using zv::pooled_string;

void exercise(zv::thrown_item& t, zv::entity& holder) {
  t.set_owner(&holder);
  t.set_count(3);
  for (int kind = 0; kind <= 6; ++kind) {
    t.activate(holder);
    auto* g = static_cast<zv::grenade*>(t.last_spawned.get());
    if (g == nullptr) continue;
    for (int f = 0; f < 4 && !g->inactive; ++f) g->frame_advance(0.25f);
    if (zv::physical_interface* p = zv::get_physical_interface(*g)) p->flags |= zv::physical_interface::IS_STUCK;
    for (int f = 0; f < 4 && !g->inactive; ++f) g->frame_advance(0.25f);
    if (!g->inactive) g->explode(kind, kind == 1 ? &holder : nullptr);
    t.set_count(3);
  }
  t.compute_throw_velocity(zv::vector3d(6.0f, 1.0f, 0.0f), zv::vector3d(0.0f, 0.0f, 0.0f));
  t.frame_advance(0.1f);
  zv::thrown_item::clear_all_grenades();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static zv::fuzzing::scratch_files scratch("thrown_item_sections");
  zv::fuzzing::install_item_world();
  static zv::entity* holder = new zv::entity(zv::entity_id("THROWER"), zv::F1_VISIBLE);
  const char* name = scratch.write(data, size);
  zv::zv_srand(1);
  for (const char* label : {"thrown_item_effects:", "motion_trail:"}) {
    std::unique_ptr<zv::thrown_item> t;
    try {
      zv::chunk_file file;
      file.open(pooled_string(name), zv::chunk_file::open_read);
      t = std::make_unique<zv::thrown_item>(zv::entity_id::make_unique(), 0u);
      t->handle_enx_chunk(file, pooled_string(label));
      std::unique_ptr<zv::entity> copy(t->make_instance(zv::entity_id::make_unique(), 0u));
      exercise(static_cast<zv::thrown_item&>(*copy), *holder);
      exercise(*t, *holder);
    } catch (const zv::fatal_trap&) {
    }
    zv::flying_grenades().clear();
    // Without a world the grenades are nobody's: the pool's are freed here.
    if (t != nullptr && t->pool != nullptr) {
      for (zv::entity_handle& h : t->pool->grenades) delete h.get();
      t->pool->grenades.clear();
    }
  }
  return 0;
}
