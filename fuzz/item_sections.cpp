// The item readers on the same input: the "item:", "linked_items:" and "morph_ranges:" sections,
// the hand-held "orientation:" and "ai_info:" sections, "melee_effects:" with its blocks, the
// old-style morphable sections and the "item" instance data. A read item is then copied, used,
// offered to a hero, drawn and holstered on a character.
#include <memory>

#include "core/testing/scoped_install.h"
#include "entity/base/body_part_table.h"
#include "entity/base/entity_id.h"
#include "entity/damage/damage_interface.h"
#include "entity/kinds/conglomerate.h"
#include "fuzz/chunk_harness.h"
#include "hwl/graphics/testing/gfx_recorder.h"
#include "items/item/install_items.h"
#include "items/melee/melee_item.h"
#include "world/dynamics/world_dynamics_system.h"

namespace {

using zv::pooled_string;

// One reader over a fresh open of the input; a fatal report ends only that reader.
template <class Fn>
void attempt(const char* name, Fn&& read) {
  try {
    zv::chunk_file file;
    file.open(pooled_string(name), zv::chunk_file::open_read);
    read(file);
  } catch (const zv::fatal_trap&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static zv::fuzzing::scratch_files scratch("item_sections");
  static zv::gfx_recorder* gfx = [] {
    auto* g = new zv::gfx_recorder;
    g->install();
    zv::install_items();
    return g;
  }();
  static zv::testing_support::scoped_instance<zv::entity_registry> registry;
  static zv::testing_support::scoped_instance<zv::body_part_table> body_parts;
  static zv::world_dynamics_system* world = [] {
    auto* w = new zv::world_dynamics_system;
    w->last_dt = 1.0f / 60.0f;
    return w;
  }();
  static zv::entity* hero = [] {
    auto* h = new zv::entity(zv::entity_id("HERO"), zv::F1_VISIBLE);
    auto* d = new zv::damage_interface(h);
    h->damage.adopt(d);
    world->heroes[0] = h;
    return h;
  }();
  static zv::conglomerate* gunner = [] {
    auto* c = new zv::conglomerate(zv::entity_id("GUNNER"), zv::F1_VISIBLE);
    c->add_member(new zv::entity(zv::entity_id("GUNNER_HAND"), zv::F1_VISIBLE), pooled_string("BIP01 R HAND"));
    return c;
  }();
  const char* name = scratch.write(data, size);

  for (const char* label : {"item:", "linked_items:", "orientation:", "ai_info:", "melee_effects:", "morph_ranges:"}) {
    attempt(name, [&](zv::chunk_file& file) {
      auto m = std::make_unique<zv::melee_item>(zv::entity_id::make_unique(), 0u);
      m->handle_enx_chunk(file, pooled_string(label));
      std::unique_ptr<zv::entity> copy(m->make_instance(zv::entity_id::make_unique(), 0u));
      auto& held = static_cast<zv::melee_item&>(*copy);
      held.set_owner(gunner);
      held.draw(true);
      held.frame_advance(0.1f);
      held.holster(true);
      held.hide();
      held.use(*hero);
      hero->damage.base()->hit_points.set(500);
    });
    attempt(name, [&](zv::chunk_file& file) {
      zv::morphable_item m(zv::entity_id::make_unique(), 0u);
      m.handle_enx_chunk(file, pooled_string(label));
      m.set_count(m.get_count() + 2);
      m.frame_advance(0.1f);
      m.check_pickup();
    });
  }
  attempt(name, [&](zv::chunk_file& file) {
    zv::morphable_item m(zv::entity_id::make_unique(), 0u);
    m.read_old_style_sections(file);
    m.update_morph();
  });
  attempt(name, [&](zv::chunk_file& file) {
    zv::item i(zv::entity_id::make_unique(), 0u);
    i.parse_instance(pooled_string("item"), file);
    i.check_pickup();
  });
  gfx->calls.clear();
  return 0;
}
