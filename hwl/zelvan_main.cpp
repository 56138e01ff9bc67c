// The program entry: makes the global objects in their start-up order, runs what exists so far and
// tears the globals down in reverse order. The window, renderer, sound and input join here as the
// platform layer grows.
#include <ctime>

#include "core/context_stack.h"
#include "core/error_report.h"
#include "core/memory_budget.h"
#include "core/random.h"
#include "core/startup_options.h"

namespace {

// Globals owned by the entry, made in this order and destroyed in reverse.
struct entry_globals {
  zv::memory_budget* budget = nullptr;
  zv::context_stack* context = nullptr;
};

void create_globals(entry_globals& g) {
  // A fatal error from here on tears down what exists of the application, the window holder and
  // the start-up options (each destroyer does nothing while its object is missing).
  zv::set_shutdown_destroyer(zv::shutdown_slot::startup_options, zv::startup_options::destroy_instance);
  g.budget = new zv::memory_budget();
  g.context = new zv::context_stack();
  zv::zv_srand(static_cast<uint32_t>(std::time(nullptr)));
}

void destroy_globals(entry_globals& g) {
  delete g.context;
  g.context = nullptr;
  delete g.budget;
  g.budget = nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  (void)argc;
  (void)argv;
  entry_globals globals;
  create_globals(globals);
  destroy_globals(globals);
  return 0;
}
