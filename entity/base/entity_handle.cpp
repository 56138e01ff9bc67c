/*
 * Constructs handles by copying the value an entity already carries, and forwards issuing and
 * retiring values to the live-entity table.
 */
#include "entity/base/entity_handle.h"

#include "core/base/handle_table.h"
#include "entity/base/entity.h"

namespace zv {

entity_handle::entity_handle(entity* e) : value_(e != nullptr ? e->handle_value : 0) {}

uint32_t entity_handle::issue(entity* e) { return live_entities().add(e); }

void entity_handle::retire(uint32_t value) {
  if (value != 0) live_entities().remove(value);
}

}  // namespace zv
