// The class "scanner": the level's searchlights as script values: their colour, and the entity
// handle seen as a scanner.
#include <cstdint>

#include "core/math/color32.h"
#include "entity/base/entity.h"
#include "items/level_objects/scanner.h"
#include "script/script_binding.h"
#include "scriptlib/entity/entity_classes.h"
#include "scriptlib/items/item_script_classes.h"

namespace zv {

template <>
struct script_handle_kind<scanner> {
  static constexpr const char* class_name = "scanner";
  static scanner* find(uint32_t handle) {
    entity* e = script_handle_kind<entity>::find(handle);
    return e != nullptr && e->is_a_scanner() ? dynamic_cast<scanner*>(e) : nullptr;
  }
  static uint32_t handle_of(scanner& s) { return s.script_handle(); }
};

namespace {

bool is_scanner(const entity& e) { return e.is_a_scanner() && dynamic_cast<const scanner*>(&e) != nullptr; }

// A script number as a colour byte: truncated, then only its low 8 bits (no clamping).
uint8_t low_byte(int v) { return static_cast<uint8_t>(static_cast<uint32_t>(v) & 0xFFu); }

}  // namespace

void register_scanner_script_class() {
  // Named in text as the item class is: the token's case is kept.
  auto* made = new named_entity_class("scanner", "entity", "scanner ", " is not a scanner", is_scanner);
  script_library_class* cls = made;
  if (!made->registered) {
    delete made;
    cls = script_class_table::instance->find_class(pooled_string("scanner"));
  }
  bind_member(cls, "set_color(num,num,num,num)", [](scanner& s, int r, int g, int b, int a) {
    s.set_color(color32(low_byte(r), low_byte(g), low_byte(b), low_byte(a)));
  });
  bind_global("to_scanner(entity)", [](script_call& call, entity& e) -> entity& {
    return convert_entity(call, e, is_scanner(e), "to_scanner(): ", " is not a scanner");
  });
}

}  // namespace zv
