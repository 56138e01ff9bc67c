#pragma once
// A script world with the real library: a scratch data folder with a file manager, the class table
// with every class and function the master registration makes (parents resolved), a signal
// manager, and executables assembled from source text (tools/sxasm) and run on the real
// interpreter. The library's service table comes back as it was on destruction.
//
// The call harness: call() runs one library function on a thread's data stack built by hand, the
// words pushed first at the bottom, and leaves the stack as the function left it, so a test reads
// the exact layout. Fatal errors throw fatal_trap while the world lives (report_capture), and
// fatal_text() runs a piece of code and answers the report it ended with.
//
// one_token is a scene entry's single token as the classes' data readers see it.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/base/context_stack.h"
#include "core/base/error_report.h"
#include "core/files/file_manager.h"
#include "core/signal/signal_manager.h"
#include "core/testing/report_capture.h"
#include "core/testing/temp_folder.h"
#include "script/script_executable.h"
#include "script/script_library.h"
#include "script/script_object.h"
#include "script/testing/assembled_scripts.h"
#include "script/vm_thread.h"
#include "scriptlib/install_script_library.h"
#include "scriptlib/scriptlib_services.h"

namespace zv::testing_support {

// One string token of a scene's "script_instances:" entry, as a class's data reader sees it.
class one_token : public script_value_source {
public:
  explicit one_token(const char* t) : token_(t) {}
  float read_float() override { return 0.0f; }
  pooled_string read_string() override { return pooled_string(token_); }
  pooled_string position_text() const override { return pooled_string("test"); }

private:
  const char* token_;
};
// The value the class reads from that one token (all ones where the reader writes none).
inline uint32_t from_data(script_library_class& cls, const char* token) {
  one_token source(token);
  uint32_t value = 0xFFFFFFFFu;
  cls.read_value(source, &value);
  return value;
}

class library_world {
public:
  // The executable every test starts with: a global object "_t" with a static block of 64 bytes
  // and "run()" as function 1.
  static constexpr const char* empty_program = "object _t global\nstatic 64\nfunc _t()\n  RET\nfunc run()\n  RET\n";

  library_world() : saved_services_(get_scriptlib_services()) {
    files.set_root_name(pooled_string(folder.engine().c_str()));
    install_script_library();
    get_scriptlib_services().register_script_library();
    table.resolve_parents();
    load(empty_program);
  }
  ~library_world() {
    exe.reset();
    set_scriptlib_services(saved_services_);
  }
  library_world(const library_world&) = delete;
  library_world& operator=(const library_world&) = delete;

  // Replaces the executable with source (assembled, loaded and linked).
  script_executable& load(const std::string& source) {
    exe.reset();  // the old one unregisters its classes before the new one registers them
    exe = std::make_unique<script_executable>();
    load_assembled(*exe, folder, source);
    return *exe;
  }

  script_object* object(const char* name = "_t") const { return exe->find_script_object(name); }
  script_object_instance* instance(const char* name = "_t") const { return object(name)->find_instance("__auto"); }
  // A new thread of function index of "_t" (not run yet).
  vm_thread* thread(int index = 1) { return instance()->spawn_thread(object()->functions[static_cast<size_t>(index)].get()); }
  // One pass of the level's scripts with that step.
  void pass(float dt) { exe->run(dt, false); }

  // The static word at byte offset of "_t"'s static block, as a number and as a raw word.
  float static_num(int offset, const char* name = "_t") const { return vm_stack::to_float(static_word(offset, name)); }
  uint32_t static_word(int offset, const char* name = "_t") const {
    uint32_t w;
    std::memcpy(&w, object(name)->static_data.buffer.get() + offset, 4);
    return w;
  }

  script_library_function* function(const char* class_name, const char* signature) const {
    script_library_class* cls = table.find_class(pooled_string(class_name));
    return cls != nullptr ? cls->find_function(pooled_string(signature)) : nullptr;
  }

  // The call harness: the stack of t emptied, words pushed from the bottom up, then one execute.
  // Answers what execute answered.
  bool call(vm_thread* t, const char* class_name, const char* signature, std::initializer_list<uint32_t> words,
            bool resumed = false) {
    t->stack.top = 0;
    for (uint32_t w : words) t->stack.push_word(w);
    return again(t, class_name, signature, resumed);
  }
  // execute once more on the stack as it stands (the arguments put back by the caller, as the
  // machine does for a waiting call).
  bool again(vm_thread* t, const char* class_name, const char* signature, bool resumed) {
    script_library_function* fn = function(class_name, signature);
    EXPECT_NE(fn, nullptr) << class_name << "::" << signature;
    return fn != nullptr && fn->execute(t->stack, resumed);
  }

  static uint32_t word(float f) { return vm_stack::to_word(f); }
  static float num(uint32_t w) { return vm_stack::to_float(w); }

  // Runs f and answers the text of the fatal report it ends with ("" when it ends normally).
  static std::string fatal_text(const std::function<void()>& f) {
    test_support::report_capture::debug_output.clear();
    try {
      f();
    } catch (const fatal_trap&) {
      return test_support::report_capture::debug_output;
    }
    return "";
  }

  temp_folder folder;
  file_manager files{file_manager_modes{false, false}};
  context_stack context;
  script_class_table table;
  signal_manager signals;
  test_support::report_capture reports;
  std::unique_ptr<script_executable> exe;

private:
  scriptlib_services saved_services_;
};

}  // namespace zv::testing_support
