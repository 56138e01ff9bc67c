#pragma once
// Fatal errors and warnings: the engine's one way to fail.
//
// Bad data, a missing file or name, an exhausted pool or a broken invariant ends the program through
// fatal_error; nothing is retried and nothing is thrown. A report is the context_stack text
// ("[name]->" per level) and the message; it goes to the debugger output (stderr here) and, wrapped
// as "Error: \r\n%s" or "Warning: \r\n%s" and headed "Bootable Application: %s\r\n\r\n%s\r\n", to
// the clipboard substitute. A fatal report then runs fatal_shutdown, which exits with -1 (255).
// A fatal error raised while one is being reported is written as a recursive error and exits at once.

#include "core/base/pooled_string.h"

namespace zv {

[[noreturn]] void fatal_error(const pooled_string& message);
[[noreturn]] void fatal_errorf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void fatal_error_cstr(const char* message);
void warning(const pooled_string& message);
void warningf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void warning_cstr(const char* message);

// Puts "Bootable Application: <exe file name>\r\n\r\n<report>\r\n" on the clipboard substitute.
void copy_report_to_clipboard(const char* report);
// The clipboard substitute: the text in "zelvan_report.txt" of the working folder, replacing what
// it held, headed by its local date and time. False when the file cannot be written.
bool write_report_file(const char* text);
// "Recursive error. Message follows.\n" and the message, to the debugger output.
void report_recursive_error(const char* message);
// Called with every text written to the debugger output by the reports; the platform layer's
// entry, which does nothing.
void debug_output_hook(const char* text);

// Where reports go. The defaults write the debugger output to stderr and the clipboard copy to
// "zelvan_report.txt" in the working folder (replaced by each report, warnings too, and headed by a
// line "Reported YYYY-MM-DD HH:MM:SS +hhmm" of local time); the program entry installs the desktop
// clipboard for as long as its window has one, so the file is written only while there is none. Tests install recording doubles (see
// core/testing/report_capture.h); a null entry keeps the default. The hooks are plain function
// pointers, so they are in place before any static constructor runs.
struct report_hooks {
  // One report body (already ends in a newline).
  void (*debug_output)(const char* text) = nullptr;
  // The whole clipboard text; returns false when the clipboard cannot be had (the copy is lost).
  bool (*set_clipboard_text)(const char* text) = nullptr;
  // Full path of the running program ("\"- or "/"-separated).
  const char* (*module_file_name)() = nullptr;
  // Ends the process once a fatal report is out (default: exit with the code). Fuzz harnesses and
  // tests install one that throws fatal_trap, so that an intended fatal error is told apart from a
  // crash and the stack unwinds (destructors give pooled buffers back); the in-progress flag is
  // cleared before it is called.
  void (*terminate)(int code) = nullptr;
};

// Thrown only by a test or fuzz harness's terminate hook, never by the engine itself.
struct fatal_trap {
  int code;
};
// A terminate hook that throws fatal_trap{code}, for harnesses: install it with set_report_hooks.
[[noreturn]] void throw_fatal_trap(int code);
void set_report_hooks(const report_hooks& hooks);
report_hooks get_report_hooks();

// The last step of every fatal error: destroys the application, the window holder and the start-up
// options in that order (each owner registers its destroyer, which deletes the object only when its
// global pointer is set and clears the pointer afterwards), then exits with -1 through exit(), so
// static destructors run. A fatal error raised meanwhile ends the process at once (_Exit(-1)).
// Does not return.
enum class shutdown_slot { application, window_holder, startup_options, count };
void set_shutdown_destroyer(shutdown_slot slot, void (*destroy)());
[[noreturn]] void fatal_shutdown();

}  // namespace zv
