#pragma once
// program_entry: the life of the process. It makes the window, sets the process up, builds the core
// runtime's global objects in their fixed order, starts the renderer and hands the platform layers
// their hooks, creates the application, runs the paced main loop and tears everything down in
// reverse order.
//
// Rules of the room:
// - Start-up steps run in order, each only when the ones before it succeeded. When the renderer
//   reports a desktop colour mode too low or no card with hardware transform and lighting (also a
//   window or GL context that cannot be made), the cursor is shown, one message box under
//   "Zelvan Error" says why, everything made so far is destroyed and the entry answers 0.
// - The exit code is the quit message's (0), or 0 when the game set its quit flag itself. A failure
//   met elsewhere is reported by the part that met it through the fatal-error path (exit -1).
// - The renderer and the sound layer are reached through their export tables, which the caller
//   installs before it runs the entry (the real layers in the program, doubles in tests).
// - Main thread only.

#include "world/application_hooks.h"

namespace zv {

struct entry_options {
  // The application; null entries get a stand-in that draws empty frames (the program fills
  // every entry: only the entry's own tests leave some out).
  application_hooks application;
  // Reads the key bindings from Game.ini (the input layer's); null: none.
  void (*load_key_bindings)() = nullptr;
  // Sets the movie library's sound output; null: none.
  void (*set_movie_sound_system)(void* device) = nullptr;
  // The movie player's state for the window procedure; null: no movie player.
  bool (*movie_is_open)() = nullptr;
  void (*movie_close)() = nullptr;
};

// The two failure texts of the start-up.
inline constexpr const char* desktop_color_text =
    "Your desktop color mode is too low. Please change your Display Properties Settings to High or True Color "
    "mode and restart the game.";
inline constexpr const char* no_tnl_text = "You must have a TNL capable 3D card to play this game.";
inline constexpr const char* error_caption = "Zelvan Error";

// Runs the program; command_line is the arguments after the program name, joined by spaces.
int program_entry(const char* command_line, const entry_options& options);

}  // namespace zv
