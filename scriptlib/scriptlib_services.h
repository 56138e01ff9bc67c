#pragma once
// scriptlib_services: what the application, the game and the world ask of the script library
// before it is built: its master registration, the signal names of its signaller classes, the
// script-visible input signallers, and the resets of its own lists.
//
// Rules of the room:
// - The library installs its entries with set_scriptlib_services when it starts; tests install the
//   double of scriptlib/testing/scriptlib_double.h. A null entry does nothing and a null maker
//   makes nothing.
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

struct scriptlib_services {
  // Every library class and function, after "_global_slc", "num" and "str", into the class table.
  void (*register_script_library)() = nullptr;
  // The signal names of one of the library's signaller classes: "script_controller",
  // "script_mouse", "script_keyboard", "script_mfg".
  void (*register_signal_names)(const char* class_name) = nullptr;
  script_input_signaller* (*make_input_signaller)(script_input_kind kind) = nullptr;
  // Drops pending keyboard input.
  void (*clear_keyboard_input)() = nullptr;
  // Empties the library's lists of entities (the world is going).
  void (*clear_entity_lists)() = nullptr;
};

inline scriptlib_services& scriptlib_services_table() {
  static scriptlib_services table;
  return table;
}
inline const scriptlib_services& get_scriptlib_services() { return scriptlib_services_table(); }
inline void set_scriptlib_services(const scriptlib_services& table) { scriptlib_services_table() = table; }

}  // namespace zv
