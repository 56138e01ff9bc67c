#pragma once
// A small script world for tests: class table with the built-in classes, signal manager, report
// hooks, recording library functions, and executables assembled from source text.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/context_stack.h"
#include "core/error_report.h"
#include "core/signal_manager.h"
#include "script/script_executable.h"
#include "script/script_library.h"
#include "script/script_object.h"
#include "script/vm_thread.h"
#include "tools/sxasm/sxasm.h"

namespace zv::test {

class lambda_function : public script_library_function {
public:
  using body = std::function<bool(vm_stack&, bool)>;
  lambda_function(script_library_class* cls, const char* sig, body fn) : script_library_function(cls, sig), fn_(std::move(fn)) {}
  bool execute(vm_stack& stack, bool resumed) override { return fn_(stack, resumed); }

private:
  body fn_;
};

// In-memory files served to the loader.
inline std::map<std::string, std::vector<uint8_t>>& memory_files() {
  static std::map<std::string, std::vector<uint8_t>> files;
  return files;
}

inline bool memory_reader(const char* name, std::vector<uint8_t>& bytes) {
  auto it = memory_files().find(name);
  if (it == memory_files().end()) return false;
  bytes = it->second;
  return true;
}

inline std::vector<uint8_t> bytes_of(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

class script_world {
public:
  script_world() {
    register_builtin_script_classes();
    script_library_class* g = global_script_library_class();
    new lambda_function(g, "record(num)", [this](vm_stack& s, bool) {
      recorded.push_back(s.pop_num());
      return true;
    });
    new lambda_function(g, "record_word(num)", [this](vm_stack& s, bool) {
      words.push_back(s.pop_word());
      return true;
    });
    // Waits until the summed frame steps reach its argument; keeps the sum in the word above it.
    new lambda_function(g, "delay(num)", [](vm_stack& s, bool resumed) {
      const int arg = s.top - 4;
      if (!resumed) {
        s.set_word_at(s.top, vm_stack::to_word(0.0f));
        return false;
      }
      float sum = vm_stack::to_float(s.word_at(s.top)) + s.owner->executable()->frame_dt;
      s.set_word_at(s.top, vm_stack::to_word(sum));
      if (sum < vm_stack::to_float(s.word_at(arg))) return false;
      s.pop_num();
      return true;
    });
    new lambda_function(g, "wait_frame()", [](vm_stack&, bool resumed) { return resumed; });
    new lambda_function(g, "allow_suspend_thread(num)", [](vm_stack& s, bool) {
      s.owner->set_suspendable(s.pop_num() != 0.0f);
      return true;
    });
    new lambda_function(g, "set_camera_priority(num)", [](vm_stack& s, bool) {
      s.owner->set_camera_priority(s.pop_num());
      return true;
    });
    new lambda_function(g, "camera_priority()", [](vm_stack& s, bool) {
      s.push_num(s.owner->camera_priority);
      return true;
    });
    set_script_file_reader(memory_reader);
  }
  ~script_world() {
    exe.reset();
    set_script_file_reader(nullptr);
    memory_files().clear();
  }

  // Assembles source, loads it as name (".sx" and ".sxl" in memory) and links it.
  script_executable& load(const std::string& source, bool link = true, const char* name = "test.sx") {
    sxasm::output out = sxasm::assemble(source);
    EXPECT_TRUE(out.ok) << out.error;
    memory_files()[name] = bytes_of(out.sx);
    memory_files()[std::string(name) + "l"] = out.sxl;
    exe = std::make_unique<script_executable>();
    exe->load(name);
    if (link) exe->link_all();
    return *exe;
  }

  script_object* object(const char* name) { return exe->find_script_object(name); }
  script_object_instance* auto_instance(const char* obj) { return object(obj)->find_instance("__auto"); }

  // Starts function index of object obj on its "__auto" instance and gives the thread one run.
  vm_thread* start(const char* obj, int index) {
    script_object_instance* inst = auto_instance(obj);
    return inst->spawn_thread(object(obj)->functions[static_cast<size_t>(index)].get());
  }

  context_stack context;
  script_class_table table;
  signal_manager signals;
  std::unique_ptr<script_executable> exe;
  std::vector<float> recorded;
  std::vector<uint32_t> words;
};

// Wraps a function body into a global object "_t" whose function 1 is "run()".
inline std::string program(const std::string& body, const std::string& more = "") {
  return "object _t global\nfunc _t()\n  RET\nfunc run()\n" + body + "\n  RET\n" + more;
}

// Runs body as "run()" on a fresh world and answers what it recorded.
inline std::vector<float> run_body(const std::string& body) {
  script_world w;
  w.load(program(body));
  script_object_instance* inst = w.auto_instance("_t");
  vm_thread* t = w.start("_t", 1);
  inst->run_thread(t, false);
  return w.recorded;
}

}  // namespace zv::test
