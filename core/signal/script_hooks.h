#pragma once
// script_hooks: the narrow road from the signal layer up to the script machine.
//
// Rules of the room:
// - core/ never includes the script machine. A script signal callback holds two opaque 32-bit
//   references that only the script machine reads: the instance that is to run the function, and the
//   script function object itself. Core stores them and hands them back; it never compares or
//   resolves them (0 is not special to core).
// - The script machine installs one table with set_script_hooks when it starts and may clear it
//   (an all-null table) when it goes. Tests install a recording double through the same table.
// - Raising a signal never runs script code: a script callback only asks for a thread, which runs in
//   the world frame's next script pass.
// - Main thread only.
//
// Contract of each entry (every entry is required once a script callback exists; a null entry that
// is needed then is a fatal error, never a silent skip):
//
//   param_block_size(function)
//     Bytes of the function's parameter block: the size of the argument block that
//     signal::add_script_callback copies and later hands to the spawn entries. 0 or more.
//
//   function_name(function)
//     The function's name, compared buffer by buffer by signaller::clear_callback_by_name.
//
//   spawn_thread_args(instance, function, args, size)
//     A one-shot callback fired: start a thread of the function on the instance with a copy of the
//     size bytes at args (args is null when size is 0). The thread is appended to the instance's
//     list and runs in the next script pass, not now. A block that does not fit the thread's stack
//     is the script machine's own fatal error. args is only valid during the call. The callback is
//     destroyed right after this returns.
//
//   spawn_callback_thread(instance, callback, function, args, size)
//     A repeating callback fired: as spawn_thread_args, and the new thread records callback. The
//     script machine may keep the callback disabled (signal_callback::set_disabled) while that
//     thread lives, so that it does not fire again meanwhile, and re-enables it when the thread
//     ends, unless the record was cleared by forget_callback first.
//
//   forget_callback(instance, callback)
//     callback is being destroyed: every thread of the instance that recorded it drops the record
//     and must not touch the callback again. Called from the callback's destructor, only while
//     world_exists() answers true (otherwise the instances are already gone).
//
//   world_exists()
//     Whether the world, and with it every script instance, exists. A null entry counts as false.

#include <cstdint>

#include "core/base/pooled_string.h"

namespace zv {

class signal_callback;

using script_instance_ref = uint32_t;  // a script_object_instance, as the script machine knows it
using script_function_ref = uint32_t;  // a script function object, as the script machine knows it

struct script_hooks {
  int (*param_block_size)(script_function_ref function) = nullptr;
  pooled_string (*function_name)(script_function_ref function) = nullptr;
  void (*spawn_thread_args)(script_instance_ref instance, script_function_ref function, const void* args,
                            int size) = nullptr;
  void (*spawn_callback_thread)(script_instance_ref instance, signal_callback* callback,
                                script_function_ref function, const void* args, int size) = nullptr;
  void (*forget_callback)(script_instance_ref instance, signal_callback* callback) = nullptr;
  bool (*world_exists)() = nullptr;
};

// Replaces the whole table (entries left null stay null).
void set_script_hooks(const script_hooks& hooks);
const script_hooks& get_script_hooks();

}  // namespace zv
