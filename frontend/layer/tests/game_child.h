#pragma once
// What the front end's program tests share: the child run (this test's binary started again with
// a mode argument, its output appended to child.log in the work folder) and the headless input
// layer the children install (the key bindings, an input manager without devices).

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "hwl/input/input_manager_impl.h"
#include "hwl/input/key_binding_tables.h"
#include "hwl/program_entry.h"

namespace zv::testing_support {

struct no_input_devices : input_device_source {
  void enumerate(input_manager&) override {}
};

// The program entry's key binding step for a child: the bindings, and an input layer whose manager
// finds no devices.
inline void load_headless_key_bindings() {
  static key_binding_tables bindings;
  static no_input_devices* devices = nullptr;
  static input_manager_impl* manager = nullptr;
  key_bindings::instance = &bindings;
  bindings.load();
  input_layer_table t;
  t.load_controller_type = [] { return 0; };
  t.create = [] {
    devices = new no_input_devices;
    manager = new input_manager_impl(devices);
    input_manager::instance = manager;
  };
  t.destroy = [] {
    delete manager;
    manager = nullptr;
    delete devices;
    devices = nullptr;
  };
  install_input_layer(t);
}

inline std::string self_path() {
  char buf[4096];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

// Runs "<self> mode <work>/game facts" and answers its exit code (128 + the signal when killed).
inline int run_child(const std::string& work, const std::string& facts, const char* mode) {
  const std::string self = self_path();
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    const std::string log = work + "/child.log";
    if (std::freopen(log.c_str(), "a", stdout) == nullptr || std::freopen(log.c_str(), "a", stderr) == nullptr) _exit(4);
    execl(self.c_str(), self.c_str(), mode, (work + "/game").c_str(), facts.c_str(), static_cast<char*>(nullptr));
    _exit(5);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace zv::testing_support
