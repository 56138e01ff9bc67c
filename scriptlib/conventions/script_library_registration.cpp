/*
 * Fills the class table in one pass: built-in classes, the static string reset, then the filled
 * steps in array order. The names are a separate lookup that the run itself does not use.
 */
#include "scriptlib/conventions/script_library_registration.h"

#include "script/script_library.h"
#include "scriptlib/conventions/static_strings.h"

namespace zv {

namespace {

// Indexed by the value of script_registration_step, so the order here must follow the enum; a name
// left out would shift the later ones and leave a null at the end.
const char* const step_names[script_registration_step_count] = {
    "register_global_functions",
    "register_ai_cue_functions",
    "register_anim_class",
    "register_beam_class",
    "register_entity_class",
    "register_entity_widget_class",
    "register_gun_class",
    "register_item_class",
    "register_scanner_class",
    "register_scene_anim_class",
    "register_signaller_class",
    "register_sound_instance_class",
    "register_switch_obj_class",
    "register_trigger_class",
    "register_vector3d_class",
    "register_widget_classes",
    "register_script_controller_class",
    "register_script_mouse_class",
    "register_script_keyboard_class",
    "register_script_mfg_class",
    "register_hero_functions",
    "register_list_classes",
    "register_polytube_class",
};

}  // namespace

void register_script_library() {
  register_builtin_script_classes();
  set_static_string_reset(slf_clear_static_strings);
  // A copy: a step that installs entries changes no step of this run.
  const scriptlib_services steps = get_scriptlib_services();
  for (auto* step : steps.registration_steps) {
    if (step) step();
  }
}

const char* script_registration_step_name(script_registration_step step) {
  const int i = static_cast<int>(step);
  // Values outside 0 to 22 give an empty string instead of reading past the table.
  return i >= 0 && i < script_registration_step_count ? step_names[i] : "";
}

}  // namespace zv
