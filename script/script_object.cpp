/*
 * Creates instances of a script object, starts threads on them, and runs, suspends and kills those
 * threads. A run goes from run_instances() through run_all() to vm_thread::run(); when that
 * reports the end, destroy() takes the thread out of its instance's list. The pass serial is
 * shared by all instances, so a thread stamped by run_thread() during a pass is skipped when
 * run_all() reaches it in the same pass. Spawning only queues a thread and fills its stack; its
 * code starts with a later run.
 */
#include "script/script_object.h"

#include <cstring>

#include "core/base/context_stack.h"
#include "core/base/error_report.h"
#include "core/signal/signal.h"
#include "script/script_executable.h"
#include "script/script_handles.h"
#include "script/script_library.h"
#include "script/vm_thread.h"

namespace zv {

data_block::data_block(int bytes) { reset(bytes); }

void data_block::reset(int bytes) {
  size = bytes > 0 ? bytes : 0;
  buffer.reset(size ? new uint8_t[size] : nullptr);
  // For 10 bytes the marker goes in at offsets 0 and 4, and the loop below zeroes bytes 8 and 9,
  // since 10 & ~3 is 8.
  for (int i = 0; i + 4 <= size; i += 4) std::memcpy(buffer.get() + i, &VM_MARKER, 4);
  for (int i = size & ~3; i < size; ++i) buffer[i] = 0;
}

script_object_function::script_object_function() { handle = script_function_handles().add(this); }
script_object_function::~script_object_function() { script_function_handles().remove(handle); }

// ---------------------------------------------------------------------------------------------
// Passes

namespace {
uint32_t pass_serial = 0;
int pass_depth = 0;
}  // namespace

script_pass::script_pass() {
  // Only a step from depth 0 advances the serial, so a run_all() inside run_instances() keeps the
  // serial its caller opened.
  if (pass_depth++ == 0) ++pass_serial;
}

script_pass::~script_pass() { --pass_depth; }

uint32_t script_pass::current() { return pass_serial; }

// ---------------------------------------------------------------------------------------------
// Instances

script_object_instance::script_object_instance(script_object* owner, const pooled_string& instance_name)
    : object(owner), name(instance_name), data(owner->instance_data_size) {
  handle = script_instance_handles().add(this);
}

script_object_instance::~script_object_instance() {
  // The handle goes first, so it is already out of the table while the threads are torn down.
  script_instance_handles().remove(handle);
  while (!threads.empty()) {
    threads.back()->unlocalize();
    threads.pop_back();
  }
}

// The thread joins at the end of the list, so one spawned during run_all() is still ahead of that
// loop and can run in the same pass.
vm_thread* script_object_instance::spawn_thread(script_object_function* function) {
  threads.push_back(std::make_unique<vm_thread>(this, function));
  vm_thread* t = threads.back().get();
  if (suspended) t->set_suspended(true);
  return t;
}

static void push_arguments(script_object_instance* inst, vm_thread* t, const script_object_function* f,
                           const void* args) {
  // With null args nothing is pushed, even for a function that has parameters.
  if (!args || f->param_size == 0) return;
  if (!t->stack.push(args, f->param_size)) {
    fatal_error(inst->name + ": stack overflow spawning " + f->signature);
  }
}

vm_thread* script_object_instance::spawn_thread_args(script_object_function* function, const void* args) {
  vm_thread* t = spawn_thread(function);
  push_arguments(this, t, function, args);
  return t;
}

vm_thread* script_object_instance::spawn_callback_thread(signal_callback* callback,
                                                         script_object_function* function, const void* args) {
  threads.push_back(std::make_unique<vm_thread>(this, function, callback));
  vm_thread* t = threads.back().get();
  if (suspended) t->set_suspended(true);
  push_arguments(this, t, function, args);
  return t;
}

// The iterator is dead afterwards, so callers work out the next position before calling this.
void script_object_instance::destroy(node_list<std::unique_ptr<vm_thread>>::iterator it) {
  (*it)->unlocalize();
  threads.erase(it);
}

// Matches by function pointer; a null except spares no thread.
void script_object_instance::kill_threads(const script_object_function* function, const vm_thread* except) {
  for (auto it = threads.begin(); it != threads.end();) {
    vm_thread* t = it->get();
    auto next = std::next(it);
    if (t != except && t->function == function) {
      // Destroying a running thread here would free the object whose run() is still on the call
      // stack.
      if (t->running) {
        t->killed = true;  // its run destroys it
      } else {
        destroy(it);
      }
    }
    it = next;
  }
}

// Force overrides suspension only; a thread already stamped with this pass is skipped either way.
void script_object_instance::run_all(bool force) {
  const script_pass pass;
  const uint32_t now = script_pass::current();
  for (auto it = threads.begin(); it != threads.end();) {
    vm_thread* t = it->get();
    if ((!force && t->is_suspended()) || t->last_pass == now) {
      ++it;
      continue;
    }
    // Stamped before the run, so a nested run_all() on this instance in the same pass does not
    // enter the thread again.
    t->last_pass = now;
    bool ended = t->run();
    auto next = std::next(it);  // read after the run: the run may have added or removed others
    if (ended) destroy(it);
    it = next;
  }
}

// Opens no pass. Inside pass 7 the thread is stamped 7 and run_all() leaves it until pass 8;
// between passes it gets the finished pass's serial, so the next pass still runs it. After a true
// result the thread pointer must not be used.
bool script_object_instance::run_thread(vm_thread* thread, bool force) {
  if (!force && thread->is_suspended()) return false;
  thread->last_pass = script_pass::current();
  if (!thread->run()) return false;
  for (auto it = threads.begin(); it != threads.end(); ++it) {
    if (it->get() == thread) {
      destroy(it);
      break;
    }
  }
  return true;
}

void script_object_instance::suspend_all() {
  // The flag makes threads spawned later start suspended too.
  suspended = true;
  for (auto& t : threads) t->set_suspended(true);
}

// The pointer is compared, not dereferenced, so it may belong to a destroyed thread; the serial
// tells that thread from a newer one at the same address.
bool script_object_instance::has_thread(const vm_thread* thread, uint32_t serial) const {
  for (auto& t : threads) {
    if (t.get() == thread && t->serial == serial) return true;
  }
  return false;
}

// The threads live on; they only drop their link to the callback.
void script_object_instance::clear_callback(const signal_callback* callback) {
  for (auto& t : threads) {
    if (t->spawning_callback == callback) t->forget_callback();
  }
}

// ---------------------------------------------------------------------------------------------
// Objects

script_object::script_object(script_executable* exe) : executable(exe) {}

script_object::~script_object() { clear(); }

void script_object::clear() {
  // Instances go before functions because their threads point at the functions.
  instances.clear();
  functions.clear();
  static_vars.clear();
  data_vars.clear();
  static_data.reset(0);
}

int script_object::find_function(const pooled_string& signature) const {
  for (size_t i = 0; i < functions.size(); ++i) {
    if (functions[i]->signature == signature) return static_cast<int>(i);
  }
  return -1;
}

// When names repeat, as "__auto" can, the earliest instance created is returned.
script_object_instance* script_object::find_instance(const char* instance_name) const {
  for (auto& inst : instances) {
    if (inst->name == instance_name) return inst.get();
  }
  return nullptr;
}

// The constructor is recognised only at index 0, by bare name without parameter types.
bool script_object::has_constructor() const {
  return !functions.empty() && functions[0]->name == name;
}

script_object_instance* script_object::create_auto_instance() {
  if (!has_constructor()) return nullptr;
  script_object_function* ctor = functions[0].get();
  // Only a constructor needing nothing beyond the instance handle (4 bytes), or nothing at all for
  // a global object, can start without a source.
  if (ctor->param_size != (is_global ? 0 : 4)) return nullptr;
  instances.push_back(std::make_unique<script_object_instance>(this, pooled_string("__auto")));
  script_object_instance* inst = instances.back().get();
  vm_thread* t = inst->spawn_thread(ctor);
  if (!is_global) t->stack.push_word(inst->handle);
  return inst;
}

script_object_instance* script_object::create_instance(const pooled_string& instance_name,
                                                       script_value_source* source) {
  // Fatal errors meanwhile name the instance being made; the entry goes also when a harness's
  // fatal trap unwinds through here.
  struct context_entry {
    explicit context_entry(const pooled_string& name) {
      if (context_stack::instance) context_stack::instance->push(name);
    }
    ~context_entry() {
      if (context_stack::instance) context_stack::instance->pop();
    }
  } context(instance_name);
  instances.push_back(std::make_unique<script_object_instance>(this, instance_name));
  script_object_instance* inst = instances.back().get();
  if (source) {
    if (!has_constructor()) {
      fatal_error(source->position_text() + ": script object " + name + " has no constructor; cannot create instance");
    }
    script_object_function* ctor = functions[0].get();
    vm_thread* t = inst->spawn_thread(ctor);
    node_vector<uint8_t> block;
    uint32_t h = inst->handle;
    block.resize(4);
    std::memcpy(block.data(), &h, 4);
    // Parameters are packed behind the handle without padding: value sizes 4 and 12 land at
    // offsets 4 and 8, for 20 bytes in all. The write address is taken after the resize, which may
    // move the block.
    for (script_library_class* cls : ctor->param_classes) {
      size_t at = block.size();
      block.resize(at + static_cast<size_t>(cls->value_size));
      cls->read_value(*source, block.data() + at);
    }
    if (!t->stack.push(block.data(), static_cast<int>(block.size()))) {
      fatal_error(inst->name + ": stack overflow spawning " + ctor->signature);
    }
  }
  return inst;
}

// Pushes the instance handle and no further arguments. A -1 from find_function() ends in the fatal
// error.
vm_thread* script_object::spawn_member_thread(script_object_instance* instance, int function_index) {
  if (function_index < 0 || function_index >= static_cast<int>(functions.size())) {
    fatal_error(instance->name + ": no function " + pooled_string::from_int(function_index) + " in script object " + name);
  }
  vm_thread* t = instance->spawn_thread(functions[function_index].get());
  t->stack.push_word(instance->handle);
  return t;
}

bool script_object::has_threads() const {
  for (auto& inst : instances) {
    if (!inst->threads.empty()) return true;
  }
  return false;
}

void script_object::run_instances(bool force) {
  const script_pass pass;
  // Indexed, with the size read again each turn, because a run may append instances and move the
  // vector's storage.
  for (size_t i = 0; i < instances.size(); ++i) instances[i]->run_all(force);
}

void script_object::link_functions(script_executable* exe) {
  for (auto& f : functions) exe->link_function(f.get());
}

}  // namespace zv
