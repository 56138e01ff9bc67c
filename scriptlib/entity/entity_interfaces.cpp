// Keyed values of an entity's components, read and written by name (HIT_POINTS, SD_NUM_1, ...):
// the entity offers a key to its damage, script data, AI, physical and (numbers only) time
// interfaces in that order, and the first that knows it answers. A key none knows warns and the
// read answers its start value. Also the physical and script-data interfaces made on request, the
// push, and the entity's own time dilation and mode.
#include <algorithm>

#include "core/base/error_report.h"
#include "core/base/ftol.h"
#include "core/text/packed_name.h"
#include "entity/base/entity.h"
#include "entity/components/script_data_interface.h"
#include "entity/components/time_interface.h"
#include "entity/physics/physical_interface.h"
#include "scriptlib/conventions/static_strings.h"
#include "scriptlib/entity/entity_script_rules.h"
#include "world/dynamics/world_dynamics_system.h"

namespace zv::entity_script {

namespace {

// The point of application that stands for none.
constexpr float no_point = 1e11f;

packed_name key_of(const pooled_string& text) { return packed_name::from_string(text); }

}  // namespace

void register_interface_functions(script_library_class& cls) {
  bind_member(&cls, "get_ifc_num(str)", [](entity& e, const pooled_string& key) {
    float out = 0.0f;
    if (!e.get_ifc_num(key_of(key), out)) warningf("No such value '%s' for entity::get_ifc_num()", key.c_str());
    return out;
  });
  bind_member(&cls, "set_ifc_num(str,num)", [](entity& e, const pooled_string& key, float value) {
    if (!e.set_ifc_num(key_of(key), value)) warningf("No such value '%s' for entity::set_ifc_num()", key.c_str());
  });
  bind_member(&cls, "get_ifc_vec(str)", [](entity& e, const pooled_string& key) {
    vector3d out(0.0f, 0.0f, 0.0f);
    if (!e.get_ifc_vec(key_of(key), out)) warningf("No such value '%s' for entity::get_ifc_vec()", key.c_str());
    return out;
  });
  bind_member(&cls, "set_ifc_vec(str,vector3d)", [](entity& e, const pooled_string& key, finite_vector3d value) {
    if (!e.set_ifc_vec(key_of(key), value)) warningf("No such value '%s' for entity::set_ifc_vec()", key.c_str());
  });
  // One result string for every call: a key nobody answers leaves the text of the last that did.
  bind_member(&cls, "get_ifc_str(str)", [](entity& e, const pooled_string& key) -> script_string& {
    script_string& out = static_result_string(static_result::interface_text);
    pooled_string text = out.text;
    if (e.get_ifc_str(key_of(key), text)) {
      out.text = text;
    } else {
      warningf("No such script_return_stringue '%s' for entity::get_ifc_str()", key.c_str());
    }
    return out;
  });
  bind_member(&cls, "set_ifc_str(str,str)", [](entity& e, const pooled_string& key, const pooled_string& value) {
    if (!e.set_ifc_str(key_of(key), value)) warningf("No such value '%s' for entity::set_ifc_str()", key.c_str());
  });
  bind_member(&cls, "set_time_dilation(num)", [](entity& e, float x) {
    create_time_interface(e).time_dilation = x < 0.0f ? 0.0f : x;
  });
  bind_member(&cls, "get_time_dilation()", [](entity& e) {
    if (e.time) return e.time->time_dilation;
    const world_dynamics_system* w = world();
    return w != nullptr ? w->time_dilation : 1.0f;
  });
  bind_member(&cls, "set_time_mode(num)", [](entity& e, float mode) { create_time_interface(e).time_mode = ftol_truncate(mode); });
  bind_member(&cls, "get_time_mode()", [](entity& e) { return e.time ? static_cast<float>(e.time->time_mode) : 0.0f; });
  bind_member(&cls, "create_physical_interface()", [](entity& e) {
    if (e.physical) return;
    create_physical_interface(e);
    // The physics step reaches the entity through its regions' frame lists.
    e.update_region_frame_lists();
    if (e.is_stationary()) e.set_stationary(false);
  });
  bind_member(&cls, "physical_ifc_apply_force(vector3d,num)", [](entity& e, finite_vector3d direction, float f) {
    if (!e.physical) return;
    normalize_checked(direction);
    const vector3d point(no_point, no_point, no_point);
    e.physical->apply_force(direction * f, true, &point, 0);
  });
  bind_member(&cls, "create_script_data_interface()", [](entity& e) {
    if (!e.script_data) create_script_data_interface(e);
  });
}

}  // namespace zv::entity_script
