#pragma once
// game_services: the program's side of the service tables through which the game loop (below the
// platform layer) reaches the platform: the window, cursor and clocks, the saved-game folders, the
// render platform and the renderer's file hooks, the animation services, the movie player, the collision library's mesh
// loader and the level unload's emptying of the collision bank, the game's parts built beside it
// (world/game/game_parts_impl.h), the front end's widgets and subtitles (frontend/layer), and the
// application itself (with the demo recorder it records and
// replays through) as the program entry drives it.
//
// Rules of the room:
// - install_game_services runs once, before the program entry starts (nothing it installs needs the
//   window); the tables it fills are the ones the game's doubles fill in its tests.
// - Main thread only.

#include "world/application_hooks.h"

namespace zv {

void install_game_services();
// The application's constructor, destructor and frame as the program entry calls them.
application_hooks game_application_hooks();
// The movie player's state for the window procedure.
bool game_movie_is_open();
void game_movie_close();

}  // namespace zv
