#pragma once
// Shared set-up of the script harnesses: quiet reports, fatal errors turned into fatal_trap, the
// class table with the built-in classes and a signal manager.
#include "core/error_report.h"
#include "core/signal_manager.h"
#include "script/script_library.h"

namespace zv::fuzzing {

struct script_environment {
  script_environment() {
    report_hooks hooks;
    hooks.debug_output = [](const char*) {};
    hooks.set_clipboard_text = [](const char*) { return true; };
    hooks.terminate = throw_fatal_trap;
    set_report_hooks(hooks);
    register_builtin_script_classes();
  }
  script_class_table table;
  signal_manager signals;
};

}  // namespace zv::fuzzing
