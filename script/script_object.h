#pragma once
// Script objects (the classes compiled into a level's executable), their functions and instances.
//
// Rules of the room:
// - An object owns its functions and its instances; an instance owns its threads. Instances are
//   never destroyed one by one, only with their object.
// - Scripts know an instance by its handle (script_handles.h); the instance's data block and an
//   object's static block are reached only through bounded accesses.
// - Threads may be created and killed on an instance while one of its threads runs: a thread that
//   is running when it is killed is only marked, and the run that owns it destroys it afterwards.
// - A thread gets at most one run per pass (a pass is the outermost executable, object or instance
//   run in progress): a thread run at once by engine code inside a pass, then reached by the same
//   pass, waits for the next one.
// - Main thread only.

#include <cstdint>
#include <memory>

#include "core/base/memory.h"
#include "core/base/pooled_string.h"

namespace zv {

class script_executable;
class script_library_class;
class script_object;
class script_object_instance;
class script_string;
class script_value_source;
class signal_callback;
class vm_thread;

// A block of script data; every whole word starts as the marker 0x7BAD05CF.
struct data_block {
  explicit data_block(int bytes = 0);
  void reset(int bytes);
  int size = 0;
  std::unique_ptr<uint8_t[]> buffer;
};

struct script_variable {
  pooled_string name;
  pooled_string type_name;
  int offset = 0;
};

class script_object_function {
public:
  script_object_function();
  ~script_object_function();
  script_object_function(const script_object_function&) = delete;
  script_object_function& operator=(const script_object_function&) = delete;

  script_object* object = nullptr;
  pooled_string name;
  pooled_string signature;  // name(type,...)
  node_vector<script_library_class*> param_classes;
  int param_size = 0;
  bool is_static = false;  // no instance reference in front of the parameters
  bool linked = false;
  uint32_t code = 0;        // first word, as an index into the executable's code image
  int code_words = 0;
  node_vector<const pooled_string*> links;  // names, into the executable's link_strings
  uint32_t handle = 0;      // the function's script value (callbacks)
  uint32_t number = 0;      // its index in the executable's all_functions (linked SFR operands)
};

// One pass over threads for its lifetime; nested scopes are the same pass.
class script_pass {
public:
  script_pass();
  ~script_pass();
  script_pass(const script_pass&) = delete;
  script_pass& operator=(const script_pass&) = delete;
  // The pass in progress, or the last one when none is.
  static uint32_t current();
};

class script_object_instance {
public:
  script_object_instance(script_object* object, const pooled_string& name);
  ~script_object_instance();  // destroys every thread
  script_object_instance(const script_object_instance&) = delete;
  script_object_instance& operator=(const script_object_instance&) = delete;

  vm_thread* spawn_thread(script_object_function* function);
  // Also pushes function's param_size bytes from args; fatal "<instance>: stack overflow spawning
  // <signature>" when they do not fit.
  vm_thread* spawn_thread_args(script_object_function* function, const void* args);
  // As spawn_thread_args; the callback is busy (starts no other thread) while this one lives.
  vm_thread* spawn_callback_thread(signal_callback* callback, script_object_function* function,
                                   const void* args);
  void kill_threads(const script_object_function* function, const vm_thread* except);
  void run_all(bool force);
  bool run_thread(vm_thread* thread, bool force);
  void suspend_all();
  bool has_thread(const vm_thread* thread, uint32_t serial) const;
  void clear_callback(const signal_callback* callback);

  script_object* object;
  pooled_string name;
  data_block data;
  node_list<std::unique_ptr<vm_thread>> threads;
  bool suspended = false;
  uint32_t handle = 0;  // the instance's script value

private:
  void destroy(node_list<std::unique_ptr<vm_thread>>::iterator it);
};

class script_object {
public:
  explicit script_object(script_executable* executable);
  ~script_object();
  script_object(const script_object&) = delete;
  script_object& operator=(const script_object&) = delete;

  int find_function(const pooled_string& signature) const;  // -1 when absent
  script_object_instance* find_instance(const char* instance_name) const;
  bool has_constructor() const;
  script_object_instance* create_auto_instance();
  // With a source, starts the constructor with the instance handle and the parameters read from
  // it; without one, creates the instance only.
  script_object_instance* create_instance(const pooled_string& instance_name, script_value_source* source);
  vm_thread* spawn_member_thread(script_object_instance* instance, int function_index);
  bool has_threads() const;
  void run_instances(bool force);
  void link_functions(script_executable* exe);
  void clear();

  script_executable* executable;
  pooled_string name;
  bool is_global = false;
  node_vector<script_variable> static_vars;
  node_vector<script_variable> data_vars;
  data_block static_data;
  int instance_data_size = 0;
  node_vector<std::unique_ptr<script_object_function>> functions;
  node_vector<std::unique_ptr<script_object_instance>> instances;
};

}  // namespace zv
