// Runs random linked code: the input is the code of "run(num)" in an executable whose link list
// names an object, library functions, a string and signals, so that most operands link. Every
// run is bounded by an instruction budget; an intended fatal error is not a crash.
#include <cstdint>
#include <string>
#include <vector>

#include "core/signal/signal.h"
#include "core/signal/signaller.h"
#include "fuzz/sx_harness.h"
#include "script/script_binding.h"
#include "script/script_executable.h"
#include "script/script_handles.h"
#include "script/script_library.h"
#include "script/script_object.h"
#include "script/vm_thread.h"

namespace {

class fuzz_signaller : public zv::signaller {
public:
  void construct_signal_list() override { make_signal_list(4); }
};

struct environment : zv::fuzzing::script_environment {
  environment() : script_environment("sx_run") {
    zv::bind_global("record(num)", [](float) {});
    zv::bind_global("wait(num)", [](zv::script_call& call, float) {
      if (!call.resumed()) call.wait();
    });
    signals.register_signal(zv::pooled_string("test::S1"), 1);
    zv::script_executable::application_signaller = &app;
    zv::vm_thread::instruction_budget = 4096;
  }
  fuzz_signaller app;
};

// Links: 0 "_f", 1 "_global_slc", 2 "record(num)", 3 "wait(num)", 4 "hello", 5 "test::S1", 6 "num".
const char* const sx_text =
    "strngtbl 9 \"_f\" \"_global_slc\" \"record(num)\" \"wait(num)\" \"hello\" \"test::S1\" \"num\" \"run\" \"helper\"\n"
    "scrobjs\n"
    "scrobj 0 global statsize 16 datasize 16 Nfuncs 3\n"
    "  func 0 parmsize 0 links 0 codesiz 2 code 0\n"
    "  func 7 Nparms 1 6 parmsize 8 links 7 0 1 2 3 4 5 6 codesiz %d code 4\n"
    "  func 8 Nparms 1 6 parmsize 4 links 7 0 1 2 3 4 5 6 codesiz 2 code 2\n"
    "chunkend\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static environment env;
  if (size > 4096) return 0;
  size &= ~static_cast<size_t>(1);
  std::vector<uint8_t> code = {0x00, 0x1E, 0x00, 0x1E};  // the constructor and the helper: RET
  code.insert(code.end(), data, data + size);
  char sx[1024];
  std::snprintf(sx, sizeof sx, sx_text, static_cast<int>(size));
  std::string text(sx);
  try {
    zv::script_executable exe;
    exe.load(env.write_executable(reinterpret_cast<const uint8_t*>(text.data()), text.size(), code.data(), code.size()));
    exe.link_all();
    zv::script_object* obj = exe.find_script_object("_f");
    zv::script_object_instance* inst = obj->find_instance("__auto");
    zv::vm_thread* t = inst->spawn_thread(obj->functions[1].get());
    t->stack.push_word(inst->handle);
    t->stack.push_num(1.0f);
    // Passes of a bounded number of thread runs: threads started during a pass, and signal
    // callbacks, could otherwise multiply without end.
    for (int pass = 0; pass < 3; ++pass) {
      std::vector<std::pair<zv::vm_thread*, uint32_t>> runnable;
      for (auto& th : inst->threads) {
        if (runnable.size() == 32) break;
        runnable.emplace_back(th.get(), th->serial);
      }
      for (auto& [th, serial] : runnable) {
        if (inst->threads.size() > 256) break;
        if (inst->has_thread(th, serial)) inst->run_thread(th, pass == 2);
      }
      zv::signal* s = env.app.find_signal(1);
      if (s && s->callbacks().size() < 32 && inst->threads.size() < 256) s->raise();
    }
  } catch (const zv::fatal_trap&) {
  }
  env.signals.clear_raised_signals();
  env.signals.destroy_compound_signals();
  env.app.destroy_signals();
  return 0;
}
