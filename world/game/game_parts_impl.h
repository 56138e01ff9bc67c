#pragma once
// The game's parts built beside it (the smoke-test walk, the bonus table, the start-up screens and
// movies, the save-device table, the hero freeze and the grelk modes, the controls and music), put
// into the game's part table (world/game/game_parts.h). The program entry installs them before it
// makes the application; the entries of the table that other parts fill are left as they are.

namespace zv {

void install_game_parts();

}  // namespace zv
