#pragma once
// Test helper: a level script whose functions of the given signatures record each call as one line,
// the function's name followed by its arguments in order (entities by name, "0" for none; numbers
// as integers; vectors as three numbers with two decimals), in calls. The script is the global one
// for the helper's life; hooks that engine code queues run at run().
//
// Needs the test's scratch folder with its file manager, and the world's entity registry for names.

#include <cstdio>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "core/signal/signal_manager.h"
#include "core/testing/temp_folder.h"
#include "entity/base/entity.h"
#include "script/script_binding.h"
#include "script/script_calls.h"
#include "script/script_executable.h"
#include "script/script_library.h"
#include "script/script_object.h"
#include "script/testing/assembled_scripts.h"
#include "scriptlib/entity/entity_handle.h"
#include "scriptlib/install_script_library.h"

namespace zv::testing_support {

class hook_recorder {
public:
  hook_recorder(const temp_folder& folder, std::initializer_list<const char*> signatures) {
    calls_ = &calls;
    install_script_library();
    get_scriptlib_services().register_script_library();
    bind_global("hold_ent(entity)", [](entity* e) { held().push_back(e != nullptr ? e->id.get_name().c_str() : "0"); });
    bind_global("hold_num(num)", [](float n) { held().push_back(std::to_string(static_cast<int>(n))); });
    bind_global("hold_vec(vector3d)", [](vector3d v) {
      char text[64];
      std::snprintf(text, sizeof text, "%.2f %.2f %.2f", v.x, v.y, v.z);
      held().push_back(text);
    });
    std::string source = "object _t global\nstatic 64\nfunc _t()\n  RET\nfunc run()\n  RET\n";
    int n = 0;
    for (const char* signature : signatures) {
      const std::string sig(signature);
      const std::string name = sig.substr(0, sig.find('('));
      const std::string recorder = "rec" + std::to_string(n++) + "()";
      bind_global(recorder.c_str(), [name]() {
        std::string line = name;
        // The arguments came off last first.
        for (auto it = held().rbegin(); it != held().rend(); ++it) line += " " + *it;
        held().clear();
        calls_->push_back(line);
      });
      std::vector<std::string> args;
      for (size_t at = sig.find('(') + 1; at < sig.size() && sig[at] != ')';) {
        const size_t end = sig.find_first_of(",)", at);
        args.push_back(sig.substr(at, end - at));
        at = end + (sig[end] == ',' ? 1 : 0);
        if (sig[end] == ')') break;
      }
      source += "func " + sig + "\n";
      for (auto it = args.rbegin(); it != args.rend(); ++it) {
        const char* hold = *it == "num" ? "hold_num(num)" : *it == "vector3d" ? "hold_vec(vector3d)" : "hold_ent(entity)";
        source += std::string("  BSL LFR _global_slc ") + hold + "\n";
      }
      source += "  BSL LFR _global_slc " + recorder + "\n  RET\n";
    }
    table.resolve_parents();
    exe = std::make_unique<script_executable>();
    load_assembled(*exe, folder, source);
    global_script_object = exe->find_script_object("_t");
    global_script_instance = global_script_object->find_instance("__auto");
  }
  ~hook_recorder() {
    global_script_object = nullptr;
    global_script_instance = nullptr;
    exe.reset();
    calls_ = nullptr;
  }
  hook_recorder(const hook_recorder&) = delete;
  hook_recorder& operator=(const hook_recorder&) = delete;

  // The queued hook calls run, as the next script pass would.
  void run(float dt) { exe->run(dt, false); }

  std::vector<std::string> calls;

private:
  static std::vector<std::string>& held() {
    static std::vector<std::string> values;
    return values;
  }
  static inline std::vector<std::string>* calls_ = nullptr;

  script_class_table table;
  signal_manager signals;
  std::unique_ptr<script_executable> exe;
};

}  // namespace zv::testing_support
