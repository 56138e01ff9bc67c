#pragma once
// The master registration of the script library: the built-in classes, then the 23 registration
// steps of scriptlib_services (scriptlib/scriptlib_services.h) in their fixed order.
//
// Rules of the room:
// - It runs once, as the application's first step after it makes the class table; every class and
//   function it makes lives until the table is destroyed at shutdown. Parents are resolved later,
//   by name, so a class may name a parent registered after it (beam names entity).
// - It makes slf_clear_static_strings the table's static reset (level unload and shutdown).
// - A step nobody filled registers nothing.
// - Main thread only.

#include "scriptlib/scriptlib_services.h"

namespace zv {

void register_script_library();
// The routine of a step as the library names it ("register_global_functions", ...).
const char* script_registration_step_name(script_registration_step step);

}  // namespace zv
