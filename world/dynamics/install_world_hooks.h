#pragma once
// install_world_hooks: the world's answers to what the entity system asks of it (world/world_hooks.h):
// spawned effects, the parked copies of entity files and parking, the player's hero and the fog
// distance. The program installs them once, before it makes the application; while no world exists
// each answers as its entry's default. The level services and the visual layer fill the entries
// that need them (the animation list, the draw records, the trail material); the others are left.

namespace zv {

void install_world_hooks();

}  // namespace zv
