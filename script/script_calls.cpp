/*
 * Lets engine code start level-script functions by signature. A call goes through begin, argument
 * pushes and end, with the new thread held in pending_call in between; while it is set a second
 * begin answers null. The hook table wraps the same sequence for code that knows only
 * level_script_hooks, and starts nothing when there is no global script object.
 */
#include "script/script_calls.h"

#include "core/base/error_report.h"
#include "core/signal/signaller.h"
#include "script/level_script_hooks.h"
#include "script/script_object.h"
#include "script/vm_thread.h"

namespace zv {

script_object* global_script_object = nullptr;
script_object_instance* global_script_instance = nullptr;
vm_thread* pending_call = nullptr;

namespace {

[[noreturn]] void not_initted() { fatal_error_cstr("Script has not been initted yet!"); }

bool push_arg(const void* bytes, int n) {
  if (!pending_call) return false;
  // A false result is kept for "no call pending"; arguments that do not fit end in a fatal error.
  if (!pending_call->stack.push(bytes, n)) pending_call->fatal_error("stack overflow in script call arguments");
  return true;
}

}  // namespace

int find_global_script_function(const char* signature) {
  if (!global_script_object) not_initted();
  return global_script_object->find_function(signature);
}

vm_thread* begin_global_script_call(int index) {
  if (!global_script_object || !global_script_instance) not_initted();
  if (pending_call || index < 0 || index >= static_cast<int>(global_script_object->functions.size())) return nullptr;
  script_object_function* f = global_script_object->functions[static_cast<size_t>(index)].get();
  // Unlinked code still holds link-table indexes where the machine expects handles and numbers.
  if (!f->linked) vm_thread::fatal_error_in(global_script_instance, f, "code is not linked");
  pending_call = global_script_instance->spawn_thread(f);
  return pending_call;
}

bool push_script_arg_ptr(uint32_t reference) { return push_arg(&reference, 4); }
bool push_script_arg_num(float value) { return push_arg(&value, 4); }

bool push_script_arg_vector3d(float x, float y, float z) {
  const float v[3] = {x, y, z};
  return push_arg(v, 12);
}

bool end_global_script_call(bool run_now) {
  if (!pending_call) return false;
  vm_thread* t = pending_call;
  // Cleared before the thread runs, so that code reached from it can begin a call of its own.
  pending_call = nullptr;
  if (run_now) global_script_instance->run_thread(t, false);
  return true;
}

void install_level_script_hooks() {
  level_script_hooks hooks;
  // Without a level script every function counts as missing.
  hooks.find_function = [](const char* signature) {
    return global_script_object ? find_global_script_function(signature) : -1;
  };
  hooks.spawn_with_argument = [](int function, signaller* argument) -> vm_thread* {
    vm_thread* t = global_script_object ? begin_global_script_call(function) : nullptr;
    if (!t) return nullptr;
    // A null argument is pushed as reference 0, so the function's one parameter is still filled.
    push_script_arg_ptr(argument ? argument->script_handle() : 0);
    end_global_script_call(false);
    return t;
  };
  hooks.run_now = [](int function) {
    if (global_script_object && begin_global_script_call(function)) end_global_script_call(true);
  };
  set_level_script_hooks(hooks);
}

bool stop_global_script_call(vm_thread* thread, uint32_t serial) {
  // has_thread is asked before thread is dereferenced, since the pointer may outlive its thread;
  // the serial must match as well.
  if (!global_script_instance || !thread || !global_script_instance->has_thread(thread, serial)) return false;
  global_script_instance->kill_threads(thread->function, nullptr);
  return true;
}

}  // namespace zv
