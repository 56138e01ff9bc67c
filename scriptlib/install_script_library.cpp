/*
 * Connects the script library to the program through function pointers kept in the shared
 * scriptlib_services record. Installing takes a copy of that record, sets the library's entries
 * and puts the whole copy back, so the registration steps are stored here and not run by the
 * installing. Two of the steps are composed here from smaller ones: the global functions, gathered
 * from their families, and the entity class, which has to be in the class table before its visual,
 * carried-item and AI families can be bound to it.
 */
#include "scriptlib/install_script_library.h"

#include "scriptlib/classes/script_lists.h"
#include "scriptlib/conventions/script_library_registration.h"
#include "scriptlib/entity/entity_class.h"
#include "scriptlib/globals/global_families.h"
#include "scriptlib/items/item_script_classes.h"
#include "scriptlib/level_objects/level_object_classes.h"
#include "scriptlib/menus/menu_functions.h"
#include "scriptlib/scriptlib_services.h"
#include "scriptlib/signals/script_signallers.h"
#include "scriptlib/sound/script_sounds.h"
#include "scriptlib/values/vector3d_class.h"
#include "scriptlib/visuals/visual_functions.h"
#include "scriptlib/widgets/hero_combo_lookup.h"
#include "scriptlib/widgets/widget_classes.h"
#include "scriptlib/world_state/world_state_functions.h"

namespace zv {

// This is the whole of the global_functions step, so a new family of globals needs its call here
// to be bound with the others.
void register_global_functions() {
  register_flow_functions();
  register_saved_game_functions();
  register_option_functions();
  register_control_functions();
  register_display_functions();
  register_time_functions();
  register_text_functions();
  register_world_state_functions();
  // The view: camera, zoom, shadows, blur and fog.
  register_camera_functions();
}

// The entity class, then its camera, light and animation families, its carried items and its AI
// orders.
void register_entity_class_with_visuals() {
  register_entity_script_class();
  // The registration above hands no class back, so the class is fetched from the table by its
  // script name. If it is not found, the three families are skipped without a message, as each
  // needs a class reference to bind to.
  script_library_class* cls = script_class_table::instance->find_class(pooled_string("entity"));
  if (cls == nullptr) return;
  register_entity_visual_functions(*cls);
  register_carried_item_functions(*cls);
  register_ai_order_functions(*cls);
}

void install_script_library() {
  // Starting from the current record rather than an empty one keeps every entry that is not
  // assigned below.
  scriptlib_services t = get_scriptlib_services();
  t.register_script_library = register_script_library;
  // The enumerator's value is the index into the array, so the order of these assignments does not
  // matter; the slot alone decides which step a function serves.
  t.registration_steps[static_cast<int>(script_registration_step::global_functions)] = register_global_functions;
  // A slot holds one function, hence the wrapper that registers the class and its families
  // together.
  t.registration_steps[static_cast<int>(script_registration_step::entity_class)] = register_entity_class_with_visuals;
  t.registration_steps[static_cast<int>(script_registration_step::anim_class)] = register_anim_script_class;
  t.registration_steps[static_cast<int>(script_registration_step::beam_class)] = register_beam_script_class;
  t.registration_steps[static_cast<int>(script_registration_step::gun_class)] = register_gun_script_class;
  t.registration_steps[static_cast<int>(script_registration_step::item_class)] = register_item_script_class;
  t.registration_steps[static_cast<int>(script_registration_step::scanner_class)] = register_scanner_script_class;
  t.registration_steps[static_cast<int>(script_registration_step::trigger_class)] = register_trigger_script_class;
  t.registration_steps[static_cast<int>(script_registration_step::entity_widget_class)] =
      register_entity_widget_script_class;
  t.registration_steps[static_cast<int>(script_registration_step::scene_anim_class)] = register_scene_anim_class;
  t.registration_steps[static_cast<int>(script_registration_step::switch_obj_class)] = register_switch_obj_class;
  t.registration_steps[static_cast<int>(script_registration_step::polytube_class)] = register_polytube_class;
  t.registration_steps[static_cast<int>(script_registration_step::vector3d_class)] = register_vector3d_class;
  t.registration_steps[static_cast<int>(script_registration_step::list_classes)] = register_list_classes;
  t.registration_steps[static_cast<int>(script_registration_step::signaller_class)] = register_signaller_class;
  t.registration_steps[static_cast<int>(script_registration_step::sound_instance_class)] = register_sound_instance_class;
  t.registration_steps[static_cast<int>(script_registration_step::script_controller_class)] =
      register_script_controller_class;
  t.registration_steps[static_cast<int>(script_registration_step::script_mouse_class)] = register_script_mouse_class;
  t.registration_steps[static_cast<int>(script_registration_step::script_keyboard_class)] = register_script_keyboard_class;
  t.registration_steps[static_cast<int>(script_registration_step::script_mfg_class)] = register_script_mfg_class;
  // The widget family.
  t.registration_steps[static_cast<int>(script_registration_step::widget_classes)] = register_widget_classes;
  t.register_signal_names = register_script_signal_names;
  t.make_input_signaller = make_script_input_signaller;
  t.clear_keyboard_input = clear_script_keyboard_input;
  t.clear_entity_lists = script_lists::destroy_all;
  // Up to here the changes exist only in the local copy; this call hands them over all at once.
  set_scriptlib_services(t);
  install_hero_combo_lookup();
}

}  // namespace zv
