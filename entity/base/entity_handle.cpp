#include "entity/base/entity_handle.h"

#include "core/base/handle_table.h"
#include "entity/base/entity.h"

namespace zv {

namespace {

// Lives as long as the process: entities owned by static objects die late.
handle_table<entity>& live_entities() {
  static auto* table = new handle_table<entity>("live entities");
  return *table;
}

}  // namespace

entity_handle::entity_handle(entity* e) : value_(e != nullptr ? e->handle_value : 0) {}

entity* entity_handle::get() const { return value_ != 0 ? live_entities().find(value_) : nullptr; }

uint32_t entity_handle::issue(entity* e) { return live_entities().add(e); }

void entity_handle::retire(uint32_t value) {
  if (value != 0) live_entities().remove(value);
}

}  // namespace zv
