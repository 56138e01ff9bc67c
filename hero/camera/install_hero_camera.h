#pragma once
// install_hero_camera: puts the chase camera behind the world's camera maker (the chase class; every
// other class goes on to the maker installed before) and fills the camera entries of the hero
// services. Call after the visuals' camera kinds are installed. Main thread only.

namespace zv {

void install_hero_camera();

}  // namespace zv
