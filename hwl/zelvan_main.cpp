// The program entry: makes the global objects in their start-up order, runs what exists so far and
// tears the globals down in reverse order. The window, renderer, sound and input join here as the
// platform layer grows.
#include <unistd.h>

#include <climits>
#include <ctime>

#include "core/base/context_stack.h"
#include "core/base/error_report.h"
#include "core/files/file_manager.h"
#include "core/config/localizer.h"
#include "core/base/memory_budget.h"
#include "core/files/os_file.h"
#include "core/base/random.h"
#include "core/config/startup_options.h"

namespace {

// Globals owned by the entry, made in this order and destroyed in reverse.
struct entry_globals {
  zv::memory_budget* budget = nullptr;
  zv::context_stack* context = nullptr;
  zv::file_manager* files = nullptr;
  zv::localizer* texts = nullptr;
};

// The working folder in the engine's form, with its closing "\" (the root folder).
zv::pooled_string working_folder() {
  char cwd[PATH_MAX];
  if (getcwd(cwd, sizeof cwd) == nullptr) zv::fatal_errorf("Cannot read the working folder");
  zv::pooled_string folder(cwd);
  folder.append_cstr("\\");
  return folder;
}

void create_globals(entry_globals& g) {
  // A fatal error from here on tears down what exists of the application, the window holder and
  // the start-up options (each destroyer does nothing while its object is missing).
  zv::set_shutdown_destroyer(zv::shutdown_slot::startup_options, zv::startup_options::destroy_instance);
  g.budget = new zv::memory_budget();
  g.context = new zv::context_stack();
  new zv::startup_options();  // "GAME.INI" of the working folder: the data folder is not set yet
  zv::zv_srand(static_cast<uint32_t>(std::time(nullptr)));
  g.files = new zv::file_manager(zv::file_modes(*zv::startup_options::instance));

  const zv::pooled_string root = working_folder();
  const zv::pooled_string data = root + "data\\";
  zv::set_root_folder(root);
  zv::set_data_folder(data);
  g.files->set_root_name(data);
  g.files->load_path_file(zv::pooled_string("zv_paths.txt"));
  g.texts = new zv::localizer();  // the game loads the table
}

void destroy_globals(entry_globals& g) {
  delete g.texts;
  g.texts = nullptr;
  delete g.files;
  g.files = nullptr;
  zv::startup_options::destroy_instance();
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
