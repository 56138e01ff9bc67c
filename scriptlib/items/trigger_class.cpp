// The class "trigger": the level's triggers as script values: found by name, made at run time
// about a point, a plane, an entity or an entity's box, asked who set them off and whether an
// entity is in them, and switched on and off.
#include <cstring>

#include "core/base/error_report.h"
#include "entity/base/entity.h"
#include "items/triggers/trigger.h"
#include "script/script_binding.h"
#include "scriptlib/entity/entity_handle.h"
#include "scriptlib/items/item_script_classes.h"

namespace zv {

template <>
struct script_handle_kind<trigger> {
  static constexpr const char* class_name = "trigger";
  static trigger* find(uint32_t handle) {
    signaller* s = signaller::from_script_handle(handle);
    return s != nullptr && s->is_trigger() ? dynamic_cast<trigger*>(s) : nullptr;
  }
  static uint32_t handle_of(trigger& t) { return t.script_handle(); }
};

namespace {

class trigger_class final : public script_library_class {
public:
  trigger_class() : script_library_class("trigger", 4, "signaller") {}

  // A name no trigger has is null, for the script to test.
  uint32_t find_instance(const pooled_string& instance_name) override {
    trigger_manager* m = trigger_manager::instance;
    trigger* t = m != nullptr ? m->find_trigger(instance_name) : nullptr;
    return t != nullptr ? t->script_handle() : 0u;
  }
  void read_value(script_value_source& source, void* destination) override {
    const uint32_t handle = find_instance(source.read_string());
    std::memcpy(destination, &handle, 4);
  }
};

// The list the made triggers join; the application makes it before any script runs.
trigger_manager& manager_of(script_call& call, const char* function) {
  if (trigger_manager::instance == nullptr) call.fail(pooled_string(function) + ": there is no trigger manager");
  return *trigger_manager::instance;
}

}  // namespace

void register_trigger_script_class() {
  auto* made = new trigger_class;
  script_library_class* cls = made;
  if (!made->registered) {
    delete made;
    cls = script_class_table::instance->find_class(pooled_string("trigger"));
  }
  // The trigger holds its entities by handle: one deleted since reads null.
  bind_member(cls, "get_triggered_ent()", [](trigger& t) { return t.get_triggering_entity(); });
  // The trigger's own list of occupants, whatever its entrance mode; no geometry.
  bind_member(cls, "contains(entity)", [](trigger& t, entity* e) { return t.contains(e, true); });
  // The shape alone, for where the entity stands now.
  bind_member(cls, "within(entity)", [](trigger& t, entity* e) { return e != nullptr && t.is_inside(*e); });
  bind_member(cls, "get_abs_position()", [](trigger& t) { return t.get_abs_position(); });
  bind_member(cls, "set_active(num)", [](trigger& t, bool on) { t.set_active(on); });
  bind_member(cls, "set_use_any_char(num)", [](trigger& t, bool on) { t.set_use_any_char(on); });
  bind_member(cls, "set_multiple_entrance(num)", [](trigger& t, bool on) { t.set_multiple_entrance(on); });

  bind_global("create_trigger(vector3d,num)", [](script_call& call, finite_vector3d centre, float radius) -> trigger* {
    return manager_of(call, "create_trigger(vector3d,num)").create_point_trigger(centre, radius);
  });
  bind_global("create_trigger(vector3d,vector3d)", [](script_call& call, finite_vector3d point, finite_vector3d normal) -> trigger* {
    return manager_of(call, "create_trigger(vector3d,vector3d)").create_plane_trigger(point, normal);
  });
  bind_global("create_trigger(entity,num)", [](script_call& call, entity& e, float radius) -> trigger* {
    return manager_of(call, "create_trigger(entity,num)").create_entity_trigger(&e, radius);
  });
  bind_global("create_trigger(entity)", [](script_call& call, entity& box) -> trigger* {
    return manager_of(call, "create_trigger(entity)").create_box_trigger(&box);
  });
}

}  // namespace zv
