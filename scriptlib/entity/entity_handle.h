#pragma once
// Entities as script values. An entity is a signaller, so its 4-byte script value is its signaller
// handle (signaller::script_handle), checked to designate an entity: a body takes entity& (a live
// entity) or entity* (0 as null), and a stale, never-written or non-entity value is the binding's
// fatal "reference to bad or uninitialized entity value". The classes built on entities (beam,
// gun, item, ...) use the same handle with their own kind test (entity_classes.h). Main thread only.

#include <cstdint>

#include "entity/base/entity.h"
#include "script/script_binding.h"

namespace zv {

template <>
struct script_handle_kind<entity> {
  static constexpr const char* class_name = "entity";
  static entity* find(uint32_t handle) {
    signaller* s = signaller::from_script_handle(handle);
    return s != nullptr && s->is_entity() ? static_cast<entity*>(s) : nullptr;
  }
  static uint32_t handle_of(entity& e) { return e.script_handle(); }
};

}  // namespace zv
