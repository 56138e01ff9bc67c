#pragma once
// A stand-in for the script machine's side of script/level_scripts.h: executables that log their
// passes ("scripts::run(0.033,0)", "scripts::run_to_completion(_common_preload)") and hold the
// preload objects listed in objects, each of which needs passes[name] passes before its threads
// are done; class-table calls log too. The previous table comes back on destruction.

#include <map>
#include <set>
#include <string>

#include "core/testing/call_log.h"
#include "script/level_scripts.h"

namespace zv::testing_support {

class logged_level_scripts : public level_scripts {
public:
  ~logged_level_scripts() override { log_call("~scripts"); }
  void run(float dt, bool force) override { log_callf("scripts::run(%.3f,%d)", dt, force ? 1 : 0); }
  bool run_to_completion(const char* name, void (*after_pass)()) override;
  void run_instance(script_object_instance*) override { log_call("scripts::run_instance"); }
};

class level_scripts_double {
public:
  level_scripts_double() : saved_(get_level_script_services()) {
    current() = this;
    level_script_services t;
    t.make_level_scripts = []() -> level_scripts* { return new logged_level_scripts; };
    t.create_class_table = [] { log_call("script_class_table()"); };
    t.resolve_parents = [] { log_call("script_class_table::resolve_parents"); };
    t.release_all_values = [] { log_call("script_class_table::release_all_values"); };
    t.destroy_class_table = [] { log_call("~script_class_table"); };
    t.forget_global_script = [] { log_call("forget_global_script"); };
    t.set_loading_screen_update = [](void (*update)()) { current()->loading_screen_update = update; };
    t.set_application_signaller = [](signaller* s) { current()->application_signaller = s; };
    set_level_script_services(t);
  }
  ~level_scripts_double() {
    set_level_script_services(saved_);
    current() = nullptr;
  }
  level_scripts_double(const level_scripts_double&) = delete;
  level_scripts_double& operator=(const level_scripts_double&) = delete;

  std::map<std::string, int> passes;  // preload objects present, and their passes until done
  void (*loading_screen_update)() = nullptr;
  signaller* application_signaller = nullptr;

  static level_scripts_double*& current() {
    static level_scripts_double* d = nullptr;
    return d;
  }

private:
  level_script_services saved_;
};

inline bool logged_level_scripts::run_to_completion(const char* name, void (*after_pass)()) {
  auto it = level_scripts_double::current()->passes.find(name);
  if (it == level_scripts_double::current()->passes.end()) return false;
  log_call(std::string("scripts::run_to_completion(") + name + ")");
  for (int i = 0; i < it->second; ++i) {
    log_call(std::string("scripts::pass(") + name + ")");
    if (after_pass != nullptr) after_pass();
  }
  return true;
}

}  // namespace zv::testing_support
