/*
 * Creates markers, either fresh for the world's maker table or as copies carrying the source's
 * instance data.
 */
#include "items/level_objects/marker.h"

#include <memory>

namespace zv {

entity* marker::make_instance(const entity_id& identity, uint32_t) {
  auto copy = std::make_unique<marker>(identity);
  entity::copy_instance_data(*copy, *this);
  return copy.release();
}

entity* make_marker(const pooled_string&, const entity_id& id, uint32_t) { return new marker(id); }

}  // namespace zv
