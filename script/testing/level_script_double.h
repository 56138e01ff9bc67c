#pragma once
// Test double of the level script calls (script/level_script_hooks.h): a level script that has the
// functions it is given, and a record of the threads started and the functions run.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "script/level_script_hooks.h"

namespace zv::testing_support {

struct level_script_double {
  static inline std::vector<std::string> functions;  // signatures; the index is the function
  static inline std::vector<std::pair<int, signaller*>> spawned;
  static inline std::vector<int> run;

  static int find(const char* signature) {
    for (size_t i = 0; i < functions.size(); ++i) {
      if (functions[i] == signature) return static_cast<int>(i);
    }
    return -1;
  }
  static vm_thread* spawn(int function, signaller* argument) {
    spawned.emplace_back(function, argument);
    // Not a thread: a recognisable non-null answer for the caller to hand back.
    return reinterpret_cast<vm_thread*>(static_cast<uintptr_t>(0x1000 + function));
  }
  static void run_now(int function) { run.push_back(function); }

  static void reset() {
    functions.clear();
    spawned.clear();
    run.clear();
  }
  static level_script_hooks hooks() { return level_script_hooks{&find, &spawn, &run_now}; }
};

}  // namespace zv::testing_support
