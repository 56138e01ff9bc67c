#pragma once
// Retired library functions keep their signatures, so that scripts still link, and do one of:
// - end the program with a fixed text (bind_fatal_retired): "This script function is out of date",
//   "This function is dead meat" and the like; the signature may name a type no class registers;
// - warn with "This function is DEAD [<name>]" (warn_dead_function), take their arguments and push
//   0 when they have a result: written as ordinary bound bodies that call the warning first;
// - warn with their own text and go on, or do nothing: ordinary bound bodies.
// Main thread only.

#include "script/script_library.h"

namespace zv {

// Registers signature in cls; its call ends the program through fatal_error with text (kept, not
// copied: a literal).
script_library_function* bind_fatal_retired(script_library_class* cls, const char* signature, const char* text);
// "This function is DEAD [<shown_name>]" as a warning.
void warn_dead_function(const char* shown_name);

}  // namespace zv
