// The program: installs the platform's real layers (the renderer on OpenGL, the sound layer, the
// input layer), the services the game loop reaches the platform through, and runs the program entry
// with the application and the arguments after the program name; at exit the collision bank reports
// what is still held.
#include <string>

#include "entity/base/collision_bank.h"
#include "hwl/game_services.h"
#include "hwl/graphics/gfx_renderer.h"
#include "hwl/graphics/gl_backend.h"
#include "hwl/input/input_layer.h"
#include "hwl/platform/main_window.h"
#include "hwl/program_entry.h"
#include "hwl/sound/aud_pc.h"
#include "hwl/sound/bink.h"

int main(int argc, char** argv) {
  std::string command_line;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) command_line += ' ';
    command_line += argv[i];
  }
  static zv::gl_backend device;
  zv::gfx_install_renderer(&device);
  static zv::aud_pc sound;
  zv::set_aud_layer(&sound);

  zv::install_game_services();
  zv::entry_options options;
  options.application = zv::game_application_hooks();
  options.movie_is_open = zv::game_movie_is_open;
  options.movie_close = zv::game_movie_close;
  options.load_key_bindings = [] {
    static zv::key_binding_tables bindings;
    zv::key_bindings::instance = &bindings;
    bindings.load();
    zv::install_sdl_input_layer(static_cast<SDL_Window*>(zv::window_holder::instance->window),
                                zv::window_holder::instance->windowed);
  };
  options.set_movie_sound_system = zv::bink_set_sound_system;
  const int exit_code = zv::program_entry(command_line.c_str(), options);
  // What a level left in the collision bank is reported at exit.
  zv::collision_bank::shutdown();
  return exit_code;
}
