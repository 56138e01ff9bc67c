/*
 * Holds the state of a script thread: a byte-addressed operand stack, suspend flags, a
 * localization region and a claim on the callback that spawned it. Stack checks report through the
 * owning thread, which turns its pc into a function name for the message. Callback claims are
 * counted in one table shared by all threads, taken in the constructor and given back by
 * forget_callback.
 */
#include "script/vm_thread.h"

#include "core/base/context_stack.h"
#include "core/base/error_report.h"
#include "script/script_executable.h"
#include "script/script_object.h"
#include "script/script_strings.h"
#include "script/thread_localization.h"

namespace zv {

// Incremented before use, so the first thread gets serial 1.
uint32_t vm_thread::next_serial = 0;
int vm_thread::instruction_budget = 0;

namespace {

// Live threads per persistent callback. Lives as long as the process, as the handle tables do.
node_map<const signal_callback*, int>& busy_callbacks() {
  static auto* busy = new node_map<const signal_callback*, int>;
  return *busy;
}

// Erases the entry at zero because callback_busy tests only for presence. With two threads on one
// callback, the first release leaves 1 and it stays busy; the second removes it.
void release_callback(const signal_callback* callback) {
  auto& busy = busy_callbacks();
  auto it = busy.find(callback);
  if (it != busy.end() && --it->second <= 0) busy.erase(it);
}

inline uint32_t ldw(const uint8_t* p) { uint32_t w; std::memcpy(&w, p, 4); return w; }
inline void stw(uint8_t* p, uint32_t w) { std::memcpy(p, &w, 4); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Stack

vm_stack::vm_stack(vm_thread* thread) : owner(thread) {
  // Each step writes four bytes, so capacity must be a multiple of 4.
  for (int i = 0; i < capacity; i += 4) std::memcpy(buffer + i, &VM_MARKER, 4);
}

void vm_stack::push_word(uint32_t word) {
  if (!push(&word, 4)) owner->code_fault("stack overflow");
}

void vm_stack::push_vector3d(const float xyz[3]) {
  if (!push(xyz, 12)) owner->code_fault("stack overflow");
}

uint32_t vm_stack::pop_word() {
  if (top < 4) owner->code_fault("stack underflow");
  top -= 4;
  return ldw(buffer + top);
}

script_string& vm_stack::pop_str() { return str_of(pop_word()); }

// Reports through fatal_error, so unlike a code_fault this message does not add the code file's
// name.
script_string& vm_stack::str_of(uint32_t value) const {
  script_string* s = script_string::find(value);
  if (!s) owner->fatal_error("reference to bad or uninitialized string value");
  return *s;
}

// Takes the three floats as one block; xyz[2] is the topmost word.
void vm_stack::pop_vector3d(float xyz[3]) {
  if (top < 12) owner->code_fault("stack underflow");
  top -= 12;
  std::memcpy(xyz, buffer + top, 12);
}

// Counts bytes, not words: with top at 12, drop(8) leaves 4. A negative count would raise top,
// hence the first test.
void vm_stack::drop(int n) {
  if (n < 0 || n > top) owner->code_fault("stack underflow");
  top -= n;
}

// Bounded by capacity, not by top, so a slot above top is readable; one never written yields
// VM_MARKER.
uint32_t vm_stack::word_at(int offset) const {
  if (offset < 0 || offset > capacity - 4) owner->code_fault("stack access out of range");
  return ldw(buffer + offset);
}

void vm_stack::set_word_at(int offset, uint32_t word) {
  if (offset < 0 || offset > capacity - 4) owner->code_fault("stack access out of range");
  stw(buffer + offset, word);
}

// ---------------------------------------------------------------------------------------------
// Thread

vm_thread::vm_thread(script_object_instance* inst, script_object_function* fn, signal_callback* callback)
    : instance(inst), function(fn), stack(this), pc(fn->code), serial(++next_serial) {
  call_stack.reserve(8);
  if (callback) {
    spawning_callback = callback;
    ++busy_callbacks()[callback];
  }
}

vm_thread::~vm_thread() { forget_callback(); }

void vm_thread::forget_callback() {
  if (spawning_callback) release_callback(spawning_callback);
  // Cleared so that the destructor, after an earlier call, does not release the same claim twice.
  spawning_callback = nullptr;
}

bool vm_thread::callback_busy(const signal_callback* callback) { return busy_callbacks().count(callback) != 0; }

// A request to suspend is ignored unless SUSPENDABLE is set; resuming always works.
void vm_thread::set_suspended(bool on) {
  if (!on) {
    flags &= ~SUSPENDED;
  } else if (flags & SUSPENDABLE) {
    flags |= SUSPENDED;
  }
}

void vm_thread::set_suspendable(bool on) {
  if (on) {
    flags |= SUSPENDABLE;
  } else {
    // Drops both bits, since a thread that may not be suspended must not stay so.
    flags &= ~(SUSPENDABLE | SUSPENDED);
  }
}

void vm_thread::unlocalize() {
  region* r = local_region;
  // Cleared before the hook runs, so get_region already returns null inside it and a nested call
  // does nothing.
  local_region = nullptr;
  if (r) {
    if (auto leave = installed_thread_localization().leave_region) leave(r, this);
  }
}

void install_thread_localization() {
  thread_localization& t = installed_thread_localization();
  t.get_region = [](const vm_thread* thread) { return thread->local_region; };
  t.set_region = [](vm_thread* thread, region* r) { thread->local_region = r; };
  t.set_suspended = [](vm_thread* thread, bool on) { thread->set_suspended(on); };
}

script_executable* vm_thread::executable() const { return instance->object->executable; }

void vm_thread::fatal_error(const char* message) const {
  fatal_error_in(instance, pc == no_pc ? nullptr : executable()->find_function_at(pc), message);
}

void vm_thread::code_fault(const char* message) const {
  // The words the thread ran are the code file's: the report names it.
  context_guard code_file;
  // The guard sits outside the if, so the name is still on the context stack when fatal_error
  // runs.
  if (const script_executable* exe = executable()) code_file.push(exe->code_file_name);
  fatal_error(message);
}

void vm_thread::fatal_error_in(const script_object_instance* inst, const script_object_function* at,
                               const char* message) {
  // This call must not return, as the next line dereferences the null function.
  if (!at) zv::fatal_error(inst->name + ": (UNKNOWN FUNCTION!):\n" + message);
  zv::fatal_error(inst->name + ": " + at->object->name + "::" + at->signature + ":\n" + message);
}

}  // namespace zv
