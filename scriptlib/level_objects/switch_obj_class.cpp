/*
 * Lets scripts hold switch entities as 4-byte handles and work on them. A handle goes through the
 * general entity lookup and then a kind check, and a name from code or data goes through the
 * entity registry to a handle, with a fatal report when the name finds nothing or another kind.
 * The registration function binds the script members as small lambdas acting directly on the
 * switch.
 */
#include <cstring>

#include "core/base/error_report.h"
#include "entity/base/entity_id.h"
#include "entity/base/entity_names.h"
#include "entity/kinds/switch_obj.h"
#include "script/script_binding.h"
#include "scriptlib/entity/entity_handle.h"
#include "scriptlib/level_objects/level_object_classes.h"

namespace zv {

template <>
struct script_handle_kind<switch_obj> {
  static constexpr const char* class_name = "switch_obj";
  static switch_obj* find(uint32_t handle) {
    entity* e = script_handle_kind<entity>::find(handle);
    // A handle of another entity kind gives null just like one that finds nothing, so the downcast
    // runs only on a switch.
    return e != nullptr && e->is_a_switch() ? static_cast<switch_obj*>(e) : nullptr;
  }
  static uint32_t handle_of(switch_obj& s) { return s.script_handle(); }
};

namespace {

class switch_obj_class final : public script_library_class {
public:
  switch_obj_class() : script_library_class("switch_obj", 4, "signaller") {}

  uint32_t find_instance(const pooled_string& instance_name) override {
    if (instance_name == "NULL") return 0;
    // Without a registry the name counts as not found and ends in the same fatal report.
    entity* e = entity_registry::instance != nullptr
                    ? entity_registry::instance->find_entity(entity_id(instance_name), entity_flavor::IGNORE_FLAVOR, true)
                    : nullptr;
    if (e == nullptr) fatal_error(pooled_string("switch_obj ") + instance_name + " not found");
    // Any other kind handed out as a switch would be read as one.
    if (!e->is_a_switch()) fatal_error(pooled_string("entity ") + instance_name + " is not a switch_obj\n");
    return e->script_handle();
  }
  void read_value(script_value_source& source, void* destination) override {
    // The token is upper-cased before the lookup, so data may write "null" or "lever_2".
    const uint32_t handle = find_instance(upper_case(source.read_string()));
    std::memcpy(destination, &handle, 4);
  }
};

// The switch e is, or the fatal report of function.
switch_obj& switch_of(script_call& call, entity& e, const char* function) {
  if (!e.is_a_switch()) {
    call.fail(pooled_string(function) + e.id.get_name() + " is not a switch (it is a " +
              entity_flavor_name(e.flavor) + ")");
  }
  return static_cast<switch_obj&>(e);
}

}  // namespace

void register_switch_obj_class() {
  auto* made = new switch_obj_class;
  script_library_class* cls = made;
  // When the new object did not register, it is dropped and the members go to the class the table
  // already holds.
  if (!made->registered) {
    delete made;
    cls = script_class_table::instance->find_class(pooled_string("switch_obj"));
  }
  bind_member(cls, "get_state()", [](switch_obj& s) { return static_cast<float>(s.state); });
  // Any number but 0 switches on: 0.5 and -2 both store 1.
  bind_member(cls, "set_state(num)", [](switch_obj& s, float on) { s.state = on != 0.0f ? 1 : 0; });
  bind_global("to_switch(entity)", [](script_call& call, entity& e) -> switch_obj& {
    return switch_of(call, e, "to_switch(): ");
  });
  // The value is checked to be a switch by the binding, whose fatal report names the function.
  bind_member(cls, "who_pressed_me()", [](switch_obj& s) { return s.pressed_by.get(); });
  // The flag is kept inverted, so 0 sets no_web_target and any other number clears it.
  bind_member(cls, "set_web_targetable(num)", [](switch_obj& s, float on) { s.no_web_target = on == 0.0f; });
  bind_member(cls, "set_alarm(num)", [](switch_obj& s, float on) { s.alarm = on != 0.0f; });
  bind_member(cls, "set_single_use(num)", [](switch_obj& s, float on) { s.single_use = on != 0.0f; });
}

}  // namespace zv
