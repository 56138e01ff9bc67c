#pragma once
// level_services: the entries a level needs that sit between layers, so no layer installs them
// itself: the entity maker's entries of the entity services (made, deleted, its cache emptied, an
// entity handed back) and the world's removal of an animation an entity stops. It also has
// fallbacks for the entity frame step and the settings' hero name, which entity/ and frontend/
// install first in the program, so there only tests that leave those layers out use them.
//
// Rules of the room:
// - An entry that is already installed is kept: the owning layer installs its own and wins.
// - Installed once at start-up, before the application is made (the program, and the tests that run
//   a level the way it does).
// - Main thread only.

namespace zv {

void install_level_services();

}  // namespace zv
