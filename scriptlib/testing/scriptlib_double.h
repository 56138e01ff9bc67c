/*
 * Lets a test check which library services some code calls, and in what order, without the real
 * library. While the double lives, the global table leads to functions that only write a line to
 * the log, and the signallers it makes write to the same log, so both appear in one sequence.
 */
#pragma once
// Logs the script library's services (scriptlib/scriptlib_services.h) in the shared call log and
// makes input signallers that log their polls ("poll(script_keyboard)") and their end. The
// previous table comes back on destruction.

#include <string>

#include "core/testing/call_log.h"
#include "scriptlib/scriptlib_services.h"

namespace zv::testing_support {

class logged_input_signaller : public script_input_signaller {
public:
  // A virtual call in a constructor runs this class's own version, so the four signals exist from
  // the start.
  explicit logged_input_signaller(const char* name) : name_(name) { construct_signal_list(); }
  ~logged_input_signaller() override { log_call("~" + name_); }
  void construct_signal_list() override { make_signal_list(4); }
  void poll() override { log_call("poll(" + name_ + ")"); }

private:
  std::string name_;
};

class scriptlib_double {
public:
  scriptlib_double() : saved_(get_scriptlib_services()) {
    scriptlib_services t;
    t.register_script_library = [] { log_call("register_script_library"); };
    t.register_signal_names = [](const char* name) { log_call(std::string("signal_names(") + name + ")"); };
    t.make_input_signaller = [](script_input_kind kind) -> script_input_signaller* {
      // Indexed by the kind's value, so the order must follow script_input_kind.
      static const char* const names[] = {"script_controller", "script_controller_2", "script_mouse",
                                          "script_keyboard"};
      const char* name = names[static_cast<int>(kind)];
      log_call(std::string(name) + "()");
      // The caller owns the signaller; deleting it logs its end.
      return new logged_input_signaller(name);
    };
    t.clear_keyboard_input = [] { log_call("clear_keyboard_input"); };
    t.clear_entity_lists = [] { log_call("script_library::clear_entity_lists"); };
    set_scriptlib_services(t);
  }
  ~scriptlib_double() { set_scriptlib_services(saved_); }
  scriptlib_double(const scriptlib_double&) = delete;
  scriptlib_double& operator=(const scriptlib_double&) = delete;

private:
  scriptlib_services saved_;
};

}  // namespace zv::testing_support
