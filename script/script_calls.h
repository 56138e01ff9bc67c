#pragma once
// Engine code calling level-script functions by full signature, always in this order:
//   int f = find_global_script_function("numbers_init()");   // -1: the level has no such hook
//   if (f >= 0 && begin_global_script_call(f)) {             // null: another call is pending
//     push_script_arg_num(1.0f);                             // one push per parameter, in order
//     end_global_script_call(true);                          // run now, up to its first wait
//   }
// The functions run on the global instance ("__auto" of the level's global script object) without
// an instance reference, so they take exactly the pushed arguments. At most one call is pending.
// Arguments that do not fit the new thread's stack are a fatal script error. Main thread only.

#include <cstdint>

namespace zv {

class script_object;
class script_object_instance;
class vm_thread;

extern script_object* global_script_object;
extern script_object_instance* global_script_instance;
extern vm_thread* pending_call;

// Fatal "Script has not been initted yet!" when there is no global script object.
int find_global_script_function(const char* signature);
// Null when a call is pending or index is negative.
vm_thread* begin_global_script_call(int index);
// Each answers whether a call was pending.
bool push_script_arg_ptr(uint32_t reference);  // an entity, instance or signaller reference, or a str handle
bool push_script_arg_num(float value);
bool push_script_arg_vector3d(float x, float y, float z);
bool end_global_script_call(bool run_now);
bool stop_global_script_call(vm_thread* thread, uint32_t serial);

// Fills the table through which code below the script machine calls level-script functions
// (script/level_script_hooks.h) with the calls above.
void install_level_script_hooks();

}  // namespace zv
