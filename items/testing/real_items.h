#pragma once
// The items subsystem's real tables (entity kind makers and readers, items services, item and
// weapon queries, effect hooks) installed for the scope of the object; the tables there were before
// (a test's doubles) come back on destruction. While it lives, the thrown-item chunks of entity
// files make real thrown items (rockets and grenades), and with GUN_CHUNKS the gun chunks real guns.

#include <cstdint>

#include "items/effect_info.h"
#include "items/effects/install_effects.h"
#include "items/item/install_items.h"
#include "items/item_queries.h"
#include "items/items_services.h"
#include "items/weapon_queries.h"
#include "world/entity_kinds.h"

namespace zv::testing_support {

class real_items {
public:
  enum : uint32_t { THROWN_CHUNKS = 0x1, GUN_CHUNKS = 0x2 };

  explicit real_items(uint32_t real_chunks = THROWN_CHUNKS)
      : makers_(get_entity_kind_makers()), readers_(get_entity_kind_readers()), services_(get_items_services()),
        queries_(get_item_queries()), weapons_(get_weapon_queries()), effects_(get_effect_hooks()) {
    install_items();
    install_effects();
    if ((real_chunks & THROWN_CHUNKS) != 0) get_entity_kind_readers().read_thrown_item = get_entity_kind_makers().thrown_item;
    if ((real_chunks & GUN_CHUNKS) != 0) get_entity_kind_readers().read_gun = get_entity_kind_makers().gun;
  }
  ~real_items() {
    get_entity_kind_makers() = makers_;
    get_entity_kind_readers() = readers_;
    set_items_services(services_);
    set_item_queries(queries_);
    set_weapon_queries(weapons_);
    set_effect_hooks(effects_);
  }
  real_items(const real_items&) = delete;
  real_items& operator=(const real_items&) = delete;

private:
  entity_kind_makers makers_;
  entity_kind_readers readers_;
  items_services services_;
  item_queries queries_;
  weapon_queries weapons_;
  effect_hooks effects_;
};

}  // namespace zv::testing_support
