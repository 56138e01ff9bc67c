#pragma once
// Checked 32-bit references for script values.
//
// A script value is four bytes, so instances, script functions and signals are known to scripts by
// a handle into a table of live objects (core/base/handle_table.h): a slot freed and reused gets a
// new generation, so a stale handle finds nothing. 0 is never a handle, nor is the never-written
// marker 0x7BAD05CF. Signallers carry their own handle (signaller::script_handle), which their
// destructor forgets. Main thread only.

#include <cstdint>

#include "core/base/handle_table.h"

namespace zv {

class script_object_instance;
class script_object_function;
class signaller;
class signal;

handle_table<script_object_instance>& script_instance_handles();
handle_table<script_object_function>& script_function_handles();

// Signals on script stacks (pushed by SIG/PSIG, combined by LND/LOR, consumed by the callback
// instructions). A signal keeps one handle while its owner lives; a handle whose owner has died, or
// whose slot no longer holds that signal, finds nothing. slot is the signal's index in its owner's
// list (ignored for compound signals, which have no owner).
uint32_t script_signal_handle(signal* s, int slot);
// The AND (both) or OR of two signal handles, as a handle; 0 when an operand finds nothing, no
// signal_manager exists or the expression nests deeper than 64. The compound is asked of the
// signal_manager again at each use: it owns its compounds and destroys them at level unload, and the
// manager's answer is then a new compound of the same operands, never a freed one.
uint32_t script_compound_signal_handle(bool both, uint32_t left, uint32_t right);
signal* find_script_signal(uint32_t handle);
// Drops every signal handle (level unload, when signallers drop their signals).
void forget_script_signals();

}  // namespace zv
