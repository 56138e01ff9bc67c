#pragma once
// install_hero_locomotion: puts the hero's locomotion (kind 6, type "zelvan") into the locomotion
// kind table and its entries into the hero services (set_player_index, which also sets the chase
// camera on its hero, and locomotion_height_range); the other entries stay as they were.
//
// Rules of the room: installed once at start-up (the program, and the tests and harnesses that
// read hero AI files); main thread only.

namespace zv {

void install_hero_locomotion();

}  // namespace zv
