#pragma once
// debug_print: the sink for loaders' and the entity code's notes ("Loading old-style entity: %s").
// It writes nothing and returns nothing; no caller may depend on it doing more. The format is still
// checked at compile time, so notes stay well-formed should the sink ever be wired to an output.
// Tests read the notes through a watcher: while one is set, each note is formatted (cut at 2047
// characters) and handed to it.

namespace zv {

void debug_print(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Null: no watcher, the notes go nowhere.
void set_debug_print_watcher(void (*watcher)(const char* note));

}  // namespace zv
