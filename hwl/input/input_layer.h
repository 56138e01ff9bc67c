#pragma once
// The real input layer's entry: what the program entry installs so that the application can make
// the device system and the input manager, and read the controller type.

#include "hwl/input/key_binding_tables.h"

struct SDL_Window;

namespace zv {

// Installs input_layer() makers for the SDL device system on window (null: no focus rule and no
// cursor position).
void install_sdl_input_layer(SDL_Window* window, bool windowed);

// Reads CONTROLLER_TYPE from section "Flags" of Game.ini (default 0) into di_controller_type and
// returns it.
int32_t load_controller_type();

}  // namespace zv
