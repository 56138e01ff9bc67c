#pragma once
// The script class "entity": how compiled level scripts and scene data hold and drive the objects
// of a level (doors, crates, characters, cameras, lights, items).
//
// Rules of the room:
// - Class "entity", value size 4, parent "signaller". A value is the entity's checked signaller
//   handle (entity_handle.h): 0 is null, and a stale, never-written or foreign value is the
//   binding's fatal "reference to bad or uninitialized entity value" with the thread's prefix.
//   Member functions take the entity as their implicit first value; only those that say so take
//   null (operator==, operator!=, wait_rotate, and the parent of set_parent and set_parent_rel).
// - find_instance: the text "NULL" (exactly) is null; any other text names an entity of any kind
//   in the entity registry, and a name no entity bears ends the program with "entity <name> not
//   found" (no thread: it happens while data or code is read). read_value, which reads scene data,
//   upper-cases its token first, so "null" in any case is null there and names match in upper case.
// - The master registration makes the class once (the entity_class step). When a class of that
//   name is there already (first-wins), that one takes the functions.
// - register_entity_script_class makes the class and the first half of its functions with the
//   class's global functions, then calls register_entity_script_functions with it for the rest.
//   Scripts bind by exact signature text, so the split is invisible to them. The families and the
//   rules their bodies share are in entity_script_rules.h.
// - Main thread only.

#include <cstdint>

#include "core/base/pooled_string.h"
#include "script/script_library.h"

namespace zv {

class entity_script_class final : public script_library_class {
public:
  entity_script_class();

  uint32_t find_instance(const pooled_string& instance_name) override;
  void read_value(script_value_source& source, void* destination) override;
};

// The class "entity" (made, or the one already registered under that name), the first half of its
// member functions and its global functions, then register_entity_script_functions.
void register_entity_script_class();
// The remaining member functions of the class.
void register_entity_script_functions(script_library_class& entity_class);

}  // namespace zv
