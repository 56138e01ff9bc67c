#pragma once
// A small script world for tests: a scratch data folder with a file manager, class table with the
// built-in classes, signal manager, recording library functions, and executables assembled from
// source text.

#include <gmock/gmock.h>
#include <stdlib.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/base/context_stack.h"
#include "core/base/error_report.h"
#include "core/files/file_manager.h"
#include "core/signal/signal_manager.h"
#include "script/script_binding.h"
#include "script/script_executable.h"
#include "script/script_library.h"
#include "script/script_object.h"
#include "script/vm_thread.h"
#include "tools/sxasm/sxasm.h"

namespace zv::test {

// A library function in the raw form, for tests of the interpreter's side of the call protocol.
class raw_function : public script_library_function {
public:
  using body = std::function<bool(vm_stack&, bool)>;
  raw_function(script_library_class* cls, const char* sig, body fn) : script_library_function(cls, sig), fn_(std::move(fn)) {}
  bool execute(vm_stack& stack, bool resumed) override { return fn_(stack, resumed); }

private:
  body fn_;
};

// Constructor arguments as a scene file would give them: the same number and text every time.
class fixed_values : public script_value_source {
public:
  fixed_values(float number, const char* text, const char* position) : number_(number), text_(text), position_(position) {}
  float read_float() override { return number_; }
  pooled_string read_string() override { return pooled_string(text_); }
  pooled_string position_text() const override { return pooled_string(position_); }

private:
  float number_;
  const char* text_;
  const char* position_;
};

inline std::vector<uint8_t> bytes_of(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

class script_world {
public:
  script_world() {
    register_builtin_script_classes();
    bind_global("record(num)", [this](float v) { recorded.push_back(v); });
    bind_global("record_word(num)", [this](float v) { words.push_back(vm_stack::to_word(v)); });
    // Waits until the summed pass steps reach its argument; keeps the sum in the word above it.
    bind_global("delay(num)", [](script_call& call, float seconds) {
      const float sum = call.resumed() ? call.state_num(0) + call.frame_dt() : 0.0f;
      call.set_state_num(0, sum);
      if (!call.resumed() || sum < seconds) call.wait();
    });
    bind_global("wait_frame()", [](script_call& call) {
      if (!call.resumed()) call.wait();
    });
    bind_global("allow_suspend_thread(num)", [](script_call& call, bool on) { call.thread().set_suspendable(on); });
    bind_global("set_camera_priority(num)",
                [](script_call& call, float priority) { call.thread().set_camera_priority(priority); });
    bind_global("camera_priority()", [](script_call& call) { return call.thread().camera_priority; });
    files.set_root_name(pooled_string((folder + "\\").c_str()));
  }
  ~script_world() {
    exe.reset();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }

  // Writes a file of the world's data folder under its engine name ("lvl\\a.sx"); the file
  // manager forgets what it loaded before, so a rewritten file is read again.
  void put(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::string host = folder + "/" + name;
    for (char& c : host) {
      if (c == '\\') c = '/';
    }
    std::filesystem::create_directories(std::filesystem::path(host).parent_path());
    std::ofstream(host, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                 static_cast<std::streamsize>(bytes.size()));
    files.reset_level();
  }

  // Assembles source, loads it as name (".sx" and ".sxl" in the data folder) and links it.
  script_executable& load(const std::string& source, bool link = true, const char* name = "test.sx") {
    sxasm::output out = sxasm::assemble(source);
    EXPECT_TRUE(out.ok) << out.error;
    put(name, bytes_of(out.sx));
    put(std::string(name) + "l", out.sxl);
    exe.reset();  // the old one unregisters its classes before the new one registers them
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

  // A scratch data folder with a file manager over it, as the game reads its files: a fresh
  // folder inside one per process, which the process that made it removes at exit (a death
  // test's child ends without destructors).
  static std::string make_folder() {
    static std::string process_folder;
    static pid_t maker = 0;
    static int count = 0;
    if (process_folder.empty()) {
      char pattern[] = "/tmp/zv_script_tests_XXXXXX";
      if (!mkdtemp(pattern)) std::abort();
      process_folder = pattern;
      maker = getpid();
      std::atexit([] {
        std::error_code ec;
        if (getpid() == maker) std::filesystem::remove_all(process_folder, ec);
      });
    }
    std::string folder = process_folder + "/" + std::to_string(getpid()) + "_" + std::to_string(++count);
    std::filesystem::create_directories(folder);
    return folder;
  }
  std::string folder = make_folder();
  file_manager files{file_manager_modes{false, false}};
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
