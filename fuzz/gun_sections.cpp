// The gun readers on the same input: the "gun_effects:" section with every sub-section (targeting,
// ricochet, bodyhit, muzzle_flash, beam, ammo, damage, orientation, ai_info). A read gun is then
// copied, fired (pellets, blasts, bolts, streams), aged, reloaded, cocked, drawn and holstered.
#include <memory>

#include "core/base/random.h"
#include "entity/base/entity_id.h"
#include "entity/damage/damage_interface.h"
#include "fuzz/chunk_harness.h"
#include "fuzz/item_harness.h"
#include "items/guns/gun.h"

namespace {

using zv::pooled_string;

void exercise(zv::gun& g, zv::entity& holder) {
  g.set_owner(&holder);
  g.draw(true);
  g.show();
  g.enable_target_beam();
  for (int pull = 0; pull < 4; ++pull) {
    g.set_target_info(nullptr, zv::vector3d(0.0f, 0.0f, 5.0f), zv::vector3d(0.0f, 0.0f, -1.0f));
    g.activate(holder);
    g.frame_advance(0.1f);
  }
  g.reload();
  g.cock();
  g.hit(&holder, &holder, zv::vector3d(0.0f, 0.0f, 1.0f), zv::vector3d(0.0f, 1.0f, 0.0f));
  g.get_blaster_bolt();
  g.hide();
  g.holster(true);
  g.stop_firing();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static zv::fuzzing::scratch_files scratch("gun_sections");
  zv::fuzzing::install_item_world();
  static zv::entity* holder = [] {
    auto* h = new zv::entity(zv::entity_id("GUNNER"), zv::F1_VISIBLE);
    h->damage.adopt(new zv::damage_interface(h));
    return h;
  }();
  const char* name = scratch.write(data, size);
  zv::zv_srand(1);
  try {
    zv::chunk_file file;
    file.open(pooled_string(name), zv::chunk_file::open_read);
    auto g = std::make_unique<zv::gun>(zv::entity_id::make_unique(), 0u);
    g->handle_enx_chunk(file, pooled_string("gun_effects:"));
    std::unique_ptr<zv::entity> copy(g->make_instance(zv::entity_id::make_unique(), 0u));
    exercise(static_cast<zv::gun&>(*copy), *holder);
    exercise(*g, *holder);
  } catch (const zv::fatal_trap&) {
  }
  holder->damage.base()->hit_points.value = 1000;
  return 0;
}
