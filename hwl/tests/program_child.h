#pragma once
// What the whole-program tests share: each run of the program is this test's own binary started
// again in a child mode of its own (run_self), and the child's input layer is made of devices the
// test scripts (scripted_input_layer).

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "hwl/input/input_manager_impl.h"
#include "hwl/input/key_binding_tables.h"

namespace zv::testing_support {

inline std::string self_path() {
  char buf[4096];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

// Runs this program again with args, its standard output and error into log; the child's exit
// code (128 + the signal when it was killed), -1 when it could not be run.
inline int run_self(const std::vector<std::string>& args, const std::string& log) {
  const std::string self = self_path();
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(self.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    // The whole program ends while the driver's threads wind down; its leaks are checked elsewhere.
    setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    if (std::freopen(log.c_str(), "w", stdout) == nullptr || std::freopen(log.c_str(), "a", stderr) == nullptr) _exit(4);
    execv(self.c_str(), argv.data());
    _exit(5);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The child's input layer: the key-binding tables loaded from Game.ini, and an input manager over
// a Devices (an input_device_source) made with the layer and deleted with it. install is the
// program entry's load_key_bindings.
template <class Devices>
struct scripted_input_layer {
  static inline Devices* devices = nullptr;
  static inline input_manager_impl* manager = nullptr;

  static void install() {
    static key_binding_tables bindings;
    key_bindings::instance = &bindings;
    bindings.load();
    input_layer_table t;
    t.load_controller_type = [] { return 0; };
    t.create = [] {
      devices = new Devices;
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
};

}  // namespace zv::testing_support
