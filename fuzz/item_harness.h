#pragma once
// Shared by the item section harnesses: effects spawn plain entities the harness deletes itself,
// and the weapons' world (a recording renderer, the items, the entity registry and body part
// table) is set up once for the whole run.
#include <cstdint>

#include "core/testing/scoped_install.h"
#include "entity/base/body_part_table.h"
#include "entity/base/entity.h"
#include "entity/base/entity_id.h"
#include "hwl/graphics/testing/gfx_recorder.h"
#include "items/effects/effect_cache.h"
#include "items/item/install_items.h"

namespace zv::fuzzing {

// Every effect entity a plain entity, deleted when disposed of or expired.
inline void use_plain_effect_entities() {
  effect_entity_source s;
  s.create = [](const pooled_string&, uint32_t) -> entity* { return new entity(entity_id(), uint32_t{0}); };
  s.dispose = [](entity* e) { delete e; };
  s.expire = [](entity* e, float) { delete e; };
  set_effect_entity_source(s);
}

// The first call installs the weapons' world; it stays until the harness ends.
inline void install_item_world() {
  static const bool installed = [] {
    auto* g = new gfx_recorder;
    g->install();
    install_items();
    use_plain_effect_entities();
    return true;
  }();
  (void)installed;
  static testing_support::scoped_instance<entity_registry> registry;
  static testing_support::scoped_instance<body_part_table> body_parts;
}

}  // namespace zv::fuzzing
