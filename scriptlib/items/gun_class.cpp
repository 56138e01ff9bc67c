// The class "gun": entities that shoot, as script values: where the muzzle is, the beam of the
// blaster bolt in flight, and the target handed to the next shot.
#include "entity/base/entity.h"
#include "items/guns/gun.h"
#include "script/script_binding.h"
#include "scriptlib/entity/entity_classes.h"
#include "scriptlib/items/item_script_classes.h"
#include "visual/effects/beam.h"

namespace zv {

template <>
struct script_handle_kind<gun> {
  static constexpr const char* class_name = "gun";
  static gun* find(uint32_t handle) {
    entity* e = script_handle_kind<entity>::find(handle);
    return e != nullptr && e->is_a_gun() ? dynamic_cast<gun*>(e) : nullptr;
  }
  static uint32_t handle_of(gun& g) { return g.script_handle(); }
};

namespace {

bool is_gun(const entity& e) { return e.is_a_gun() && dynamic_cast<const gun*>(&e) != nullptr; }

}  // namespace

void register_gun_script_class() {
  auto* made = new named_entity_class("gun", "entity", "gun ", " is not a gun", is_gun);
  script_library_class* cls = made;
  if (!made->registered) {
    delete made;
    cls = script_class_table::instance->find_class(pooled_string("gun"));
  }
  // Another gun is a warning and null for the script to test.
  bind_member(cls, "get_blaster_beam()", [](script_call& call, gun& g) -> entity* {
    if (entity_or_warning(call, g, g.is_blaster(), "gun::get_blaster_beam(): ", " is not a blaster") == nullptr)
      return nullptr;
    return g.get_blaster_bolt();
  });
  bind_member(cls, "get_muzzle_pos()", [](gun& g) { return g.get_muzzle_pos(); });
  bind_member(cls, "set_target_info(entity,vector3d,vector3d)",
              [](gun& g, entity* target, finite_vector3d point, finite_vector3d normal) { g.set_target_info(target, point, normal); });
  bind_global("to_gun(entity)", [](script_call& call, entity& e) -> gun* {
    return static_cast<gun*>(entity_or_warning(call, e, is_gun(e), "to_gun(): ", " is not a gun"));
  });
}

}  // namespace zv
