#pragma once
// scriptlib_services: what the application, the game and the world ask of the script library: its
// master registration and the steps it calls, the signal names of its signaller classes, the
// script-visible input signallers, and the resets of its own lists.
//
// Rules of the room:
// - The library installs its entries with install_script_library (scriptlib/install_script_library.h)
//   as the program starts; tests install the double of scriptlib/testing/scriptlib_double.h. A null
//   entry does nothing and a null maker makes nothing.
// - The master registration makes the built-in classes, then calls the 23 registration steps in
//   the fixed order of script_registration_step. Each step is an entry that its owner fills: the
//   library's own items, the AI core (ai_cue_functions) and the hero (hero_functions), each through
//   set_script_registration_step, which leaves every other entry as it is. A null step registers
//   nothing.
// - The input signallers (two script_controller objects, script_mouse and script_keyboard) are
//   signallers the game owns: it makes them through make_input_signaller, polls them once a frame,
//   clears their callbacks and signals at every level unload and deletes them with itself.
// - Main thread only.

#include "core/signal/signaller.h"

namespace zv {

// A script-visible input object: turns this frame's device changes into its script signals.
class script_input_signaller : public signaller {
public:
  virtual void poll() = 0;
};

enum class script_input_kind { controller_1, controller_2, mouse, keyboard };

// The steps of the master registration, in the order it calls them.
enum class script_registration_step : int {
  global_functions,        // the global functions of the library's families
  ai_cue_functions,        // the AI core's "ai_add_cue(...)" and "ai_kill_cue(num)"
  anim_class,
  beam_class,
  entity_class,
  entity_widget_class,
  gun_class,
  item_class,
  scanner_class,
  scene_anim_class,
  signaller_class,
  sound_instance_class,
  switch_obj_class,
  trigger_class,
  vector3d_class,
  widget_classes,
  script_controller_class,
  script_mouse_class,
  script_keyboard_class,
  script_mfg_class,
  hero_functions,          // the hero's global functions
  list_classes,
  polytube_class,
  count
};
constexpr int script_registration_step_count = static_cast<int>(script_registration_step::count);

struct scriptlib_services {
  // The built-in classes "_global_slc", "num" and "str", then every step below, into the class
  // table (which the application makes first).
  void (*register_script_library)() = nullptr;
  // The registration steps, by script_registration_step.
  void (*registration_steps[script_registration_step_count])() = {};
  // The signal names of one of the library's signaller classes: "script_controller",
  // "script_mouse", "script_keyboard", "script_mfg".
  void (*register_signal_names)(const char* class_name) = nullptr;
  script_input_signaller* (*make_input_signaller)(script_input_kind kind) = nullptr;
  // Drops pending keyboard input.
  void (*clear_keyboard_input)() = nullptr;
  // Frees every list that scripts made (the world is going).
  void (*clear_entity_lists)() = nullptr;
};

inline scriptlib_services& scriptlib_services_table() {
  static scriptlib_services table;
  return table;
}
inline const scriptlib_services& get_scriptlib_services() { return scriptlib_services_table(); }
inline void set_scriptlib_services(const scriptlib_services& table) { scriptlib_services_table() = table; }
// Fills one step and leaves the rest of the table alone.
inline void set_script_registration_step(script_registration_step step, void (*registration)()) {
  scriptlib_services_table().registration_steps[static_cast<int>(step)] = registration;
}

}  // namespace zv
