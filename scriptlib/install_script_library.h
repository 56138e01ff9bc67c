#pragma once
// The script library's entry into the program: install_script_library fills the library's entries
// of scriptlib_services (scriptlib/scriptlib_services.h): the master registration, its own
// registration steps, the signal names and makers of its signal sources, and the release of every
// script list when the world goes. The program calls
// it once as it starts (hwl's install_game_services); the steps of the AI core and the hero are
// theirs to fill and are left as they are. Main thread only.

namespace zv {

void install_script_library();

// Step 1 of the master registration: every family of global functions ("_global_slc").
void register_global_functions();

}  // namespace zv
