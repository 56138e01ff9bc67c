/*
 * Builds error and warning texts in fixed stack buffers and sends each first to the debugger
 * output, then to the clipboard hook or the report file. A warning then returns to its caller,
 * while a fatal error goes on through the registered destroyers and ends the process. One shared
 * in-progress flag tells a first fatal error from one raised while it is being handled.
 */
#include "core/base/error_report.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "core/base/context_stack.h"

namespace zv {

namespace {

constexpr size_t work_area = 2048;
constexpr size_t clipboard_area = 4096;
constexpr size_t module_path_limit = 260;
constexpr int fatal_exit_code = -1;
constexpr const char* report_file_name = "zelvan_report.txt";

void stderr_output(const char* text) {
  std::fputs(text, stderr);
  std::fflush(stderr);
}

// Without a window there is no desktop clipboard: the report goes to a file in the working folder.
// Its first line is the local date and time, so a report left by an earlier run does not pass for
// the last one.
}  // namespace

bool write_report_file(const char* text) {
  FILE* f = std::fopen(report_file_name, "wb");
  if (f == nullptr) return false;
  char stamp[64] = "Reported at an unknown time\r\n";
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (now != static_cast<std::time_t>(-1) && localtime_r(&now, &local) != nullptr) {
    std::strftime(stamp, sizeof stamp, "Reported %Y-%m-%d %H:%M:%S %z\r\n", &local);
  }
  const size_t n = std::strlen(text);
  const bool ok = std::fputs(stamp, f) >= 0 && std::fwrite(text, 1, n, f) == n;
  // The close comes first in the test so that the file is closed even after a failed write;
  // buffered data may only fail to reach the disk here, so its result counts too.
  return std::fclose(f) == 0 && ok;
}

namespace {

const char* proc_self_exe() {
  static char path[module_path_limit + 1];
  const ssize_t n = readlink("/proc/self/exe", path, module_path_limit);
  // readlink adds no terminator and returns -1 on failure, which becomes an empty path. A full
  // 260-byte result puts the zero in the array's last byte.
  path[n > 0 ? n : 0] = 0;
  return path;
}

constinit report_hooks g_hooks{};
using destroyer = void (*)();
constinit destroyer g_destroyers[static_cast<int>(shutdown_slot::count)] = {};
constinit bool g_fatal_in_progress = false;

void debug_output(const char* text) {
  (g_hooks.debug_output ? g_hooks.debug_output : stderr_output)(text);
  debug_output_hook(text);
}

// Hands the process to the terminate hook (which may throw fatal_trap), or exits.
[[noreturn]] void end_process(int code, bool at_once) {
  if (g_hooks.terminate != nullptr) {
    // Cleared because the hook may throw: a harness that catches the trap can then raise another
    // fatal error without it counting as recursive.
    g_fatal_in_progress = false;
    g_hooks.terminate(code);
  }
  if (at_once) std::_Exit(code);
  std::exit(code);
}

void report(const char* heading, const char* message) {
  const char* context = context_stack::instance ? context_stack::instance->get_text() : "";
  char body[work_area];
  if (context[0] != 0) {
    std::snprintf(body, sizeof body, "%s\n%s\n", context, message);
  } else {
    std::snprintf(body, sizeof body, "%s\n", message);
  }
  debug_output(body);
  char wrapped[work_area];
  // The heading is itself the format and must hold exactly one %s. Both buffers are 2048 bytes, so
  // after the nine characters of "Error: \r\n" at most 2038 of the body remain.
  std::snprintf(wrapped, sizeof wrapped, heading, body);
  copy_report_to_clipboard(wrapped);
}

void format_message(char (&message)[work_area], const char* fmt, va_list args) {
  std::vsnprintf(message, work_area, fmt, args);
}

[[noreturn]] void fatal_report(const char* message) {
  if (g_fatal_in_progress) {
    report_recursive_error(message);
    end_process(fatal_exit_code, true);
  }
  // Set before reporting, so that a fatal error raised by a hook or a destroyer takes the branch
  // above instead of looping.
  g_fatal_in_progress = true;
  report("Error: \r\n%s", message);
  fatal_shutdown();
}

}  // namespace

void debug_output_hook(const char* text) {}

void fatal_error(const pooled_string& message) { fatal_report(message.c_str()); }

void fatal_errorf(const char* fmt, ...) {
  char message[work_area];
  va_list args;
  va_start(args, fmt);
  format_message(message, fmt, args);
  va_end(args);
  fatal_report(message);
}

// Null becomes an empty message, since it is later printed through %s.
void fatal_error_cstr(const char* message) { fatal_report(message ? message : ""); }

void warning(const pooled_string& message) { report("Warning: \r\n%s", message.c_str()); }

void warningf(const char* fmt, ...) {
  char message[work_area];
  va_list args;
  va_start(args, fmt);
  format_message(message, fmt, args);
  va_end(args);
  report("Warning: \r\n%s", message);
}

void warning_cstr(const char* message) { report("Warning: \r\n%s", message ? message : ""); }

void copy_report_to_clipboard(const char* report_text) {
  const char* path = (g_hooks.module_file_name ? g_hooks.module_file_name : proc_self_exe)();
  const char* name = path;
  // Keeps what follows the last separator of either kind: "/opt/a/game" gives "game", and a path
  // with no separator stays whole.
  for (const char* p = path; *p; ++p) {
    if (*p == '\\' || *p == '/') name = p + 1;
  }
  char text[clipboard_area];
  std::snprintf(text, sizeof text, "Bootable Application: %s\r\n\r\n%s\r\n", name, report_text);
  // A clipboard that cannot be had loses only this copy.
  (void)(g_hooks.set_clipboard_text ? g_hooks.set_clipboard_text : write_report_file)(text);
}

// Skips the context text and the clipboard copy, leaving less to fail a second time.
void report_recursive_error(const char* message) {
  debug_output("Recursive error. Message follows.\n");
  debug_output(message);
}

void set_report_hooks(const report_hooks& hooks) { g_hooks = hooks; }

report_hooks get_report_hooks() { return g_hooks; }

void throw_fatal_trap(int code) { throw fatal_trap{code}; }

void set_shutdown_destroyer(shutdown_slot slot, void (*destroy)()) {
  const int i = static_cast<int>(slot);
  // A later registration replaces the earlier one, and null empties the slot.
  if (i >= 0 && i < static_cast<int>(shutdown_slot::count)) g_destroyers[i] = destroy;
}

void fatal_shutdown() {
  // Set again for callers that come here directly rather than through fatal_report.
  g_fatal_in_progress = true;
  for (auto* destroy : g_destroyers) {
    if (destroy != nullptr) destroy();
  }
  end_process(fatal_exit_code, false);
}

}  // namespace zv
