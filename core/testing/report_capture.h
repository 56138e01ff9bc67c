#pragma once
// Test double for the report sinks: while a report_capture lives, the debugger output and the
// clipboard copy are recorded here, the program's file name is fixed, and a fatal error throws
// zv::fatal_trap instead of ending the process. The previous hooks come back on destruction.

#include <string>

#include "core/base/error_report.h"

namespace zv::test_support {

class report_capture {
public:
  explicit report_capture(const char* module_path = "C:\\games\\zelvan.exe");
  ~report_capture();
  report_capture(const report_capture&) = delete;
  report_capture& operator=(const report_capture&) = delete;

  static std::string debug_output;    // everything written, in order
  static std::string clipboard;       // the last clipboard text
  static int clipboard_writes;

private:
  report_hooks saved_;
};

}  // namespace zv::test_support
