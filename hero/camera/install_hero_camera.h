#pragma once
// install_hero_camera: puts the chase camera behind the world's camera maker (the chase class; every
// other class goes on to the maker installed before) and fills the camera entries of the hero
// services. Call after the visuals' camera kinds are installed. Main thread only.

namespace zv {

class entity;

void install_hero_camera();

// The camera half of a player's hero: his chase camera follows him (the hero services'
// set_player_index calls it; any other camera is left alone).
void attach_chase_camera(entity* hero, entity* camera);

}  // namespace zv
