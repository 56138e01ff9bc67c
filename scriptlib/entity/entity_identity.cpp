// The entity class's identity functions (the handle comparisons and the name) and its retired
// functions, which keep their signatures so that old scripts still link.
#include "core/base/error_report.h"
#include "entity/base/entity.h"
#include "scriptlib/conventions/retired_functions.h"
#include "scriptlib/conventions/static_strings.h"
#include "scriptlib/entity/entity_script_rules.h"

namespace zv::entity_script {

namespace {

const char* const out_of_date = "This script function is out of date";

void no_longer_valid(const char* function) { warningf("Function 'entity::%s' no longer valid", function); }

}  // namespace

void register_identity_functions(script_library_class& cls) {
  // The comparisons take null on either side: two null handles are the same entity.
  bind_member(&cls, "operator==(entity)", [](entity* self, entity* other) { return self == other; });
  bind_member(&cls, "operator!=(entity)", [](entity* self, entity* other) { return self != other; });
  // One result string for every call (get_ai_goal_str shares it): a later call changes the text
  // that an earlier result shows.
  bind_member(&cls, "get_name()", [](entity& e) -> script_string& {
    script_string& out = static_result_string(static_result::entity_result);
    out.text = e.id.get_name();
    return out;
  });

  bind_fatal_retired(&cls, "is_character()", out_of_date);
  bind_fatal_retired(global_script_library_class(), "entity_to_character(entity)",
                     "this script function is out of date");
  bind_fatal_retired(&cls, "action_activated_by()", out_of_date);
  bind_fatal_retired(&cls, "set_alternative_materials(str)", "This script function is out of date.  Get a clue man.");
  bind_member(&cls, "set_current_target(entity)",
              [](entity&, entity*) { no_longer_valid("set_current_target( entity )"); });
  bind_member(&cls, "set_current_target_pos(vector3d)",
              [](entity&, vector3d) { no_longer_valid("set_current_target_pos( vector3d )"); });
  bind_member(&cls, "set_current_target_norm(vector3d)",
              [](entity&, vector3d) { no_longer_valid("set_current_target_norm( vector3d )"); });
  bind_member(&cls, "get_current_target()", [](entity&) -> entity* {
    no_longer_valid("get_current_target()");
    return nullptr;
  });
  bind_member(&cls, "get_current_target_pos()", [](entity&) {
    no_longer_valid("get_current_target_pos()");
    return vector3d(0.0f, 0.0f, 0.0f);
  });
  bind_member(&cls, "get_current_target_norm()", [](entity&) {
    no_longer_valid("get_current_target_norm()");
    return vector3d(0.0f, 0.0f, 0.0f);
  });
}

}  // namespace zv::entity_script
