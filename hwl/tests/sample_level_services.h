#pragma once
// What the program installs before it loads a level, for the tests that run the sample level the
// way it does: the entity and switch signals' names (into the current signal manager, which the
// caller makes), the AI core and the script library (registered into the current class table, the
// signal names of its signal sources into the signal manager, which the level script's signals
// link against), the world's collision, the entity kinds, the animation table, the sound and the damage readers, the
// animation services, the visual layer and the level services; the hero's locomotion, goal, chase
// camera, controls and script functions; the level objects and the trigger manager.

#include "ai/component/install_ai_core.h"
#include "entity/anim/anim_interface.h"
#include "entity/base/entity_names.h"
#include "entity/damage/damage_interface.h"
#include "entity/kinds/entity_kinds.h"
#include "entity/kinds/switch_obj.h"
#include "entity/sound/sound_ifc.h"
#include "hero/camera/install_hero_camera.h"
#include "hero/controls/install_hero_controls.h"
#include "hero/goal/zelvan_ai_goal.h"
#include "hero/locomotion/install_hero_locomotion.h"
#include "hero/script/hero_script_functions.h"
#include "hwl/level_services.h"
#include "items/item/install_items.h"
#include "items/items_services.h"
#include "items/level_objects/install_level_objects.h"
#include "script/script_library.h"
#include "scriptlib/install_script_library.h"
#include "scriptlib/scriptlib_services.h"
#include "visual/anim/anim_services.h"
#include "visual/layer/visual_layer.h"
#include "world/collision/world_queries.h"

namespace zv::testing_support {

inline void install_sample_level_services() {
  register_entity_signal_names();
  install_ai_core();
  install_script_library();
  install_hero_script_functions();
  get_scriptlib_services().register_script_library();
  script_class_table::instance->resolve_parents();
  for (const char* name : {"script_controller", "script_mouse", "script_keyboard", "script_mfg"}) {
    get_scriptlib_services().register_signal_names(name);
  }
  install_world_collision();
  install_entity_kinds();
  register_switch_signal_names();
  install_anim_file_hooks();
  install_sound_file_hooks();
  install_damage_hooks();
  install_anim_services();
  install_visual_layer();
  install_level_services();
  install_hero_locomotion();
  install_zelvan_ai_goal();
  install_hero_camera();
  install_hero_controls();
  // The hero's goal gives him his impact web balls, thrown items read through the item kinds.
  install_items();
  // The scene's "triggers:" entries go to the level's trigger manager, made once as the program makes it.
  install_level_objects();
  get_items_services().create_trigger_manager();
}

// The triggers hold the level's regions: they go before the world that owns them.
inline void delete_level_triggers() {
  if (auto drop = get_items_services().delete_all_triggers) drop();
}

}  // namespace zv::testing_support
