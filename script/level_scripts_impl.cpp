/*
 * Connects the engine's level-script interface to the script machine: install_level_scripts hands
 * over a table of entries that create, resolve and tear down the class table, and
 * executable_level_scripts runs a level's script_executable.
 */
#include "script/level_scripts_impl.h"

#include "script/script_calls.h"
#include "script/script_library.h"
#include "script/script_object.h"

namespace zv {

bool executable_level_scripts::run_to_completion(const char* object_name, void (*after_pass)()) {
  script_object* object = executable.find_script_object(object_name);
  if (object == nullptr) return false;
  // Linking comes before the instance is made, because a thread can only run code whose operands
  // have been linked.
  object->link_functions(&executable);
  object->create_auto_instance();
  // Passes repeat until has_threads reports none, so after_pass also follows the last one.
  while (object->has_threads()) {
    object->run_instances(false);
    if (after_pass != nullptr) after_pass();
  }
  return true;
}

void executable_level_scripts::run_instance(script_object_instance* instance) {
  if (instance != nullptr) instance->run_all(false);
}

void install_level_scripts() {
  level_script_services t;
  t.make_level_scripts = []() -> level_scripts* { return new executable_level_scripts; };
  t.create_class_table = [] { new script_class_table(); };
  t.resolve_parents = [] {
    if (script_class_table::instance != nullptr) script_class_table::instance->resolve_parents();
  };
  t.release_all_values = [] {
    if (script_class_table::instance != nullptr) script_class_table::instance->release_all_values();
  };
  t.destroy_class_table = [] { delete script_class_table::instance; };
  // Both pointers go together; with no global object the level-script hooks answer as if functions
  // were missing.
  t.forget_global_script = [] {
    global_script_object = nullptr;
    global_script_instance = nullptr;
  };
  t.set_loading_screen_update = [](void (*update)()) { script_executable::loading_screen_update = update; };
  t.set_application_signaller = [](signaller* s) { script_executable::application_signaller = s; };
  set_level_script_services(t);
}

}  // namespace zv
