/*
 * Swaps in report hooks that record into static strings and puts the saved table back on
 * destruction. The hooks are lambdas without captures, so the records and the module path are
 * statics, which each new capture resets.
 */
#include "core/testing/report_capture.h"

namespace zv::test_support {

namespace {
const char* g_module_path = "";
}

std::string report_capture::debug_output;
std::string report_capture::clipboard;
int report_capture::clipboard_writes = 0;

report_capture::report_capture(const char* module_path) : saved_(get_report_hooks()) {
  // Only the pointer is kept, so the text must outlive the capture.
  g_module_path = module_path;
  debug_output.clear();
  clipboard.clear();
  clipboard_writes = 0;
  report_hooks hooks;
  hooks.debug_output = [](const char* text) { debug_output += text; };
  hooks.set_clipboard_text = [](const char* text) {
    clipboard = text;
    ++clipboard_writes;
    return true;
  };
  hooks.module_file_name = [] { return g_module_path; };
  hooks.terminate = throw_fatal_trap;
  set_report_hooks(hooks);
}

report_capture::~report_capture() { set_report_hooks(saved_); }

}  // namespace zv::test_support
