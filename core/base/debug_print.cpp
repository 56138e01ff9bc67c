/*
 * Formats printf-style notes for one optional watcher; without one, nothing is formatted.
 */
#include "core/base/debug_print.h"

#include <cstdarg>
#include <cstdio>

namespace zv {

namespace {

void (*g_watcher)(const char* note) = nullptr;

}  // namespace

void debug_print(const char* fmt, ...) {
  if (g_watcher == nullptr) return;
  // Longer notes are cut at 2047 characters. The buffer ends with the call, so a watcher must copy
  // what it keeps.
  char note[2048];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(note, sizeof note, fmt, args);
  va_end(args);
  g_watcher(note);
}

void set_debug_print_watcher(void (*watcher)(const char* note)) { g_watcher = watcher; }

}  // namespace zv
