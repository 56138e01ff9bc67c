#pragma once
// level_scripts: the level's script executable and the script class table, as the world and the
// game (below the script machine) drive them.
//
// Rules of the room:
// - The world owns one level_scripts, made through make_level_scripts and deleted with the world:
//   it holds the level's loaded executable, its objects, instances and threads. The scene load
//   fills it; the world frame runs one pass of every thread with the frame's step.
// - The application makes the class table, has the script library register into it, then resolves
//   the classes' parents; every level unload releases the values the classes read from scene text.
// - The script machine installs the table (install_level_scripts, script/level_scripts_impl.h);
//   tests install the double of script/testing/level_scripts_double.h. A null maker makes no
//   executable (the world then runs no scripts); a null entry does nothing.
// - Main thread only.

namespace zv {

class script_object_instance;
class signaller;

class level_scripts {
public:
  level_scripts() = default;
  level_scripts(const level_scripts&) = delete;
  level_scripts& operator=(const level_scripts&) = delete;
  virtual ~level_scripts() = default;

  // One pass over every thread (objects, then instances, then threads) with the step dt; with
  // force, suspended threads run too.
  virtual void run(float dt, bool force) = 0;
  // The object of that name (a preload object), when the executable has one: its functions are
  // linked, its automatic instance made, and then, while any of its instances has a thread, its
  // instances run once and after_pass is called. False, with nothing run, when there is no such
  // object.
  virtual bool run_to_completion(const char* object_name, void (*after_pass)()) = 0;
  // Every thread of the instance once (the pause menu's, while the frame is stopped).
  virtual void run_instance(script_object_instance* instance) = 0;
};

struct level_script_services {
  level_scripts* (*make_level_scripts)() = nullptr;
  void (*create_class_table)() = nullptr;
  void (*resolve_parents)() = nullptr;
  void (*release_all_values)() = nullptr;
  void (*destroy_class_table)() = nullptr;
  // The engine's calls into the level script forget its global object and instance.
  void (*forget_global_script)() = nullptr;
  // What the script passes redraw during long work (the game's loading frame; null: nothing).
  void (*set_loading_screen_update)(void (*update)()) = nullptr;
  // The application's signaller, whose signals the scripts' SIG operands name.
  void (*set_application_signaller)(signaller* s) = nullptr;
};

inline level_script_services& level_script_services_table() {
  static level_script_services table;
  return table;
}
inline const level_script_services& get_level_script_services() { return level_script_services_table(); }
inline void set_level_script_services(const level_script_services& table) { level_script_services_table() = table; }

}  // namespace zv
