#pragma once
// level_services: what the program installs so that a level loads and runs while the layers that
// will own these entries do not install them yet: the entity maker's entries and the entity frame
// step of the entity services, the world's removal of an animation an entity stops and the game
// settings' hero name.
//
// Rules of the room:
// - An entry that is already installed is kept: the owning layer installs its own and wins.
// - Installed once at start-up, before the application is made (the program, and the tests that run
//   a level the way it does).
// - Main thread only.

namespace zv {

void install_level_services();

}  // namespace zv
