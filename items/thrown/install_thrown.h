#pragma once
// install_thrown: the thrown items' part of install_items: the "thrown" kind maker, the throw and
// projectile entries of the weapon queries, the guided projectiles' target filter, and the items
// services that empty and reset the flying grenades. The grenade's signal name is registered with
// the item signal names.
//
// Rules of the room: called by install_items only; main thread only.

namespace zv {

void install_thrown_items();
// "grenade::EXPLODE" into the signal manager.
void register_thrown_signal_names();

}  // namespace zv
