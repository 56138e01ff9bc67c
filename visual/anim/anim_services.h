#pragma once
// install_anim_services: the animation subsystem's entries in the visual services (the world's
// animation bank and lip-sync list, made with each world) and the animation player the entity
// system plays through (visual/anim_player.h).
//
// Rules of the room:
// - Installed once at start-up by the program, and by tests that run levels the way it does; the
//   other entries of the visual services table are left as they are.
// - The player keeps no state: the game holds no animation holder for it.
// - Main thread only.

namespace zv {

void install_anim_services();

}  // namespace zv
