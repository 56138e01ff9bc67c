/*
 * Builds the input stack (SDL backend, device system, manager) and tears it down through a table
 * of three functions. install_sdl_input_layer just records the window and mode and registers the
 * table; the objects appear when the create entry runs. Each object is constructed from the one
 * before it, so they are deleted in reverse order.
 */
#include "hwl/input/input_layer.h"

#include "hwl/input/di_input.h"
#include "hwl/input/input_manager_impl.h"
#include "hwl/input/sdl_input_backend.h"
#include "hwl/platform/settings_file.h"

namespace zv {
namespace {

struct layer_state {
  SDL_Window* window = nullptr;
  bool windowed = true;
  sdl_input_backend* backend = nullptr;
  di_system* system = nullptr;
  input_manager_impl* manager = nullptr;
};

layer_state& state() {
  static layer_state s;
  return s;
}

void destroy_layer() {
  layer_state& s = state();
  delete s.manager;
  s.manager = nullptr;
  delete s.system;
  s.system = nullptr;
  delete s.backend;
  s.backend = nullptr;
}

void create_layer() {
  layer_state& s = state();
  // A repeated create replaces the old stack instead of leaking it; on the first call the pointers
  // are null and the deletes do nothing.
  destroy_layer();
  s.backend = new sdl_input_backend(s.window, s.windowed);
  // A device system that cannot start is the first failing call.
  if (!s.backend->ok()) di_fatal(di_result::not_initialized, __FILE__, __LINE__);
  s.system = new di_system(*s.backend);
  s.manager = new input_manager_impl(s.system);
  input_manager::instance = s.manager;
}

}  // namespace

int32_t load_controller_type() {
  di_controller_type = settings_get_flag("CONTROLLER_TYPE", 0);
  return di_controller_type;
}

void install_sdl_input_layer(SDL_Window* window, bool windowed) {
  layer_state& s = state();
  s.window = window;
  s.windowed = windowed;
  input_layer_table t;
  t.load_controller_type = load_controller_type;
  t.create = create_layer;
  t.destroy = destroy_layer;
  install_input_layer(t);
}

}  // namespace zv
