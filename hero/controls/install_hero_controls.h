#pragma once
// install_hero_controls: fills the control entries of the hero services: the game's registration
// adds the hero's and the front end's controls, its default bindings bind both; and puts the control
// processing into the hero locomotion's control hooks. Main thread only.

namespace zv {

void install_hero_controls();

}  // namespace zv
