/*
 * Starts level-script functions as queued threads and lets callers ask later whether such a thread
 * still runs.
 */
#include "hero/goal/level_hook.h"

#include "entity/base/entity.h"
#include "script/script_calls.h"
#include "script/script_object.h"
#include "script/vm_thread.h"

namespace zv {

vm_thread* call_level_hook(const char* signature, std::initializer_list<hook_arg> args, uint32_t* serial) {
  if (global_script_object == nullptr || global_script_instance == nullptr) return nullptr;
  const int f = find_global_script_function(signature);
  vm_thread* t = f >= 0 ? begin_global_script_call(f) : nullptr;
  if (t == nullptr) return nullptr;
  // Arguments must be pushed between the begin and end calls, in list order.
  for (const hook_arg& a : args) {
    if (a.is_entity) {
      push_script_arg_ptr(a.e != nullptr ? a.e->script_handle() : 0u);
    } else if (a.is_vector) {
      push_script_arg_vector3d(a.v.x, a.v.y, a.v.z);
    } else {
      push_script_arg_num(a.n);
    }
  }
  if (serial != nullptr) *serial = t->serial;
  end_global_script_call(false);
  return t;
}

bool level_hook_running(const vm_thread* thread, uint32_t serial) {
  // The serial is matched along with the pointer, so another thread at the same address is not
  // mistaken for the queued one.
  return thread != nullptr && global_script_instance != nullptr && global_script_instance->has_thread(thread, serial);
}

}  // namespace zv
